#include "finance/ui/kkkreditdlg.h"

#include "finance/kkkredit.h"
#include "finance/ui/umlagepage.h"
#include "model/ui/currencybox.h"
#include "model/ui/realedit.h"
#include "platform/uiservices.h"
#include "structure/planmodel.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>
#include <QVBoxLayout>

namespace finance {

namespace {

const QStringList kIntervals{QStringLiteral("jährlich"), QStringLiteral("halbjährlich"),
                             QStringLiteral("vierteljährlich"), QStringLiteral("monatlich")};

} // namespace

TfrmKontoKorrent::TfrmKontoKorrent(TKKKredit& credit, QWidget* parent)
    : TVorgabenForm(credit, QStringLiteral("TfrmKontoKorrent"), parent), m_credit(credit)
{
    setObjectName(QStringLiteral("frmKontoKorrent"));
    setWindowTitle(QStringLiteral("Kontokorrentkredit"));
    setMinimumSize(380, 305);
    structure::TPlanModel& model = credit.Model();

    m_pages = new QTabWidget(this);
    m_pages->setObjectName(QStringLiteral("pcoMain"));
    auto* data = new QWidget;
    data->setObjectName(QStringLiteral("tbsData"));
    m_name = new QLineEdit(data);
    m_name->setObjectName(QStringLiteral("NameEdit"));
    m_name->setMaxLength(TVorgabenObject::kMaxNameLength);
    m_bank = new QLineEdit(data);
    m_bank->setObjectName(QStringLiteral("BankEdit"));
    m_bank->setMaxLength(TVorgabenObject::kMaxNameLength);
    m_height = new model::TRealEdit(data);
    m_height->setObjectName(QStringLiteral("HeightEdit"));
    m_currency = new model::TCurrencyBox(model.CurrencyTab(), data);
    m_currency->setObjectName(QStringLiteral("cboCurrency"));
    m_zins = new model::TRealEdit(data);
    m_zins->setObjectName(QStringLiteral("ZinsEdit"));
    m_periArt = new QComboBox(data);
    m_periArt->setObjectName(QStringLiteral("cboPeriArt"));
    m_periArt->addItems(kIntervals);
    m_begin = new model::TRealEdit(data);
    m_begin->setObjectName(QStringLiteral("edtBegin"));
    auto* beginUnit = new model::TCurrencyLabel(model.CurrencyTab(), data);
    beginUnit->setObjectName(QStringLiteral("lblBeginUnit"));

    auto* grid = new QGridLayout(data);
    AddFormRow(grid, 0, QStringLiteral("Kredit&bezeichnung :"), m_name);
    AddFormRow(grid, 1, QStringLiteral("Kredit&geber :"), m_bank);
    AddFormRow(grid, 2, QStringLiteral("&Kreditlinie :"), m_height, m_currency);
    AddFormRow(grid, 3, QStringLiteral("&Zinssatz :"), m_zins, UnitLabel(QStringLiteral("% p.a."), data));
    AddFormRow(grid, 4, QStringLiteral("Zins&verrechnung :"), m_periArt);
    auto* beginLabel = new QLabel(QStringLiteral("zu Projektbeginn bereits aufgenommen :"), data);
    beginLabel->setBuddy(m_begin);
    grid->addWidget(beginLabel, 5, 0, 1, 3);
    grid->addWidget(m_begin, 6, 1);
    grid->addWidget(beginUnit, 6, 2);
    grid->setRowStretch(7, 1);
    grid->setColumnStretch(1, 1);
    m_pages->addTab(data, QStringLiteral("Daten"));

    m_umlage = new TUmlagePage(model, false);
    m_pages->addTab(m_umlage, QStringLiteral("Umlage der Zinsen"));

    const TButtonRow buttons = MakeItemButtons();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_pages, 1);
    layout->addLayout(buttons.layout);

    // Binding.
    m_umlage->Bind(credit.GetUmlage());
    m_name->setText(credit.GetName());
    m_bank->setText(credit.GetLender());
    m_name->setCursorPosition(0);
    m_bank->setCursorPosition(0);
    m_currency->setCurrentIndex(credit.GetUnit() < m_currency->count() ? credit.GetUnit() : 0);
    m_height->SetValue(credit.GetAmount() / Factor());
    m_zins->SetValue(credit.GetRate() * 100);
    m_periArt->setCurrentIndex(credit.GetInterval());
    m_begin->SetValue(credit.GetInitialDraw());

    connect(m_name, &QLineEdit::editingFinished, this, [this] { m_credit.SetName(m_name->text()); });
    connect(m_bank, &QLineEdit::editingFinished, this, [this] { m_credit.SetLender(m_bank->text()); });
    connect(m_height, &model::TRealEdit::left, this, [this] { m_credit.SetAmount(m_height->GetValue() * Factor()); });
    connect(m_currency, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index < 0)
            return;
        m_credit.SetAmount(m_height->GetValue() * Factor());
        m_credit.SetUnit(std::uint8_t(index));
    });
    connect(m_zins, &model::TRealEdit::left, this, [this] { m_credit.SetRate(m_zins->GetValue() / 100); });
    connect(m_periArt, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0)
            m_credit.SetInterval(std::uint8_t(index));
    });
    connect(m_begin, &model::TRealEdit::left, this, [this] { m_credit.SetInitialDraw(m_begin->GetValue()); });

    m_umlage->SetChangesAllowed(WriteAllowed());
    FinishItemSetup();
}

TfrmKontoKorrent::~TfrmKontoKorrent() = default;

Extended TfrmKontoKorrent::Factor() const
{
    return m_currency->GetFactor();
}

bool TfrmKontoKorrent::OkClick()
{
    if (!ItemKeepsRules(
            {{TVorgabenField::Name, m_name}, {TVorgabenField::Amount, m_height}, {TVorgabenField::InitialDraw, m_begin}}))
        return false;
    m_credit.SetUmlage(m_umlage->Pending());
    return true;
}

} // namespace finance
