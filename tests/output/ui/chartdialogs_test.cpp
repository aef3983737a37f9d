// The chart's dialogs driven as a user would: "Grafik bearbeiten" writes
// its buffers into the chart on OK only; "Objekt formatieren" and the
// pickers.

#include "calc/chartfeed.h"
#include "model/ui/realedit.h"
#include "output/ui/chartdialogs.h"
#include "output/ui/chartwindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace output;

namespace {

// Three rows of three points with rows that all differ, so a series that is lost, swapped or
// filled with another's values shows in the comparisons. The caller owns the window, and a chart
// reference taken from its panel is good only as long as the window lives.
std::unique_ptr<TfrmMultiGrafik> Fed()
{
    auto window = std::make_unique<TfrmMultiGrafik>(nullptr);
    window->Feed(calc::TChartFeed{{{QStringLiteral("Umsatz"), {10, 20, 30}},
                                   {QStringLiteral("Kosten"), {5, 15, 25}},
                                   {QStringLiteral("Gewinn"), {5, 5, 5}}},
                                  {QStringLiteral("2024"), QStringLiteral("2025"), QStringLiteral("2026")}});
    return window;
}

// The search goes through the whole widget tree and needs both the object name and the class to
// match. A miss is reported by name but does not stop the test, and null goes back to the caller,
// so these names must be kept in step with the dialogs.
template <class W> W* Child(QWidget* dialog, const char* name)
{
    W* widget = dialog->findChild<W*>(QString::fromLatin1(name));
    EXPECT_TRUE(widget) << name;
    return widget;
}

// Runs the options command of the mask with the answer given to the dialog,
// then presses the button.
void RunOptions(TfrmMultiGrafik& window, int mask, std::function<void(TfrmGrafOptions&)> answer,
                const char* button = "btnOK")
{
    // Queued before the dialog exists: EditOptions blocks in the dialog's own event loop, and it
    // is that loop which fires the timer. Started after EditOptions, the answer would come too
    // late to be given.
    QTimer::singleShot(0, [answer, button] {
        auto* dialog = qobject_cast<TfrmGrafOptions*>(QApplication::activeModalWidget());
        // A failed assertion leaves only this lambda, not the test that called RunOptions.
        ASSERT_TRUE(dialog);
        answer(*dialog);
        // The answer has run to its end before the button is pressed, so all its edits stand in
        // the dialog when OK or Cancel decides about them.
        Child<QPushButton>(dialog, button)->click();
    });
    window.EditOptions(mask);
}

// A copy of a series' properties by value, so that a state taken before the dialog can still be
// compared once the series objects have been replaced. What is not copied here, such as
// showInLegend, is not compared.
struct SeriesLook {
    TSeriesKind kind;
    std::vector<double> values;
    QStringList labels;
    QColor color;
    QString title;
    int pointWidth;
    int pointHeight;
    bool marks;
    bool active;
    // Compares every member, the doubles exactly; a field added to the struct takes part without
    // further code.
    bool operator==(const SeriesLook&) const = default;
};

std::vector<SeriesLook> Looks(const TChart& chart)
{
    std::vector<SeriesLook> looks;
    for (int i = 0; i < chart.SeriesCount(); ++i) {
        const TChartSeries& s = chart.Series(i);
        // Filled by position, so the order must follow the struct's fields. The two pointer sizes
        // are both int, and exchanging them would still compile.
        looks.push_back({s.kind, s.values, s.labels, s.color, s.title, s.pointer.horizSize, s.pointer.vertSize,
                         s.marks.visible, s.active});
    }
    return looks;
}

} // namespace

TEST(ChartOptions, OkWithoutChangesRebuildsTheSameSeries)
{
    auto window = Fed();
    window->SetChartType(TfrmMultiGrafik::kPoints);
    TChart& chart = window->Panel()->Chart();
    // Width and height differ, and only the second series gets them, so a swap of the two or a
    // mix-up of series would be noticed. The marks of the third series serve the same end.
    chart.Series(1).pointer.horizSize = 8;
    chart.Series(1).pointer.vertSize = 4;
    chart.Series(2).marks.visible = true;
    const std::vector<SeriesLook> before = Looks(chart);
    // Kept for its address only; after OK it is compared but not read through.
    const TChartSeries* old = &chart.Series(0);
    RunOptions(*window, kPageAll, [](TfrmGrafOptions&) {});
    EXPECT_EQ(Looks(chart), before);
    // OK replaces the series objects even when nothing was edited. A reference to a series must
    // therefore be fetched again after the dialog, while the one to the chart stays usable.
    EXPECT_NE(&chart.Series(0), old); // made anew
    EXPECT_EQ(chart.Series(1).pointer.horizSize, 8);
    EXPECT_EQ(chart.Series(1).pointer.vertSize, 4);
}

TEST(ChartOptions, CancelChangesNothing)
{
    auto window = Fed();
    TChart& chart = window->Panel()->Chart();
    const TChartSeries* first = &chart.Series(0);
    RunOptions(
        *window, kPageAll,
        [](TfrmGrafOptions& d) {
            // Each of the four edits reverses a state the fed chart starts with, so a single one
            // that got through despite Cancel would fail a check below.
            Child<QCheckBox>(&d, "chkShow3D")->setChecked(false);
            Child<QCheckBox>(&d, "chkHorizLine")->setChecked(true);
            Child<QListWidget>(&d, "lbxDataRows")->item(0)->setCheckState(Qt::Unchecked);
            Child<QCheckBox>(&d, "chkShowLegend")->setChecked(false);
        },
        "btnCancel");
    EXPECT_TRUE(chart.View3D());
    EXPECT_FALSE(chart.LeftAxis().gridVisible);
    EXPECT_TRUE(chart.Legend().visible);
    // The unchanged address shows that the series were not even rebuilt with equal contents, as OK
    // would do.
    EXPECT_EQ(&chart.Series(0), first);
    EXPECT_TRUE(chart.Series(0).active);
}

TEST(ChartOptions, OkWritesThePagesIntoTheChartAndTheButtonsFollow)
{
    auto window = Fed();
    TChart& chart = window->Panel()->Chart();
    RunOptions(*window, kPageAll, [](TfrmGrafOptions& d) {
        // General: flat, 40 % depth, horizontal lines.
        Child<QCheckBox>(&d, "chkShow3D")->setChecked(false);
        Child<QSpinBox>(&d, "edt3DPcnt")->setValue(40);
        Child<QCheckBox>(&d, "chkHorizLine")->setChecked(true);
        // Axes: the vertical axis fixed from 0 to 50 in steps of 10.
        Child<QComboBox>(&d, "cboAxis")->setCurrentIndex(1);
        // Applies to the axis picked just before, so the choice in the combo box has to come
        // first. That the bottom axis is still automatic is checked after OK.
        Child<QCheckBox>(&d, "chkAxisAutoScale")->setChecked(false);
        const char* fields[3] = {"edtAxisMinimum", "edtAxisMaximum", "edtAxisStg"};
        const char* texts[3] = {"0", "50", "10"};
        for (int i = 0; i < 3; ++i) {
            auto* edit = Child<model::TRealEdit>(&d, fields[i]);
            edit->setText(QString::fromLatin1(texts[i]));
            // Setting the text from code moves no focus, so leaving the field is played by hand
            // for each of the three numbers.
            edit->LeaveField();
        }
        auto* axisText = Child<QLineEdit>(&d, "edtAxisText");
        axisText->setText(QStringLiteral("Euro"));
        // QLineEdit does not send editingFinished for setText, so the signal is given here as if
        // the user had left the field.
        emit axisText->editingFinished();
        // Title: two lines, shown, on the left.
        Child<QPlainTextEdit>(&d, "mmoTitle")->setPlainText(QStringLiteral("Planung\n2024"));
        Child<QCheckBox>(&d, "chkShowTitle")->setChecked(true);
        // The radio buttons are taken in the order findChildren returns them, and that position is
        // the alignment expected in the chart: button 0 gives title alignment 0, and button 3 of
        // the legend group gives 3.
        Child<QGroupBox>(&d, "rgoTitlePosi")->findChildren<QRadioButton*>()[0]->click();
        // Legend below.
        Child<QGroupBox>(&d, "rgoLegPosi")->findChildren<QRadioButton*>()[3]->click();
        // Rows: the second a line with points, hidden from the legend.
        auto* rows = Child<QListWidget>(&d, "lbxDataRows");
        // Chooses the row that the edits below go to. Row 1 is "Kosten" and comes back as
        // Series(1), while Series(0) has to remain a bar.
        rows->setCurrentRow(1);
        Child<QComboBox>(&d, "cboRowType")->setCurrentIndex(1);
        Child<QComboBox>(&d, "cboDataRows")->setCurrentIndex(1);
        Child<QCheckBox>(&d, "chkShowInLegend")->setChecked(false);
        Child<QSpinBox>(&d, "edtPointWidth")->setValue(8);
    });
    EXPECT_FALSE(chart.View3D());
    EXPECT_EQ(chart.Chart3DPercent(), 40);
    EXPECT_TRUE(chart.LeftAxis().gridVisible);
    // The window's tool buttons must show the state the dialog wrote, not the one they had before
    // it opened.
    EXPECT_FALSE(window->findChild<QToolButton*>(QStringLiteral("spb3D"))->isChecked());
    EXPECT_TRUE(window->findChild<QToolButton*>(QStringLiteral("spbHorzGrid"))->isChecked());
    EXPECT_FALSE(chart.LeftAxis().automatic);
    EXPECT_EQ(chart.LeftAxis().minimum, 0);
    EXPECT_EQ(chart.LeftAxis().maximum, 50);
    EXPECT_EQ(chart.LeftAxis().increment, 10);
    EXPECT_EQ(chart.LeftAxis().title, QStringLiteral("Euro"));
    EXPECT_TRUE(chart.BottomAxis().automatic);
    EXPECT_TRUE(chart.Title().visible);
    // The line break in the edit field separates the entries of the title's list.
    EXPECT_EQ(chart.Title().text, (QStringList{"Planung", "2024"}));
    EXPECT_EQ(chart.Title().alignment, 0);
    EXPECT_EQ(chart.Legend().alignment, 3);
    ASSERT_EQ(chart.SeriesCount(), 3);
    EXPECT_EQ(chart.Series(1).kind, TSeriesKind::Line);
    EXPECT_TRUE(chart.Series(1).pointer.visible);
    EXPECT_EQ(chart.Series(1).pointer.horizSize, 8);
    EXPECT_FALSE(chart.Series(1).showInLegend);
    EXPECT_EQ(chart.Series(0).kind, TSeriesKind::Bar);

    // The picture follows: the fixed axis, the title over the plot.
    window->Panel()->resize(500, 340);
    // Drawn once before the axis range and the rectangles are read, so that they belong to the new
    // size and settings.
    window->ChartImage();
    EXPECT_EQ(chart.AxisMaximum(), 50);
    EXPECT_LT(chart.TitleRect().bottom(), chart.PlotRect().top());
}

TEST(ChartOptions, RowsCanBeHiddenAndMoved)
{
    auto window = Fed();
    TChart& chart = window->Panel()->Chart();
    RunOptions(*window, kPageAll, [](TfrmGrafOptions& d) {
        auto* rows = Child<QListWidget>(&d, "lbxDataRows");
        rows->item(0)->setCheckState(Qt::Unchecked);
        // "Gewinn" goes from row 2 to row 1 and "Kosten" drops to row 2. The selection moves along
        // with the row, so pressing again would move the same one further.
        rows->setCurrentRow(2);
        Child<QToolButton>(&d, "spbRowUp")->click();
        EXPECT_EQ(rows->currentRow(), 1);
        EXPECT_EQ(rows->item(1)->text(), QStringLiteral("Gewinn"));
        // At the ends the buttons do nothing.
        rows->setCurrentRow(0);
        Child<QToolButton>(&d, "spbRowUp")->click();
        EXPECT_EQ(rows->item(0)->text(), QStringLiteral("Umsatz"));
        EXPECT_EQ(rows->item(0)->checkState(), Qt::Unchecked);
    });
    ASSERT_EQ(chart.SeriesCount(), 3);
    EXPECT_EQ(chart.Series(0).title, QStringLiteral("Umsatz"));
    // A hidden row is only made inactive: it keeps its place in the order and its values.
    EXPECT_FALSE(chart.Series(0).active);
    EXPECT_EQ(chart.Series(0).values, (std::vector<double>{10, 20, 30}));
    EXPECT_EQ(chart.Series(1).title, QStringLiteral("Gewinn"));
    EXPECT_EQ(chart.Series(2).title, QStringLiteral("Kosten"));

    // The legend follows the new order and leaves the hidden row greyed.
    window->Panel()->resize(500, 340);
    const QString svg = QString::fromUtf8(window->ChartSvg());
    // The position in the SVG text stands for the order in which the titles were drawn.
    EXPECT_LT(svg.indexOf(QStringLiteral("Gewinn")), svg.indexOf(QStringLiteral("Kosten")));
}

TEST(ChartOptions, ALegendPageAloneChangesNeitherAxesNorSeries)
{
    auto window = Fed();
    TChart& chart = window->Panel()->Chart();
    // Differs from the automatic scaling a chart starts with, so axis settings written back by
    // mistake could be noticed.
    chart.LeftAxis().automatic = false;
    const TChartSeries* first = &chart.Series(0);
    RunOptions(*window, kPageLegend, [](TfrmGrafOptions& d) {
        auto* main = Child<QTabWidget>(&d, "pcoMain");
        auto* pages = Child<QTabWidget>(&d, "pcoDiagramm");
        EXPECT_FALSE(main->isTabVisible(1));
        EXPECT_EQ(pages->tabText(pages->currentIndex()), QStringLiteral("Legende"));
        for (int i = 0; i < pages->count(); ++i)
            EXPECT_EQ(pages->isTabVisible(i), pages->tabText(i) == QStringLiteral("Legende")) << i;
        Child<QCheckBox>(&d, "chkShowLegend")->setChecked(false);
        // Set on a page the mask hides. Code can still reach the box, but OK must not carry its
        // value into the chart, which stays 3D.
        Child<QCheckBox>(&d, "chkShow3D")->setChecked(false);
    });
    EXPECT_FALSE(chart.Legend().visible);
    EXPECT_FALSE(window->findChild<QToolButton*>(QStringLiteral("spbLegend"))->isChecked());
    EXPECT_TRUE(chart.View3D());
    EXPECT_FALSE(chart.LeftAxis().automatic);
    EXPECT_EQ(&chart.Series(0), first);
}

TEST(ChartOptions, PagesOfAMaskShowInOrderAndTheLastBecomesCurrent)
{
    TfrmGrafOptions dialog;
    dialog.SetPages(kPageAxes | kPageGeneral);
    auto* pages = Child<QTabWidget>(&dialog, "pcoDiagramm");
    // "Achsen" is current although it is the first of the two visible tabs, so the last page meant
    // is not the last tab. The order of the flags in the call cannot matter, since they are joined
    // by a bitwise or.
    EXPECT_EQ(pages->tabText(pages->currentIndex()), QStringLiteral("Achsen"));
    QStringList visible;
    // The dialog is never shown here; isTabVisible tells which tabs are switched on, not what is
    // on the screen.
    for (int i = 0; i < pages->count(); ++i)
        if (pages->isTabVisible(i))
            visible << pages->tabText(i);
    EXPECT_EQ(visible, (QStringList{"Achsen", "Allgemein"}));
}

TEST(ChartPickers, TheColourPickerAnswersTheButtonReleasedOver)
{
    struct Case {
        bool transparent;
        int click; // -1: close without a choice
        int expected;
    };
    const Case cases[] = {{true, 20, 20}, {false, 13, 13}, {true, -1, -1}};
    for (const Case& c : cases) {
        QTimer::singleShot(0, [c] {
            QWidget* picker = QApplication::activePopupWidget();
            ASSERT_TRUE(picker);
            // Buttons 0 to 19 are the colours, and the transparent one, when asked for, is added
            // as number 20, making 21.
            EXPECT_EQ(picker->findChildren<QToolButton*>().size(), c.transparent ? 21 : 20);
            if (c.click < 0) {
                picker->close();
                return;
            }
            // The number in the button's name is also the answer expected from the picker.
            auto* button = picker->findChild<QToolButton*>(QStringLiteral("btnSelect%1").arg(c.click));
            if (c.click == 20) {
                EXPECT_EQ(button->toolTip(), QStringLiteral("Transparent"));
            }
            // Sends a press and a release, as the picker answers to the release over a button.
            QTest::mouseClick(button, Qt::LeftButton);
        });
        EXPECT_EQ(PickPaletteColor(nullptr, c.transparent, QPoint(10, 10)), c.expected);
    }
    EXPECT_EQ(PaletteColor(13), QColor(255, 0, 0));
    EXPECT_EQ(PaletteColor(16), QColor(0, 0, 255));

    QTimer::singleShot(0, [] { QApplication::activePopupWidget()->close(); });
    // Closed without a choice, the line style picker answers 5, where the colour picker answers
    // -1.
    EXPECT_EQ(TfrmShape::PickLineStyle(QPoint(0, 0)), 5);
    QTimer::singleShot(0, [] {
        QApplication::activePopupWidget()->findChild<QToolButton*>(QStringLiteral("btnSelect2"))->click();
    });
    EXPECT_EQ(TfrmShape::PickLineStyle(QPoint(0, 0)), 2);
}

TEST(ChartShapeDialog, ShowsAndAnswersFillFrameAndText)
{
    TfrmShape dialog;
    dialog.SetMode(2);
    dialog.SetBackColor(Qt::yellow);
    dialog.SetBackStyle(1);
    dialog.SetFrameColor(Qt::red);
    dialog.SetFrameLineStyle(2);
    dialog.SetFrameStyle(0);
    // The empty middle line must survive the way through the text field, so that three entries
    // come back and not two.
    dialog.SetText({QStringLiteral("Ziel"), QString(), QStringLiteral("erreicht")});
    EXPECT_TRUE(dialog.IsTransparent());
    EXPECT_FALSE(Child<QPushButton>(&dialog, "bbnBack")->isEnabled());
    // Frame style 0 leaves the line style set before it in force, so the answer is 2; choosing no
    // frame below turns it into 5.
    EXPECT_EQ(dialog.GetFrameStyle(), 2);
    EXPECT_EQ(dialog.GetText(), (QStringList{"Ziel", "", "erreicht"}));

    Child<QRadioButton>(&dialog, "rboUserBack")->click();
    EXPECT_FALSE(dialog.IsTransparent());
    EXPECT_TRUE(Child<QPushButton>(&dialog, "bbnBack")->isEnabled());
    Child<QRadioButton>(&dialog, "rboNoFrame")->click();
    EXPECT_EQ(dialog.GetFrameStyle(), 5);
    EXPECT_FALSE(Child<QPushButton>(&dialog, "bbnFrameLine")->isEnabled());

    // A colour from the palette under the button.
    QTimer::singleShot(0, [] {
        // Queued before the click on bbnBack, which does not return until the palette has closed.
        // Button 16 is the blue of PaletteColor(16), and it replaces the yellow set at the start.
        QApplication::activePopupWidget()->findChild<QToolButton*>(QStringLiteral("btnSelect16"))->click();
    });
    Child<QPushButton>(&dialog, "bbnBack")->click();
    EXPECT_EQ(dialog.BackColor(), QColor(0, 0, 255));

    // A line has no text page.
    TfrmShape line;
    line.SetMode(0);
    auto* pages = Child<QTabWidget>(&line, "pcoShape");
    EXPECT_FALSE(pages->isTabVisible(1));
}
