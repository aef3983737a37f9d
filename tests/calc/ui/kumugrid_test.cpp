#include "calc/ui/kumugrid.h"
#include "calc/ui/kumuform.h"

#include "calc/kumufeld.h"
#include "model/tree.h"
#include "platform/binarystream.h"
#include "platform/errors.h"

#include <QApplication>
#include <QMimeData>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyle>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace calc;

namespace {

// Columns "Jan" .. "Mär" under the group title "Q1"; rows:
//   1 Umsatz (sub-rows 2 Inland, 3 Ausland)   2 ... 3
//   4 Kosten (negative)
//   5 Summe (total)
std::unique_ptr<TKumuFeld> MakeTable()
{
    auto table = std::make_unique<TKumuFeld>();
    for (const char* name : {"Jan", "Feb", "Mär"})
        table->AddColumn(0, QString::fromUtf8(name), true);
    table->AddRow(0, QStringLiteral("Umsatz"));
    table->AddRow(1, QStringLiteral("Inland"));
    table->AddRow(1, QStringLiteral("Ausland"));
    table->AddRow(0, QStringLiteral("Kosten"));
    table->AddRow(0, QStringLiteral("Summe"));
    for (int c = 1; c <= 3; ++c) {
        table->SetValue(1, c, 1000 * c);
        table->SetValue(2, c, 600 * c);
        table->SetValue(3, c, 400 * c);
        table->SetValue(4, c, -750.5 * c);
        table->SetValue(5, c, 249.5 * c);
    }
    table->SetTotalRow(5, true);
    return table;
}

class KumuGridTest : public ::testing::Test {
protected:
    KumuGridTest()
    {
        form = std::make_unique<TKumuForm>();
        grid = form->Grid();
        grid->GiveFeld(MakeTable());
        grid->SetGroupTitles(true);
        grid->AddGroupTitle(1, 3, QStringLiteral("Q1"));
        grid->AutoSizeCells();
        form->ShowFitted();
    }

    // A point in the row title of a table row, left of (or in) the expand area.
    QPoint RowTitlePoint(int row, bool expandArea = false) const
    {
        const QRect rect = grid->CellRect(0, grid->GridRowOfTable(row));
        return expandArea ? QPoint(rect.right() - 5, rect.center().y()) : QPoint(rect.left() + 5, rect.center().y());
    }

    void Click(int row, Qt::KeyboardModifiers modifiers = {})
    {
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, modifiers, RowTitlePoint(row));
    }

    std::unique_ptr<TKumuForm> form;
    TKumuGrid* grid = nullptr;
};

} // namespace

TEST_F(KumuGridTest, ClicksMarkRows)
{
    Click(2);
    EXPECT_TRUE(grid->IsMarked(2));
    Click(4, Qt::ControlModifier);
    EXPECT_TRUE(grid->IsMarked(2));
    EXPECT_TRUE(grid->IsMarked(4));
    EXPECT_EQ(grid->MarkedCount(), 2);
    Click(4, Qt::ControlModifier); // toggles off
    EXPECT_FALSE(grid->IsMarked(4));
    Click(5); // without control: only this row
    EXPECT_FALSE(grid->IsMarked(2));
    EXPECT_TRUE(grid->IsMarked(5));
    Click(5); // a marked row clicked without control: every mark goes
    EXPECT_EQ(grid->MarkedCount(), 0);

    // Data cells, the corner and the group-title row change nothing.
    Click(1);
    for (QPoint p : {grid->CellRect(1, 3).center(), grid->CellRect(0, 1).center(), grid->CellRect(2, 0).center()})
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, p);
    EXPECT_TRUE(grid->IsMarked(1));
    EXPECT_EQ(grid->MarkedCount(), 1);
    // Nor does a click in the expand area of a row with sub-rows.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, RowTitlePoint(1, true));
    EXPECT_TRUE(grid->IsMarked(1));
}

TEST_F(KumuGridTest, DoubleClickOnExpandAreaCollapses)
{
    int column = -1;
    int row = -1;
    grid->SetOnDblClick([&](TKumuGrid*, int c, int r) {
        column = c;
        row = r;
    });
    const int rows = grid->RowCount();
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, RowTitlePoint(1, true));
    EXPECT_EQ(grid->RowCount(), rows - 2);
    EXPECT_FALSE(grid->Feld()->GetRowNode(1)->GetExpanded());
    EXPECT_EQ(grid->Feld()->GetText(2, 0), QStringLiteral("Kosten"));
    EXPECT_EQ(row, -1); // the expand area calls no handler

    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, RowTitlePoint(1, true));
    EXPECT_EQ(grid->RowCount(), rows);

    // Elsewhere on a row title the handler gets grid column and row.
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, RowTitlePoint(4));
    EXPECT_EQ(column, 0);
    EXPECT_EQ(row, grid->GridRowOfTable(4));
    row = -1;
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, grid->CellRect(2, 3).center());
    EXPECT_EQ(row, -1); // table cells: nothing
}

TEST_F(KumuGridTest, RightClickAsksForThePopup)
{
    QSignalSpy spy(grid, &TKumuGrid::popupRequested);
    QTest::mouseClick(grid->viewport(), Qt::RightButton, {}, grid->CellRect(1, 3).center());
    EXPECT_EQ(spy.count(), 1);
}

TEST_F(KumuGridTest, DropsAppendOrOpenANewTable)
{
    Click(1);
    Click(4, Qt::ControlModifier);
    const int rows = grid->RowCount();

    // The drag's mime data leads back to its grid only while it runs.
    QMimeData mime;
    mime.setData(QLatin1String(TKumuGrid::kDragMimeType), QByteArray::number(quintptr(grid)));
    EXPECT_EQ(TKumuGrid::SourceOf(&mime), nullptr);

    EXPECT_TRUE(grid->AcceptRowsFrom(*grid)); // onto itself: copies at the end
    EXPECT_EQ(grid->RowCount(), rows + 4);
    EXPECT_EQ(grid->Feld()->GetText(6, 0), QStringLiteral("Umsatz"));
    EXPECT_EQ(grid->Feld()->GetText(9, 0), QStringLiteral("Kosten"));

    TKumuGrid refusing;
    refusing.GiveFeld(MakeTable());
    refusing.SetAcceptDrop(false);
    EXPECT_FALSE(refusing.AcceptRowsFrom(*grid));

    // Onto the main window: the form's NewTable opens "Neue Tabelle".
    ASSERT_TRUE(grid->CanDropToNewTable());
    EXPECT_TRUE(grid->DropToNewTable());
    TKumuForm* opened = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* f = qobject_cast<TKumuForm*>(w); f && f != form.get())
            opened = f;
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(opened->Caption(), QStringLiteral("Neue Tabelle"));
    EXPECT_EQ(opened->Grid()->Feld()->GetVisibleCount(), 4);
    EXPECT_EQ(opened->Grid()->ColCount(), 4);
    delete opened;

    // With no row marked the main window refuses.
    grid->UnmarkAll();
    EXPECT_FALSE(grid->CanDropToNewTable());
    EXPECT_FALSE(grid->DropToNewTable());
}

TEST_F(KumuGridTest, AutoSizeAndTotals)
{
    // Common data-column width, the group-title row and the totals.
    EXPECT_EQ(grid->ColWidth(1), grid->ColWidth(3));
    EXPECT_GT(grid->ColWidth(0), QFontMetrics(grid->font()).horizontalAdvance(QStringLiteral("Ausland")) + 15);
    int width = 1;
    for (int c = 0; c < grid->ColCount(); ++c)
        width += grid->ColWidth(c) + 1;
    int height = 2;
    for (int r = 0; r < grid->RowCount(); ++r)
        height += grid->RowHeight(r) + 1;
    EXPECT_EQ(grid->TotalWidth(), width);
    EXPECT_EQ(grid->TotalHeight(), height);

    // A long group title widens the columns it spans.
    const int before = grid->ColWidth(1);
    grid->AddGroupTitle(1, 1, QString(40, QLatin1Char('W')));
    grid->AutoSizeCells();
    EXPECT_GT(grid->ColWidth(1), before);
    EXPECT_EQ(grid->ColWidth(1), grid->ColWidth(2));
}

TEST_F(KumuGridTest, FitSnapsToWholeRowsAndColumns)
{
    // Uniform sizes make the arithmetic visible: rows 20, columns 50 pixels.
    for (int r = 0; r < grid->RowCount(); ++r)
        grid->SetRowHeight(r, 20);
    for (int c = 0; c < grid->ColCount(); ++c)
        grid->SetColWidth(c, 50);
    grid->State().SetTotalSize(1 + 4 * 51, 2 + 7 * 21);
    const int bar = form->style()->pixelMetric(QStyle::PM_ScrollBarExtent);

    struct Case {
        QSize room;
        QSize expected;
    } cases[] = {
        // Both too small: 5 whole rows (1 + 5 × 21 - 20 = 86), one whole column
        // plus a line (2 + 2 × 51 - 50 = 54), room for both scroll bars.
        {{100, 100}, {54 + bar + 1, 86 + bar + 2}},
        // Only too low: the width is the total + 2 + the vertical bar + 1.
        {{400, 100}, {205 + 2 + bar + 1, 86 + 2}},
        // Only too narrow: height total + horizontal bar, width + 1 + 1.
        {{100, 400}, {54 + 1 + 1, 149 + bar + 2}},
        // Larger than the grid: shrinks to it.
        {{1000, 1000}, {205 + 2, 149 + 2}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(form->FittedClientSize(c.room), c.expected) << c.room.width() << "x" << c.room.height();

    // A window dragged larger than its grid snaps back to it.
    form->resize(900, 900);
    EXPECT_EQ(form->size(), QSize(207, 151));
    // One smaller than the grid shows whole rows with a scroll bar.
    form->resize(400, 100);
    EXPECT_EQ(form->size(), QSize(205 + 2 + bar + 1, 88));
    EXPECT_TRUE(grid->verticalScrollBar()->isVisible());
}

TEST_F(KumuGridTest, FormWrittenAndReadBack)
{
    Click(4);
    grid->State().SetNegativeColor(0x0000C0);
    form->SetCaption(QStringLiteral("Testtabelle"));
    QByteArray bytes;
    {
        platform::BinaryWriter w(bytes);
        form->SaveToStream(w);
    }
    TKumuForm back;
    {
        platform::BinaryReader r(bytes);
        back.CreateFromStream(r);
        EXPECT_TRUE(r.AtEnd());
    }
    TKumuGrid* g = back.Grid();
    EXPECT_EQ(g->MarkedCount(), 1);
    EXPECT_TRUE(g->IsMarked(4));
    EXPECT_EQ(g->State().NegativeColor(), 0x0000C0);
    EXPECT_EQ(g->GetGroupTitleCount(), 1);
    EXPECT_EQ(g->RowCount(), grid->RowCount());
    EXPECT_EQ(g->FixedRows(), 2);
    EXPECT_EQ(g->TotalWidth(), grid->TotalWidth());
    EXPECT_EQ(g->Feld()->GetText(5, 0), QStringLiteral("Summe"));
    EXPECT_EQ(back.Frame()->geometry().size(), form->Frame()->geometry().size());

    // A damaged file leaves the window as it was.
    TKumuForm damaged;
    damaged.Grid()->GiveFeld(MakeTable());
    platform::BinaryReader r(bytes.left(bytes.size() - 10));
    EXPECT_THROW(damaged.CreateFromStream(r), platform::EInOutError);
    EXPECT_EQ(damaged.Grid()->GetGroupTitleCount(), 0);
    EXPECT_EQ(damaged.Grid()->Feld()->GetVisibleCount(), 5);
}

TEST_F(KumuGridTest, ClipboardPutsGroupTitlesFirst)
{
    const QString text = grid->CopyToClipboard(false);
    EXPECT_TRUE(text.startsWith(QStringLiteral("\tQ1\tQ1\tQ1\r\n"))) << text.toStdString();
}

// A cell stored turned is drawn upwards: its text stands taller than wide,
// from the bottom of the cell.
TEST_F(KumuGridTest, TurnedCellsReadUpwards)
{
    const int gridRow = grid->GridRowOfTable(1);
    grid->Feld()->GetCell(1, 1)->SetOrientation(0);
    grid->SetRowHeight(gridRow, 100);
    form->resize(800, 600);
    const QRect cell = grid->CellRect(1, gridRow);
    const QImage image = grid->viewport()->grab().toImage();
    ASSERT_TRUE(image.rect().contains(cell)) << cell.bottom() << " " << image.height();
    QRect ink;
    for (int y = cell.top() + 2; y < cell.bottom() - 1; ++y)
        for (int x = cell.left() + 2; x < cell.right() - 1; ++x)
            if (qGray(image.pixel(x, y)) < 128)
                ink |= QRect(x, y, 1, 1);
    ASSERT_FALSE(ink.isEmpty());
    EXPECT_GT(ink.height(), 2 * ink.width()) << ink.width() << "x" << ink.height();
    EXPECT_GT(ink.bottom(), cell.center().y());
}
