// The period dialogs of single balance lines, opened as the opening balance
// opens them (TBilanz::EditPosition) and driven through their fields: the
// value series with its fill-down, the movements of the products stock, the
// provisions, the capital reserve and the subscribed capital.

#include "balance/bilanzpos.h"
#include "balance/bilvalues.h"
#include "balance/ui/periodrows.h"
#include "model/horizon.h"
#include "model/reallist.h"
#include "structure/stock.h"
#include "structure/ui/rhbdlg.h"

#include "support/balanceseries.h"

#include "balancetest.h"

#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QScrollBar>

namespace {

using balancetest::DialogFixture;
using uitest::Child;

class PeriodDialogsTest : public DialogFixture {
protected:
    PeriodDialogsTest() : DialogFixture(12) {}
    const balance::TUV& UV() { return Bilanz().GetAktiva().UV(); }
    const balance::TEK& EK() { return Bilanz().GetPassiva().EK(); }
    // The balance as the test starts it, with no change marked.
    void Start(const std::function<void(balance::TBilanzValues&)>& change)
    {
        testsupport::ApplyBalance(Bilanz(), change);
        testsupport::ClearWatchFlags(Watcher());
    }
};

model::TRealList Series(std::initializer_list<double> values, int count = 12)
{
    model::TRealList series(count);
    int i = 0;
    for (double value : values)
        series.SetItem(i++, value);
    return series;
}

// Kind 0 shows the start value read-only and silver; the popup's "Wert
// übernehmen bis..." on period 2 and a click on period 6 copy period 2's
// value into 3 to 6, and back from 6 to 2 the other way; the total follows;
// scrolling to the end shows periods 3 to 12.
TEST_F(PeriodDialogsTest, ValueSeriesFillsDownAndUpAndScrolls)
{
    balance::TBilValues values(12);
    values.Add(0, QStringLiteral("Tilgungen"), nullptr, 250);
    values.Add(1, QStringLiteral("Zinsen"), nullptr, 0);
    const auto fill = [](QWidget& dialog, int from, int to) {
        auto* source = Child<model::TRealEdit>(dialog, qPrintable(QStringLiteral("Val%1Edit").arg(from + 1)));
        emit source->customContextMenuRequested(QPoint(2, 2));
        Child<QAction>(dialog, "miTakeOver")->trigger();
        Child<QMenu>(dialog, "ValuePopup")->hide();
        QTest::mouseClick(Child<model::TRealEdit>(dialog, qPrintable(QStringLiteral("Val%1Edit").arg(to + 1))),
                          Qt::LeftButton);
    };
    WhenShown([&](QWidget& dialog) {
        auto* start = Child<model::TRealEdit>(dialog, "edtStart");
        EXPECT_TRUE(start->isReadOnly());
        EXPECT_EQ(start->palette().color(QPalette::Base), QColor::fromRgb(0xC0C0C0));
        EXPECT_EQ(Child<QGroupBox>(dialog, "GroupBox")->title(), QStringLiteral(" Werte für Tilgungen "));
        EXPECT_EQ(Child<QLabel>(dialog, "GesamtLabel")->text(), QStringLiteral("0,00"));
        Type(dialog, "Val3Edit", QStringLiteral("100"));
        fill(dialog, 2, 6);
        EXPECT_EQ(Child<QLabel>(dialog, "GesamtLabel")->text(), QStringLiteral("500,00"));
        Type(dialog, "Val8Edit", QStringLiteral("7"));
        fill(dialog, 7, 5);
        auto* scroll = Child<QScrollBar>(dialog, "ScrollBar");
        EXPECT_EQ(scroll->maximum(), 2);
        scroll->setValue(2);
        EXPECT_EQ(Child<QLabel>(dialog, "Year1Text")->text(), balance::TPeriodRows::PeriodCaption(m_project->Time(), 2));
        EXPECT_EQ(Shown(dialog, "Val6Edit"), QStringLiteral("7,00")); // period 7
        Child<QComboBox>(dialog, "ArtBox")->setCurrentIndex(1);
        EXPECT_FALSE(Child<model::TRealEdit>(dialog, "edtStart")->isReadOnly());
        Press(dialog, "btnOK");
    });
    ASSERT_TRUE(values.Edit());
    const model::TRealList& edited = *values.GetValues(0);
    const model::TRealList expected = Series({0, 0, 100, 100, 100, 7, 7, 7});
    EXPECT_TRUE(edited.Equals(&expected));
}

// The products stock: opening 100, additions 20 in period 1. A disposal of
// 150 shows a stock of -30, and OK is refused with the movements' own
// message at that field, the line unchanged; 120 passes. Only the changed
// series come back, applied as one change.
TEST_F(PeriodDialogsTest, StockDisposalAboveTheStockIsRefusedOnOk)
{
    Start([](balance::TBilanzValues& v) { v.lager.value = 100; });
    WhenShown([&](QWidget& dialog) {
        EXPECT_EQ(Shown(dialog, "ValEdit"), QStringLiteral("100,00"));
        Type(dialog, "edtZu1", QStringLiteral("20"));
        Type(dialog, "edtAb1", QStringLiteral("150"));
        EXPECT_EQ(Shown(dialog, "edtAb1"), QStringLiteral("150,00"));
        EXPECT_EQ(Shown(dialog, "Val1Edit"), QStringLiteral("-30,00"));
        Type(dialog, "edtErloes2", QStringLiteral("-5"));
        EXPECT_EQ(Shown(dialog, "edtErloes2"), QStringLiteral("0,00"));
        Press(dialog, "btnOK");
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(m_ui->MessageTexts(),
                  QStringList{QStringLiteral("Der Abgang in Periode 1 ist größer als der Bestand.")});
        EXPECT_EQ(QApplication::focusWidget(), Child<QWidget>(dialog, "edtAb1"));
        EXPECT_EQ(UV().GetLager().GetAbgang(0), 0);
        Type(dialog, "edtAb1", QStringLiteral("120"));
        EXPECT_EQ(Shown(dialog, "Val1Edit"), QStringLiteral("0,00"));
        Press(dialog, "btnOK");
    });
    ASSERT_TRUE(Bilanz().EditPosition(balance::kIdErzeugnisse));
    const balance::TUVLager& stock = UV().GetLager();
    EXPECT_EQ(stock.GetZugang(0), 20);
    EXPECT_EQ(stock.GetAbgang(0), 120);
    EXPECT_EQ(stock.GetValue(), 100);
    EXPECT_TRUE(Watcher().GetDataChanged());

    // OK without a change answers false and marks nothing.
    testsupport::ClearWatchFlags(Watcher());
    WhenShown([](QWidget& dialog) { Press(dialog, "btnOK"); });
    EXPECT_FALSE(Bilanz().EditPosition(balance::kIdErzeugnisse));
    EXPECT_EQ(Watcher().Flags(), 0);
}

// Provisions of 1000: a release of 1500 in the first period shows a stand
// of -500 and OK is refused with the provisions' own message; a negative
// release shows 0. 1000 passes, and OK keeps the two additional series as
// they were stored.
TEST_F(PeriodDialogsTest, ProvisionReleaseAboveTheStandIsRefusedAndTheExtraSeriesStay)
{
    Start([](balance::TBilanzValues& v) {
        v.rueckstellungen.value = 1000;
        v.rueckstellungen.extraValues1.SetItem(0, 11);
        v.rueckstellungen.extraValues2.SetItem(1, 22);
    });
    WhenShown([&](QWidget& dialog) {
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Rückstellungen"));
        EXPECT_TRUE(Child<model::TRealEdit>(dialog, "ZEdit1")->isReadOnly());
        Type(dialog, "AEdit1", QStringLiteral("1500"));
        EXPECT_EQ(Shown(dialog, "AEdit1"), QStringLiteral("1.500,00"));
        EXPECT_EQ(Shown(dialog, "Val1Edit"), QStringLiteral("-500,00"));
        Type(dialog, "AEdit2", QStringLiteral("-3"));
        EXPECT_EQ(Shown(dialog, "AEdit2"), QStringLiteral("0,00"));
        Press(dialog, "btnOK");
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(m_ui->MessageTexts(),
                  QStringList{QStringLiteral("Die Auflösung in Periode 1 ist größer als der Stand der Rückstellungen.")});
        EXPECT_EQ(QApplication::focusWidget(), Child<QWidget>(dialog, "AEdit1"));
        Type(dialog, "AEdit1", QStringLiteral("1000"));
        Press(dialog, "btnOK");
    });
    ASSERT_TRUE(Bilanz().EditPosition(balance::kIdRueckstellungen));
    EXPECT_EQ(Bilanz().GetRSAufloesung(0), 1000);
    EXPECT_EQ(Bilanz().GetRSExtraValues1(0), 11);
    EXPECT_EQ(Bilanz().GetRSExtraValues2(1), 22);
}

// A release stored too high in period 11 (past the ten rows shown) is no
// longer lowered behind the user's back: OK names it, scrolls it into view
// and puts its field in front; Cancel leaves the line as it was.
TEST_F(PeriodDialogsTest, AReleaseStoredTooHighIsShownAndNamedOnOk)
{
    // Stored as a file holds it: no rule is asked.
    balance::TBilanzValues stored = Bilanz().Values();
    stored.rueckstellungen.value = 100;
    stored.rueckstellungen.aufloesung.SetItem(10, 150);
    Bilanz().StoreValues(stored);
    WhenShown([&](QWidget& dialog) {
        Press(dialog, "btnOK");
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(m_ui->MessageTexts(),
                  QStringList{QStringLiteral("Die Auflösung in Periode 11 ist größer als der Stand der Rückstellungen.")});
        auto* field = qobject_cast<model::TRealEdit*>(QApplication::focusWidget());
        ASSERT_NE(field, nullptr);
        EXPECT_TRUE(field->objectName().startsWith(QStringLiteral("AEdit")));
        EXPECT_EQ(field->text(), QStringLiteral("150,00"));
        Press(dialog, "btnCancel");
    });
    EXPECT_FALSE(Bilanz().EditPosition(balance::kIdRueckstellungen));
    EXPECT_EQ(Bilanz().GetRSAufloesung(10), 150);
    EXPECT_EQ(Watcher().Flags(), 0);
}

// The capital reserve of 500: a release of 800 in the first period is
// refused on OK with the reserve's own message; 500 passes. The subscribed
// capital takes a negative change, typed and confirmed with OK while the
// field still has the focus.
TEST_F(PeriodDialogsTest, CapitalReserveReleaseAboveTheStandIsRefusedAndSubscribedCapitalTakesDecreases)
{
    Start([](balance::TBilanzValues& v) {
        v.allgRuecklage.value = 500;
        v.gezeichnetesKapital.value = 1000;
    });
    WhenShown([&](QWidget& dialog) {
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Allgemeine Rücklage"));
        Type(dialog, "AEdit1", QStringLiteral("800"));
        EXPECT_EQ(Shown(dialog, "Val1Edit"), QStringLiteral("-300,00"));
        Press(dialog, "btnOK");
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_EQ(m_ui->MessageTexts(),
                  QStringList{QStringLiteral(
                      "Die Auflösung in Periode 1 ist größer als der Stand der Allgemeinen Rücklage.")});
        EXPECT_EQ(QApplication::focusWidget(), Child<QWidget>(dialog, "AEdit1"));
        EXPECT_EQ(EK().GetKR().GetAufloesung(0), 0);
        Type(dialog, "AEdit1", QStringLiteral("500"));
        Press(dialog, "btnOK");
    });
    ASSERT_TRUE(Bilanz().EditPosition(balance::kIdAllgRuecklage));
    EXPECT_EQ(EK().GetKR().GetAufloesung(0), 500);

    WhenShown([&](QWidget& dialog) {
        auto* field = Child<model::TRealEdit>(dialog, "ZEdit2");
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, QStringLiteral("-30"));
        Press(dialog, "btnOK"); // the field still has the focus
    });
    ASSERT_TRUE(Bilanz().EditPosition(balance::kIdGezeichnetesKapital));
    EXPECT_EQ(EK().GetGK().GetAenderung(1), -30);
    EXPECT_TRUE(Watcher().GetNeedsRecalc());
}

// "Werte für Zuführung eingeben..." of the stock dialog edits an article's
// additions in the period-series dialog; OK of both keeps them.
TEST_F(PeriodDialogsTest, StockArticleAdditionsAreEnteredInTheSeriesDialog)
{
    structure::RegisterRHBDlg(m_ui.ui());
    structure::TRHBList& stock = m_project->RHBList();
    m_ui->inputs = {QStringLiteral("Mehl")};
    stock.LoadFromTable();
    ASSERT_TRUE(stock.NewArticle());
    stock.ConfirmEdits();
    stock.ClearArticles(false);
    WhenShown([&](QWidget& dialog) {
        WhenShown([&](QWidget& series) {
            EXPECT_EQ(Child<QComboBox>(series, "ArtBox")->currentText(), QStringLiteral("Mehl"));
            Type(series, "Val2Edit", QStringLiteral("40"));
            Press(series, "btnOK");
        });
        Press(dialog, "btnZufuehrung");
        Press(dialog, "btnOK");
    });
    stock.EditPlain();
    stock.LoadFromTable();
    ASSERT_EQ(stock.Count(), 1);
    EXPECT_EQ(stock.GetArticle(0)->GetAdditions().GetItem(1), 40);
    stock.ClearArticles(false);
}

} // namespace
