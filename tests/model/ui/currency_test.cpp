/*
 * Drives the currency table's dialog as a user would, with clicks, keys and prepared answers to
 * its input boxes, and checks both the widgets and the table behind them. The fixture owns a table
 * holding the euro and "DM", a watcher that records changes, and the form, which a test opens
 * after preparing the table. Answers must be queued before the click that asks for them, and
 * callbacks for modal dialogs before the call that blocks. Separate tests cover the factor text
 * and the unit box and label that follow the current currency.
 */
#include "model/ui/currencybox.h"
#include "model/ui/currencyform.h"

#include "platform/realformats.h"
#include "platform/scriptedui.h"
#include "shell/watchit.h"
#include "support/testsupport.h"
#include "uitest.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>

using namespace model;
using uitest::Child;

namespace {

// Expected factors go through the same rounding as stored ones, since a value such as 1.95583 has
// no exact binary form and would differ from the long double literal.
Extended R48(Extended value)
{
    return platform::RoundToReal48(value);
}

class CurrencyFormTest : public ::testing::Test {
protected:
    CurrencyFormTest()
    {
        uitest::UseTestFolders();
        RegisterCurrencyForm(platform::Ui());
        m_table.SetEuroDefaults(); // the euro and "DM", which is current
        // Comes after the defaults are set, so that a flag seen later stems from the test's own
        // steps.
        testsupport::ClearWatchFlags(m_watcher);
    }

    // Has to run before Get, Grid, Cell or ChooseEU, which dereference m_form.
    TCurrencyForm& Open()
    {
        m_form = std::make_unique<TCurrencyForm>();
        m_form->SetData(m_table);
        uitest::ShowActive(*m_form);
        return *m_form;
    }

    template <class T>
    T* Get(const char* name) { return Child<T>(*m_form, name); }
    QTableWidget* Grid() { return Get<QTableWidget>("CurrencyGrid"); }
    QString Cell(int row, int column) { return Grid()->item(row, column)->text(); }
    // Reads the table and not the grid, so a test can tell a wrong table from a wrong display.
    QStringList Names() const
    {
        QStringList names;
        for (int i = 0; i < m_table.Count(); ++i)
            names << m_table.GetName(i);
        return names;
    }
    void ChooseEU(const QString& entry)
    {
        auto* box = Get<QComboBox>("EUCurrencyBox");
        const int index = box->findText(entry);
        // findText gives -1 for a missing entry, and 0 is the prompt line, which is no currency. A
        // failure leaves this helper only.
        ASSERT_GT(index, 0) << qPrintable(entry);
        box->setCurrentIndex(index);
        // Qt sends activated for a user's choice but not for setCurrentIndex, so the signal is
        // raised by hand.
        emit box->activated(index);
    }

    platform::ScriptedUiGuard m_ui;
    shell::TWatchIt m_watcher;
    // Declared after the watcher it refers to and before the form that shows it; destruction runs
    // in reverse, so the form goes first.
    TCurrencyTab m_table{m_watcher};
    std::unique_ptr<TCurrencyForm> m_form;
};

TEST_F(CurrencyFormTest, TheGridShowsTheFactorsAndTheSelectionDrivesTheButtons)
{
    Open();
    EXPECT_EQ(m_form->windowTitle(), QStringLiteral("Währungstabelle"));
    EXPECT_EQ(Get<QGroupBox>("GroupBox1")->title(), QStringLiteral(" vorhandene Währungen "));
    QTableWidget* grid = Grid();
    ASSERT_EQ(grid->rowCount(), 2);
    ASSERT_EQ(grid->columnCount(), 2);
    EXPECT_EQ(grid->verticalHeaderItem(0)->text(), QStringLiteral("1 ") + kEuroSign + QStringLiteral(" ="));
    EXPECT_EQ(grid->verticalHeaderItem(1)->text(), QStringLiteral("1 DM ="));
    EXPECT_EQ(grid->horizontalHeaderItem(1)->text(), QStringLiteral("DM"));
    // A cell tells how many units of its column one unit of its row is worth: 1 euro is 1.95583
    // DM, and 1 / 1.95583 gives the 0.51129188 in the opposite cell.
    EXPECT_EQ(Cell(0, 1), QStringLiteral("1,95583000"));
    EXPECT_EQ(Cell(1, 0), QStringLiteral("0,51129188"));
    EXPECT_EQ(Cell(0, 0), QString());

    // The first cell is on the diagonal: no factor to change there.
    EXPECT_EQ(m_form->SelectedRow(), 0);
    EXPECT_EQ(m_form->SelectedColumn(), 0);
    EXPECT_FALSE(Get<QPushButton>("btnFaktor")->isEnabled());
    EXPECT_EQ(Get<QPushButton>("btnDelete")->text(), QStringLiteral("Währung ") + kEuroSign + QStringLiteral(" &löschen"));
    EXPECT_TRUE(Get<QPushButton>("btnDelete")->isEnabled());

    // The row decides which currency the delete button names, while the factor button needs a cell
    // off the diagonal.
    grid->setCurrentCell(1, 0);
    EXPECT_TRUE(Get<QPushButton>("btnFaktor")->isEnabled());
    EXPECT_EQ(Get<QPushButton>("btnDelete")->text(), QStringLiteral("Währung DM &löschen"));
    // "DM" is the project currency.
    EXPECT_FALSE(Get<QPushButton>("btnDelete")->isEnabled());

    auto* eu = Get<QComboBox>("EUCurrencyBox");
    ASSERT_EQ(eu->count(), 13);
    EXPECT_EQ(eu->currentText(), QStringLiteral("- Währung hinzufügen -"));
    EXPECT_EQ(eu->itemText(1), QStringLiteral("EURO"));
    EXPECT_EQ(eu->itemText(11), QStringLiteral("Portugisische Escudos"));
}

TEST(CurrencyFactorTextTest, FixedWithEightDecimalsUpToFifteenDigits)
{
    EXPECT_EQ(CurrencyFactorText(0), QStringLiteral("0,00000000"));
    EXPECT_EQ(CurrencyFactorText(1936.27L), QStringLiteral("1936,27000000"));
    // Nine digits before the comma leave six of the fifteen for the decimals: .123456789 is
    // rounded to .123457 and filled up with zeros to eight places.
    EXPECT_EQ(CurrencyFactorText(123456789.123456789L), QStringLiteral("123456789,12345700"));
    // Too large for fifteen digits in fixed form, so it switches to an exponent with one digit
    // before the comma and fourteen after.
    EXPECT_EQ(CurrencyFactorText(2.5e20L), QStringLiteral("2,50000000000000E+20"));
}

TEST_F(CurrencyFormTest, AFactorTypedInTheInputBoxKeepsTheTableConsistent)
{
    Open();
    ChooseEU(QStringLiteral("Französische Franc"));
    ASSERT_EQ(Names(), QStringList({kEuroSign, QStringLiteral("DM"), QStringLiteral("FRF")}));
    EXPECT_EQ(m_table.GetFactor(0, 2), R48(6.55957L));
    EXPECT_EQ(Grid()->rowCount(), 3);
    EXPECT_TRUE(m_watcher.GetDataChanged());
    EXPECT_TRUE(m_watcher.GetNeedsRecalc());
    // The box returns to its prompt line after a choice, ready for the next one.
    EXPECT_EQ(Get<QComboBox>("EUCurrencyBox")->currentIndex(), 0);

    // Double-clicking the DM row's FRF cell: 1 DM = 2 FRF.
    QSignalSpy changed(&m_table, &TOptionObject::changed);
    m_ui->inputs.push_back(QStringLiteral("2"));
    const QRect cell = Grid()->visualRect(Grid()->model()->index(1, 2));
    QTest::mouseClick(Grid()->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(Grid()->viewport(), Qt::LeftButton, {}, cell.center());
    ASSERT_EQ(m_ui->prompts.size(), 1);
    EXPECT_EQ(m_table.GetFactor(1, 2), 2);
    // The euro's FRF factor follows from the typed one: 1.95583 DM times 2 is 3.91166 FRF. The
    // stored DM factor is already rounded, hence the rounding inside the product as well as around
    // it.
    EXPECT_EQ(m_table.GetFactor(0, 2), R48(R48(1.95583L) * 2));
    EXPECT_EQ(Cell(0, 2), QStringLiteral("3,91166000"));
    // Two factors changed, but the edit is reported once.
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(m_form->SelectedRow(), 1);
    EXPECT_EQ(m_form->SelectedColumn(), 2);
}

// What the input box may answer for the euro's DM cell, and whether the
// factor changes.
struct FactorCase {
    const char* name;
    // No value stands for a cancelled input box, which differs from an answer that is not a usable
    // number.
    std::optional<QString> answer;
    bool message;
    // The factor expected afterwards; for refused or cancelled input that is the old 1.95583.
    Extended factor;
};

class CurrencyFactorInput : public CurrencyFormTest, public ::testing::WithParamInterface<FactorCase> {};

TEST_P(CurrencyFactorInput, OnlyAGoodDifferentFactorIsStored)
{
    const FactorCase& c = GetParam();
    Open();
    Grid()->setCurrentCell(0, 1);
    QSignalSpy changed(&m_table, &TOptionObject::changed);
    m_ui->inputs.push_back(c.answer);
    QTest::mouseClick(Get<QPushButton>("btnFaktor"), Qt::LeftButton);
    ASSERT_EQ(m_ui->prompts.size(), 1);
    EXPECT_EQ(m_ui->messages.size(), c.message ? 1u : 0u);
    EXPECT_EQ(m_table.GetFactor(0, 1), R48(c.factor));
    // Derived from the expected factor, so a case needs no separate entry: 2.5 differs from
    // 1.95583 and must give one signal and the changed flag, the others neither.
    const bool stored = R48(c.factor) != R48(1.95583L);
    EXPECT_EQ(changed.count(), stored ? 1 : 0);
    EXPECT_EQ(m_watcher.GetDataChanged(), stored);
}

// 1e39 is refused because Real48 ends at about 1.7e38. The names become part of the test names, so
// they must be unique and free of blanks.
INSTANTIATE_TEST_SUITE_P(
    Answers, CurrencyFactorInput,
    ::testing::Values(FactorCase{"Cancelled", std::nullopt, false, 1.95583L},
                      // The shown text unchanged: its eight decimals are no new factor.
                      FactorCase{"ShownText", QStringLiteral("1,95583000"), false, 1.95583L},
                      FactorCase{"NoNumber", QStringLiteral("zwei"), true, 1.95583L},
                      FactorCase{"Zero", QStringLiteral("0"), true, 1.95583L},
                      FactorCase{"Negative", QStringLiteral("-2"), true, 1.95583L},
                      FactorCase{"TooLarge", QStringLiteral("1e39"), true, 1.95583L},
                      FactorCase{"NewFactor", QStringLiteral("2,5"), false, 2.5L}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(CurrencyFormTest, NewAndDeleteChangeTheTableAtOnce)
{
    Open();
    m_ui->inputs.push_back(std::nullopt);
    QTest::mouseClick(Get<QPushButton>("btnNew"), Qt::LeftButton);
    EXPECT_EQ(m_table.Count(), 2);
    EXPECT_FALSE(m_watcher.GetDataChanged());

    m_ui->inputs.push_back(QStringLiteral("USD"));
    QTest::mouseClick(Get<QPushButton>("btnNew"), Qt::LeftButton);
    ASSERT_EQ(Names(), QStringList({kEuroSign, QStringLiteral("DM"), QStringLiteral("USD")}));
    EXPECT_EQ(Grid()->rowCount(), 3);
    // A new currency starts at a factor of 1 to the euro until someone enters another.
    EXPECT_EQ(Cell(2, 0), QStringLiteral("1,00000000"));
    EXPECT_TRUE(m_watcher.GetDataChanged());

    // Deleting the euro: "DM" stays the project currency, now first.
    Grid()->setCurrentCell(0, 2);
    QTest::mouseClick(Get<QPushButton>("btnDelete"), Qt::LeftButton);
    ASSERT_EQ(Names(), QStringList({QStringLiteral("DM"), QStringLiteral("USD")}));
    // The index drops from 1 to 0 because the row before it went; the current currency itself is
    // unchanged.
    EXPECT_EQ(m_table.GetCurrent(), 0);
    EXPECT_EQ(Grid()->rowCount(), 2);
    EXPECT_EQ(Grid()->verticalHeaderItem(0)->text(), QStringLiteral("1 DM ="));
    EXPECT_FALSE(Get<QPushButton>("btnDelete")->isEnabled());

    Grid()->setCurrentCell(1, 0);
    QTest::mouseClick(Get<QPushButton>("btnDelete"), Qt::LeftButton);
    EXPECT_EQ(Names(), QStringList({QStringLiteral("DM")}));
    EXPECT_TRUE(m_ui->messages.empty());
}

TEST_F(CurrencyFormTest, AnEUCurrencyBringsTheEuroFirstAndAddsAtItsRate)
{
    // A table of "DM" alone.
    m_table.Clear();
    // NewCurrency asks for the name through the input box, so the answer has to be waiting.
    m_ui->inputs.push_back(QStringLiteral("DM"));
    ASSERT_EQ(m_table.NewCurrency(), 0);
    Open();
    EXPECT_EQ(Grid()->rowCount(), 1);

    ChooseEU(QStringLiteral("Italienische Lire"));
    ASSERT_EQ(Names(), QStringList({kEuroSign, QStringLiteral("DM"), QStringLiteral("ITL")}));
    // The euro was put in front, which moves "DM" from index 0 to 1, and the current index has to
    // move with it.
    EXPECT_EQ(m_table.GetCurrent(), 1);
    EXPECT_EQ(m_table.GetFactor(0, 1), R48(1.95583L));
    EXPECT_EQ(m_table.GetFactor(0, 2), R48(1936.27L));
    EXPECT_EQ(Grid()->horizontalHeaderItem(2)->text(), QStringLiteral("ITL"));

    // "EURO" and an EU currency already there add nothing.
    QSignalSpy changed(&m_table, &TOptionObject::changed);
    ChooseEU(QStringLiteral("EURO"));
    ChooseEU(QStringLiteral("Italienische Lire"));
    EXPECT_EQ(m_table.Count(), 3);
    EXPECT_EQ(changed.count(), 0);
}

TEST_F(CurrencyFormTest, ThereAreNoCurrenciesToShowWithoutCurrencies)
{
    m_table.Clear();
    Open();
    // isHidden tests the widget's own state, so the result does not depend on whether the window
    // is on screen.
    EXPECT_TRUE(Grid()->isHidden());
    EXPECT_FALSE(Get<QPushButton>("btnDelete")->isEnabled());
    EXPECT_FALSE(Get<QPushButton>("btnFaktor")->isEnabled());
    EXPECT_TRUE(Get<QPushButton>("btnNew")->isEnabled());
}

TEST_F(CurrencyFormTest, EditAnswersWhetherOkClosedIt)
{
    // Edit blocks until the dialog closes, so the closing click has to be arranged beforehand.
    uitest::WhenModal([](QWidget& dialog) {
        QTest::mouseClick(Child<QPushButton>(dialog, "btnOK"), Qt::LeftButton);
    });
    EXPECT_TRUE(m_table.Edit());
    uitest::WhenModal([](QWidget& dialog) { QTest::keyClick(&dialog, Qt::Key_Escape); });
    EXPECT_FALSE(m_table.Edit());
}

TEST_F(CurrencyFormTest, AReadOnlyProjectOnlyShowsTheTable)
{
    m_watcher.SetWriteAllowed(false);
    // Shows that the callback ran; without it the expectations inside could be skipped unnoticed.
    bool checked = false;
    uitest::WhenModal([&](QWidget& dialog) {
        checked = true;
        auto& form = static_cast<TCurrencyForm&>(dialog);
        EXPECT_EQ(form.windowTitle(), QStringLiteral("!  -  Währungstabelle  -  !"));
        for (const char* name : {"btnOK", "btnFaktor", "btnNew", "btnDelete"})
            EXPECT_FALSE(Child<QPushButton>(form, name)->isEnabled()) << name;
        EXPECT_FALSE(Child<QComboBox>(form, "EUCurrencyBox")->isEnabled());
        EXPECT_EQ(Child<QTableWidget>(form, "CurrencyGrid")->rowCount(), 2);
        // Neither a double click nor a direct call changes anything.
        auto* grid = Child<QTableWidget>(form, "CurrencyGrid");
        const QPoint cell = grid->visualRect(grid->model()->index(0, 1)).center();
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell);
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cell);
        // Called directly, these bypass the disabled buttons, so the form itself has to refuse.
        // The empty prompt list below shows that it does not even ask.
        form.EditFactor(0, 1);
        form.NewCurrency();
        form.AddEUCurrency(1);
        QTest::keyClick(&dialog, Qt::Key_Escape);
    });
    // With OK disabled the dialog closes through Escape, which answers false.
    EXPECT_FALSE(m_table.Edit());
    EXPECT_TRUE(checked);
    EXPECT_TRUE(m_ui->prompts.isEmpty());
    EXPECT_EQ(m_table.Count(), 2);
    EXPECT_EQ(m_table.GetFactor(0, 1), R48(1.95583L));
}

TEST(CurrencyBoxTest, ItemsAndFactorsFollowWithPcntAndTheSymbol)
{
    shell::TWatchIt watcher;
    TCurrencyTab currencies(watcher);
    currencies.SetEuroDefaults(); // "DM" is current

    TCurrencyBox plain(currencies);
    EXPECT_EQ(plain.currentIndex(), -1);
    EXPECT_EQ(plain.GetFactor(), 1); // no choice
    ASSERT_EQ(plain.count(), 3);
    EXPECT_EQ(plain.itemText(2), QStringLiteral("MDM"));
    // The entries are the plain unit, thousands with a leading T and millions with a leading M.
    const Extended plainFactors[] = {1, 1000, 1000000};
    for (int i = 0; i < 3; ++i) {
        plain.setCurrentIndex(i);
        EXPECT_EQ(plain.GetFactor(), plainFactors[i]) << i;
    }

    TCurrencyBox withPcnt(currencies);
    withPcnt.setProperty("WithPcnt", true);
    ASSERT_EQ(withPcnt.count(), 4);
    EXPECT_EQ(withPcnt.itemText(0), QStringLiteral("%"));
    // "%" takes index 0 with a factor of 1 and moves the three units one place down.
    const Extended pcntFactors[] = {1, 1, 1000, 1000000};
    for (int i = 0; i < 4; ++i) {
        withPcnt.setCurrentIndex(i);
        EXPECT_EQ(withPcnt.GetFactor(), pcntFactors[i]) << i;
    }
    // The chosen unit stays chosen when "%" goes.
    withPcnt.setCurrentIndex(2);
    // TDM moves from index 2 back to 1, so the box has to keep the unit and not the index, which
    // would now mean MDM.
    withPcnt.SetWithPcnt(false);
    EXPECT_EQ(withPcnt.currentText(), QStringLiteral("TDM"));

    TCurrencyLabel label(currencies);
    EXPECT_EQ(label.text(), QStringLiteral("DM"));
    currencies.SetCurrent(0);
    plain.Reload();
    label.Reload();
    EXPECT_EQ(plain.itemText(1), QStringLiteral("T") + kEuroSign);
    // The loop above left the millions chosen, and Reload keeps that choice while the symbol
    // changes from DM to the euro sign.
    EXPECT_EQ(plain.currentText(), QStringLiteral("M") + kEuroSign);
    EXPECT_EQ(label.text(), kEuroSign);
}

} // namespace
