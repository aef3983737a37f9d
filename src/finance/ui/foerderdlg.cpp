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

TfrmFoerder::TfrmFoerder(TFoerder& subsidy, QWidget* parent)
    : TVorgabenForm(subsidy, QStringLiteral("TfrmFoerder"), parent), m_subsidy(subsidy)
{
    setObjectName(QStringLiteral("frmFoerder"));
    setWindowTitle(QStringLiteral("Fördermittel"));
    setMinimumSize(314, 275);
    structure::TPlanModel& model = subsidy.Model();

    m_pages = new QTabWidget(this);
    m_pages->setObjectName(QStringLiteral("pcoMain"));

    // "Daten"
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

    // "Investition"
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

    // "Optionen"
    auto* options = new QWidget;
    options->setObjectName(QStringLiteral("tbsOptions"));
    auto* release = new QGroupBox(QStringLiteral(" Auflösung "), options);
    m_useTime = new QRadioButton(QStringLiteral("nach Nutzungsdauer"), release);
    m_useTime->setObjectName(QStringLiteral("rboUseTime"));
    m_user = new QRadioButton(QStringLiteral("benutzerdefiniert"), release);
    m_user->setObjectName(QStringLiteral("rboUser"));
    m_rate = new model::TRealEdit(release);
    m_rate->setObjectName(QStringLiteral("edtPcnt"));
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
    const bool reserveDefault = TFMBESettings::Of(model.Options().Find<TFMBEProperties>()).subsidyBalanceOption == 0;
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

    m_umlage = new TUmlagePage(model, true);
    m_pages->addTab(m_umlage, QStringLiteral("Umlage der Fördermittel && Auflösungen"));

    const TButtonRow buttons = MakeItemButtons();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_pages, 1);
    layout->addLayout(buttons.layout);

    // Binding.
    m_asset = subsidy.GetInvestment();
    m_bilanz->setCurrentIndex(subsidy.GetStoredBalanceTreatment() < 3 ? subsidy.GetStoredBalanceTreatment() : 2);
    m_liqui->setChecked(subsidy.IsLiquidityEffective());
    m_liqui->setVisible(!subsidy.IsLiquidityEffective());
    const QString assetText = AssetText();
    m_umlage->Bind(subsidy.GetUmlage(), assetText);
    if (subsidy.GetUmlage().kind == kVorgabenUmlageInvestment && assetText.isEmpty()) {
        m_asset = -1;
        m_subsidy.SetInvestment(-1);
    }
    Refresh();

    connect(m_name, &QLineEdit::editingFinished, this, [this] {
        m_subsidy.SetName(m_name->text());
        Refresh();
    });
    connect(m_height, &model::TRealEdit::left, this, [this] {
        m_subsidy.SetAmount(m_height->GetValue() * m_currency->GetFactor());
        Refresh();
    });
    connect(m_currency, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (m_refreshing || index < 0)
            return;
        m_subsidy.SetAmount(m_height->GetValue() * m_currency->GetFactor());
        m_subsidy.SetUnit(std::uint8_t(index));
        Refresh();
    });
    connect(m_date, &model::TTimeEdit::left, this, [this] {
        m_subsidy.SetStartMonth(model::TTime::ParseMonth(m_date->text(), m_subsidy.GetStartMonth()));
        Refresh();
    });
    connect(m_useTime, &QRadioButton::toggled, this, [this] {
        if (m_refreshing)
            return;
        m_subsidy.SetReleaseBasis(m_useTime->isChecked() ? TFoerder::kOverUsefulLife : TFoerder::kAtRate);
        Refresh();
    });
    connect(m_rate, &model::TRealEdit::left, this, [this] {
        m_subsidy.SetReleaseRate(m_rate->GetValue() / 100);
        Refresh();
    });
    connect(m_bilanz, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0)
            m_subsidy.SetBalanceTreatment(std::uint8_t(index));
    });
    connect(m_searchInvest, &QPushButton::clicked, this, &TfrmFoerder::SearchInvestClick);
    m_umlage->OnKindChanged = [this](int index) {
        if (index == kVorgabenUmlageInvestment)
            m_umlage->SetKindAndTarget(kVorgabenUmlageInvestment, -1, QString());
    };

    const bool editable = WriteAllowed();
    m_umlage->SetChangesAllowed(editable);
    m_searchInvest->setEnabled(editable && CanPickAssets());
    FinishItemSetup();
}

TfrmFoerder::~TfrmFoerder() = default;

QString TfrmFoerder::AssetText() const
{
    return AssetTargetText(m_subsidy.Model(), m_subsidy.Context().assets, m_asset);
}

void TfrmFoerder::Refresh()
{
    m_refreshing = true;
    m_name->setText(m_subsidy.GetName());
    m_currency->setCurrentIndex(m_subsidy.GetUnit() < m_currency->count() ? m_subsidy.GetUnit() : 1);
    m_height->SetValue(m_subsidy.GetAmount() / m_currency->GetFactor());
    m_date->SetMonthText(m_subsidy.Model().Time().MonthToText(m_subsidy.GetStartMonth(), false));
    (m_subsidy.GetReleaseBasis() == TFoerder::kOverUsefulLife ? m_useTime : m_user)->setChecked(true);
    m_rate->SetValue(m_subsidy.GetReleaseRate() * 100);
    const bool atRate = m_subsidy.GetReleaseBasis() == TFoerder::kAtRate;
    m_rateLabel->setEnabled(atRate);
    m_rate->setEnabled(atRate);
    m_rateUnit->setEnabled(atRate);
    const QString text = AssetText();
    if (!text.isEmpty()) {
        const int split = text.lastIndexOf(QLatin1Char('\\'));
        m_kst->setText(text.left(split));
        m_invest->setText(text.mid(split + 1));
    } else {
        m_kst->setText(kNotAssigned);
        m_invest->setText(kNotAssigned);
        if (m_asset >= 0) {
            m_asset = -1;
            m_subsidy.SetInvestment(-1);
        }
    }
    m_refreshing = false;
}

void TfrmFoerder::SearchInvestClick()
{
    if (!WriteAllowed())
        return;
    TAbuPickRequest request;
    request.assets = m_subsidy.Context().assets;
    request.assetId = m_asset;
    request.caption = (QStringLiteral("Fördermittel: ") + m_subsidy.GetName()).left(128);
    if (!PickAsset(request))
        return;
    m_asset = request.assetId;
    m_subsidy.SetInvestment(m_asset);
    if (m_umlage->KindIndex() == kVorgabenUmlageInvestment)
        m_umlage->SetKindAndTarget(kVorgabenUmlageInvestment, m_asset, AssetText());
    Refresh();
}

bool TfrmFoerder::OkClick()
{
    if (!ItemKeepsRules({{TVorgabenField::Name, m_name}, {TVorgabenField::Amount, m_height}, {TVorgabenField::Rate, m_rate}}))
        return false;
    m_subsidy.SetLiquidityEffective(m_liqui->isChecked());
    m_subsidy.SetUmlage(m_umlage->Pending());
    return true;
}

void RegisterFoerderDlg(platform::UiServices& ui)
{
    ui.RegisterEditor(QStringLiteral("TFoerder"), [](model::TOptionObject& object) {
        auto* subsidy = dynamic_cast<TFoerder*>(&object);
        if (!subsidy || subsidy->GetKind() != TFoerder::kKind)
            return false;
        return EditItem(*subsidy, [subsidy] {
            return std::unique_ptr<TVorgabenForm>(new TfrmFoerder(*subsidy, QApplication::activeWindow()));
        });
    });
}

} // namespace finance
