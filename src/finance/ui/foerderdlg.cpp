/*
 * Edits one subsidy on a copy of its values, m_values, which reaches the object only through OK.
 * Handlers write each finished input to that copy, and Refresh then shows the data, investment and
 * release widgets anew from it. The allocation page keeps its own record and the liquidity box its
 * own state; OkClick collects both. The linked asset concerns two pages, so SearchInvestClick
 * updates the allocation page as well as the copy.
 */
#include "finance/ui/foerderdlg.h"

#include "finance/abuitem.h"
#include "finance/abus.h"
#include "finance/fmbeproperties.h"
#include "finance/foerder.h"
#include "finance/ui/umlagepage.h"
#include "model/horizon.h"
#include "model/tree.h"
#include "model/ui/currencybox.h"
#include "model/ui/realedit.h"
#include "model/ui/timeedit.h"
#include "platform/uiservices.h"
#include "structure/planmodel.h"
#include "structure/strukt.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace finance {

namespace {

const QString kNotAssigned = QStringLiteral("- nicht zugewiesen -");

} // namespace

// The order matters: m_pages must exist before the Build methods add to it, the binding needs
// their widgets, and Refresh fills these before Connect so that opening the dialog runs no
// handler. The subsidy must outlive the dialog.
TfrmFoerder::TfrmFoerder(TFoerder& subsidy, QWidget* parent)
    : TVorgabenForm(subsidy, QStringLiteral("TfrmFoerder"), parent), m_subsidy(subsidy), m_values(subsidy.Values())
{
    setObjectName(QStringLiteral("frmFoerder"));
    setWindowTitle(QStringLiteral("Fördermittel"));
    setMinimumSize(314, 275);
    structure::TPlanModel& model = subsidy.Model();

    m_pages = new QTabWidget(this);
    m_pages->setObjectName(QStringLiteral("pcoMain"));
    BuildDataPage();
    BuildInvestPage();
    BuildOptionsPage();
    m_umlage = MakeUmlagePage(model, true);
    m_pages->addTab(m_umlage, QStringLiteral("Umlage der Fördermittel && Auflösungen"));

    const TButtonRow buttons = MakeItemButtons();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_pages, 1);
    layout->addLayout(buttons.layout);

    // Binding.
    m_bilanz->setCurrentIndex(m_values.balanceTreatment < 3 ? m_values.balanceTreatment : 2);
    m_liqui->setChecked(m_values.liquidityEffective);
    // Offered only for a subsidy that is not yet liquidity-effective. For one that is, the box
    // stays hidden but checked, so OkClick reads true and the setting cannot be switched off here.
    m_liqui->setVisible(!m_values.liquidityEffective);
    const QString assetText = AssetText();
    m_umlage->SetRecord(m_values.umlage, assetText);
    if (m_values.umlage.kind == kVorgabenUmlageInvestment && assetText.isEmpty())
        m_values.investment = -1;
    Refresh();
    Connect();

    const bool editable = WriteAllowed();
    m_umlage->SetChangesAllowed(editable);
    m_searchInvest->setEnabled(editable && CanPickAssets());
    FinishItemSetup();
}

TfrmFoerder::~TfrmFoerder() = default;

void TfrmFoerder::BuildDataPage()
{
    structure::TPlanModel& model = m_subsidy.Model();
    auto* data = new QWidget;
    data->setObjectName(QStringLiteral("tbsData"));
    m_name = new QLineEdit(data);
    m_name->setObjectName(QStringLiteral("edtName"));
    m_name->setMaxLength(TVorgabenObject::kMaxNameLength);
    m_height = new model::TRealEdit(data);
    m_height->setObjectName(QStringLiteral("edtHeight"));
    m_currency = new model::TCurrencyBox(model.CurrencyTab(), data);
    m_currency->setObjectName(QStringLiteral("cboCurrency"));
    m_currency->SetWithPcnt(true);
    m_date = new model::TTimeEdit(model.Time(), data);
    m_date->setObjectName(QStringLiteral("edtDate"));
    m_date->setMaxLength(7);
    auto* dataGrid = new QGridLayout(data);
    AddFormRow(dataGrid, 0, QStringLiteral("Bezeichnung : "), m_name);
    AddFormRow(dataGrid, 1, QStringLiteral("Förderbetrag : "), m_height, m_currency);
    AddFormRow(dataGrid, 2, QStringLiteral("Zugangsdatum : "), m_date);
    dataGrid->setRowStretch(3, 1);
    dataGrid->setColumnStretch(1, 1);
    m_pages->addTab(data, QStringLiteral("Daten"));
}

void TfrmFoerder::BuildInvestPage()
{
    auto* invest = new QWidget;
    invest->setObjectName(QStringLiteral("tbsInvest"));
    auto* investGroup = new QGroupBox(QStringLiteral(" zu fördernde Investition "), invest);
    m_kst = new QLabel(kNotAssigned, investGroup);
    m_kst->setObjectName(QStringLiteral("lblKST"));
    m_invest = new QLabel(kNotAssigned, investGroup);
    m_invest->setObjectName(QStringLiteral("lblInvest"));
    m_searchInvest = platform::ui::MakeButton(QStringLiteral("Durchsuchen..."), "btnSearchInvest", investGroup);
    auto* investGrid = new QGridLayout(investGroup);
    investGrid->addWidget(new QLabel(QStringLiteral("Kostenstelle : "), investGroup), 0, 0);
    investGrid->addWidget(m_kst, 0, 1);
    investGrid->addWidget(new QLabel(QStringLiteral("Investition : "), investGroup), 1, 0);
    investGrid->addWidget(m_invest, 1, 1);
    investGrid->addWidget(m_searchInvest, 2, 1, Qt::AlignRight);
    investGrid->setColumnStretch(1, 1);
    auto* investLayout = new QVBoxLayout(invest);
    investLayout->addWidget(investGroup);
    investLayout->addStretch(1);
    m_pages->addTab(invest, QStringLiteral("Investition"));
}

void TfrmFoerder::BuildOptionsPage()
{
    auto* options = new QWidget;
    options->setObjectName(QStringLiteral("tbsOptions"));
    auto* release = new QGroupBox(QStringLiteral(" Auflösung "), options);
    m_useTime = new QRadioButton(QStringLiteral("nach Nutzungsdauer"), release);
    m_useTime->setObjectName(QStringLiteral("rboUseTime"));
    m_user = new QRadioButton(QStringLiteral("benutzerdefiniert"), release);
    m_user->setObjectName(QStringLiteral("rboUser"));
    m_rate = new model::TRealEdit(release);
    m_rate->setObjectName(QStringLiteral("edtPcnt"));
    // The limits are in percent, while m_values.releaseRate holds a fraction: 100 here is stored
    // as 1.
    m_rate->SetMin(0);
    m_rate->SetMax(100);
    m_rateLabel = new QLabel(QStringLiteral("Auflösungsrate : "), release);
    m_rateLabel->setBuddy(m_rate);
    m_rateUnit = new QLabel(QStringLiteral("% p.a."), release);
    auto* releaseGrid = new QGridLayout(release);
    releaseGrid->addWidget(m_useTime, 0, 0, 1, 3);
    releaseGrid->addWidget(m_user, 1, 0, 1, 3);
    releaseGrid->addWidget(m_rateLabel, 2, 0);
    releaseGrid->addWidget(m_rate, 2, 1);
    releaseGrid->addWidget(m_rateUnit, 2, 2);
    releaseGrid->setColumnStretch(1, 1);
    m_bilanz = new QComboBox(options);
    m_bilanz->setObjectName(QStringLiteral("cboBilanz"));
    // Option 0 is the reserve, as in the first button of the defaults dialog. It is read once, so
    // the text shows the default as it was when this dialog opened.
    const bool reserveDefault =
        TFMBESettings::Of(m_subsidy.Model().Options().Find<TFMBEProperties>()).subsidyBalanceOption == 0;
    // The position is the stored balanceTreatment. The constructor shows a number above 2 as entry
    // 2, but m_values keeps that number until the user picks another entry.
    m_bilanz->addItems({QStringLiteral("Zweckgebundene Rücklage"), QStringLiteral("Ertragszuschuß"),
                        QStringLiteral("wie in der Vorgabe, aktuell : ")
                            + (reserveDefault ? QStringLiteral("Zweckgeb. Rücklage") : QStringLiteral("Ertragszuschuß"))});
    auto* bilanzLabel = new QLabel(QStringLiteral("bilanzielle Behandlung : "), options);
    bilanzLabel->setBuddy(m_bilanz);
    m_liqui = new QCheckBox(QStringLiteral("Förderbetrag ist liquiditätswirksam"), options);
    m_liqui->setObjectName(QStringLiteral("chkLiqui"));
    auto* optionsLayout = new QVBoxLayout(options);
    optionsLayout->addWidget(release);
    optionsLayout->addWidget(bilanzLabel);
    optionsLayout->addWidget(m_bilanz);
    optionsLayout->addWidget(m_liqui);
    optionsLayout->addStretch(1);
    m_pages->addTab(options, QStringLiteral("Optionen"));
}

// currentIndexChanged and toggled also fire when code sets a widget, so the handlers for the unit
// and the release basis check m_refreshing. m_bilanz needs no such check, as Refresh does not
// touch it. A new field needs a handler here or a read in OkClick, or its input is lost.
void TfrmFoerder::Connect()
{
    connect(m_name, &QLineEdit::editingFinished, this, [this] {
        m_values.name = m_name->text().left(TVorgabenObject::kMaxNameLength);
        Refresh();
    });
    connect(m_height, &model::TRealEdit::left, this, [this] {
        m_values.amount = m_height->GetValue() * m_currency->GetFactor();
        Refresh();
    });
    connect(m_currency, &QComboBox::currentIndexChanged, this, [this](int index) {
        // Without the flag, a selection moved by Refresh would compute the amount from the number
        // still in the field, before the new one is written. An index of -1 would turn into unit
        // 255.
        if (m_refreshing || index < 0)
            return;
        // The typed number stays and the amount follows the unit: 5 moved from factor 1 to factor
        // 1000 makes the amount 5000, which Refresh divides back to 5.
        m_values.amount = m_height->GetValue() * m_currency->GetFactor();
        m_values.unit = std::uint8_t(index);
        Refresh();
    });
    connect(m_date, &model::TTimeEdit::left, this, [this] {
        m_values.startMonth = model::TTime::ParseMonth(m_date->text(), m_values.startMonth);
        Refresh();
    });
    // m_user needs no connection: the two buttons exclude each other, so choosing either one
    // toggles m_useTime.
    connect(m_useTime, &QRadioButton::toggled, this, [this] {
        if (m_refreshing)
            return;
        m_values.releaseBasis = m_useTime->isChecked() ? TFoerder::kOverUsefulLife : TFoerder::kAtRate;
        Refresh();
    });
    connect(m_rate, &model::TRealEdit::left, this, [this] {
        m_values.releaseRate = m_rate->GetValue() / 100;
        Refresh();
    });
    connect(m_bilanz, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0)
            m_values.balanceTreatment = std::uint8_t(index);
    });
    connect(m_searchInvest, &QPushButton::clicked, this, &TfrmFoerder::SearchInvestClick);
    m_umlage->OnKindChanged = [this](int index) {
        // This kind starts without a target. SearchInvestClick supplies the id and the text when
        // an asset is picked while the kind is active.
        if (index == kVorgabenUmlageInvestment)
            m_umlage->SetKindAndTarget(kVorgabenUmlageInvestment, -1, QString());
    };
}

QString TfrmFoerder::AssetText() const
{
    return AssetTargetText(m_subsidy.Model(), m_subsidy.Context().assets, m_values.investment);
}

void TfrmFoerder::Refresh()
{
    // Every path must reach the reset at the end. An early return would leave the flag set, and
    // the unit and release handlers would then ignore the user.
    m_refreshing = true;
    m_name->setText(m_values.name);
    // The unit comes first because the next line reads the factor from this box. A unit the box
    // does not have is shown as entry 1, while m_values.unit keeps its number.
    m_currency->setCurrentIndex(m_values.unit < m_currency->count() ? m_values.unit : 1);
    m_height->SetValue(m_values.amount / m_currency->GetFactor());
    m_date->SetMonthText(m_subsidy.Model().Time().MonthToText(m_values.startMonth, false));
    (m_values.releaseBasis == TFoerder::kOverUsefulLife ? m_useTime : m_user)->setChecked(true);
    m_rate->SetValue(m_values.releaseRate * 100);
    const bool atRate = m_values.releaseBasis == TFoerder::kAtRate;
    m_rateLabel->setEnabled(atRate);
    m_rate->setEnabled(atRate);
    m_rateUnit->setEnabled(atRate);
    const QString text = AssetText();
    if (!text.isEmpty()) {
        // The last backslash is the one that counts, so the part before it may contain others:
        // "A\B\C" splits at 3 into "A\B" and "C".
        const int split = text.lastIndexOf(QLatin1Char('\\'));
        m_kst->setText(text.left(split));
        m_invest->setText(text.mid(split + 1));
    } else {
        m_kst->setText(kNotAssigned);
        m_invest->setText(kNotAssigned);
        // A link that yields no text is dropped, not just hidden: OkClick then applies -1 even if
        // the user changed nothing.
        m_values.investment = -1;
    }
    m_refreshing = false;
}

void TfrmFoerder::SearchInvestClick()
{
    if (!WriteAllowed())
        return;
    // The request takes the current id in and brings the chosen one out. When PickAsset returns
    // false, m_values and both pages stay as they are.
    TAbuPickRequest request;
    request.assets = m_subsidy.Context().assets;
    request.assetId = m_values.investment;
    request.caption = (QStringLiteral("Fördermittel: ") + m_values.name).left(128);
    if (!PickAsset(request))
        return;
    // Has to be stored before AssetText is called, which looks the text up by this id. An
    // allocation of another kind keeps its own target.
    m_values.investment = request.assetId;
    if (m_umlage->KindIndex() == kVorgabenUmlageInvestment)
        m_umlage->SetKindAndTarget(kVorgabenUmlageInvestment, m_values.investment, AssetText());
    Refresh();
}

// Reads only the inputs that do not write to m_values themselves. The pairs tell Taken which
// widget belongs to which field.
bool TfrmFoerder::OkClick()
{
    m_values.liquidityEffective = m_liqui->isChecked();
    m_values.umlage = m_umlage->Record();
    return Taken(m_subsidy.Apply(m_values),
                 {{TVorgabenField::Name, m_name}, {TVorgabenField::Amount, m_height}, {TVorgabenField::Rate, m_rate}});
}

void RegisterFoerderDlg(platform::UiServices& ui)
{
    ui.RegisterEditor(QStringLiteral("TFoerder"), [](model::TOptionObject& object) {
        auto* subsidy = dynamic_cast<TFoerder*>(&object);
        if (!subsidy || subsidy->GetKind() != TFoerder::kKind)
            return false;
        // EditItem receives a function that makes the form, so the active window is asked for when
        // the form is created. The lambda holds a plain pointer, and the subsidy must exist
        // whenever it is called.
        return EditItem([subsidy] {
            return std::unique_ptr<TVorgabenForm>(new TfrmFoerder(*subsidy, QApplication::activeWindow()));
        });
    });
}

} // namespace finance
