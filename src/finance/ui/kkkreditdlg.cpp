/*
 * Edits one current-account credit on a copy of its values, m_values, which OK passes to Apply.
 * The constructor builds and fills the widgets once; the handlers connected afterwards carry each
 * finished input into the copy and never write to a widget, so no guard against their own signals
 * is needed. The allocation page keeps its record until OkClick collects it. The credit line is
 * shown in a selectable unit and passes through Factor in both directions.
 */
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

// The position of a text is the number stored as the interval, so reordering the list would change
// what stored credits mean.
const QStringList kIntervals{QStringLiteral("jährlich"), QStringLiteral("halbjährlich"),
                             QStringLiteral("vierteljährlich"), QStringLiteral("monatlich")};

} // namespace

TfrmKontoKorrent::TfrmKontoKorrent(TKKKredit& credit, QWidget* parent)
    : TVorgabenForm(credit, QStringLiteral("TfrmKontoKorrent"), parent), m_credit(credit), m_values(credit.Values())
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

    m_umlage = MakeUmlagePage(model, false);
    m_pages->addTab(m_umlage, QStringLiteral("Umlage der Zinsen"));

    const TButtonRow buttons = MakeItemButtons();
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_pages, 1);
    layout->addLayout(buttons.layout);

    // Binding.
    m_umlage->SetRecord(m_values.umlage);
    m_name->setText(m_values.name);
    m_bank->setText(m_values.lender);
    // setText leaves the cursor at the end; moving it to the front shows the beginning of a long
    // name.
    m_name->setCursorPosition(0);
    m_bank->setCursorPosition(0);
    // The box must stand on its unit before the next line divides by Factor: an amount of 250000
    // at factor 1000 shows as 250. An unknown unit is shown as entry 0, while m_values.unit keeps
    // its number until the user picks one.
    m_currency->setCurrentIndex(m_values.unit < m_currency->count() ? m_values.unit : 0);
    m_height->SetValue(m_values.amount / Factor());
    m_zins->SetValue(m_values.rate * 100);
    // An interval outside the list selects nothing, and m_values keeps it because the handler is
    // not connected yet.
    m_periArt->setCurrentIndex(m_values.interval);
    // Unlike the credit line, the opening draw is never scaled: it goes in and out without Factor,
    // whatever unit m_currency shows.
    m_begin->SetValue(m_values.initialDraw);

    connect(m_name, &QLineEdit::editingFinished, this,
            [this] { m_values.name = m_name->text().left(TVorgabenObject::kMaxNameLength); });
    connect(m_bank, &QLineEdit::editingFinished, this,
            [this] { m_values.lender = m_bank->text().left(TVorgabenObject::kMaxNameLength); });
    connect(m_height, &model::TRealEdit::left, this, [this] { m_values.amount = m_height->GetValue() * Factor(); });
    connect(m_currency, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index < 0)
            return;
        // The box already stands on the new entry, so the typed number is kept and the amount
        // changes: 250 moved from factor 1 to factor 1000 becomes 250000.
        m_values.amount = m_height->GetValue() * Factor();
        m_values.unit = std::uint8_t(index);
    });
    connect(m_zins, &model::TRealEdit::left, this, [this] { m_values.rate = m_zins->GetValue() / 100; });
    connect(m_periArt, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index >= 0 && index <= TKKKredit::kMonthly)
            m_values.interval = std::uint8_t(index);
    });
    connect(m_begin, &model::TRealEdit::left, this, [this] { m_values.initialDraw = m_begin->GetValue(); });

    m_umlage->SetChangesAllowed(WriteAllowed());
    FinishItemSetup();
}

TfrmKontoKorrent::~TfrmKontoKorrent() = default;

// Asks the box instead of m_values.unit, which still holds the old unit while a change is being
// handled and may hold one the box lacks.
Extended TfrmKontoKorrent::Factor() const
{
    return m_currency->GetFactor();
}

bool TfrmKontoKorrent::OkClick()
{
    // The allocation is the one input without a handler in this dialog, so it is fetched here,
    // before Apply sees the values.
    m_values.umlage = m_umlage->Record();
    return Taken(m_credit.Apply(m_values), {{TVorgabenField::Name, m_name},
                                             {TVorgabenField::Amount, m_height},
                                             {TVorgabenField::InitialDraw, m_begin}});
}

} // namespace finance
