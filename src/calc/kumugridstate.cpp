/*
 * Keeps what a grid needs to show a result table: the table, the number of marked rows, the group
 * titles over the columns, and the grid's row and column counts. The table shown (m_feld) may
 * belong to someone else or to the grid (m_owned); SetFeld only points at it, while GiveFeld and
 * CreateFromStream make it the grid's own. Attach derives the counts from the table's visible rows
 * and columns, so it has to run again after rows are added, deleted, expanded or collapsed
 * elsewhere. The free functions copy marked rows between tables, BuildPrintCells turns the table
 * into print cells, and SaveToStream and CreateFromStream share one field order.
 */
#include "calc/kumugridstate.h"

#include "calc/kumufeld.h"
#include "model/tree.h"
#include "platform/binarystream.h"
#include "platform/codepage.h"
#include "platform/delimitedtext.h"
#include "platform/errors.h"

#include <algorithm>
#include <cmath>

namespace calc {

using model::TNode;

namespace {

// Answers nullptr for a missing node and also for a node whose data is no row object, so callers
// test the result instead of the node.
TRowObject* RowOf(const TNode* node)
{
    return node ? dynamic_cast<TRowObject*>(node->GetData()) : nullptr;
}

QString BadFileText()
{
    return QStringLiteral("Das Tabellenfenster in der Datei ist unvollständig oder beschädigt.");
}

// Appends a copy of node (name, cells, flags without mark and total) under
// parent (0: top level) and copies its visible sub-rows below the copy.
void CopyRow(const TNode* node, int parent, TKumuFeld& target)
{
    const TRowObject* source = RowOf(node);
    if (!source)
        return;
    TNode* copy = target.AddRow(parent, source->GetName());
    TRowObject* row = RowOf(copy);
    if (!row)
        return;
    // The two tables may differ in width. With 5 cells in the source and 3 in the target, only the
    // first 3 are copied; extra target cells stay as AddRow made them.
    const int cells = std::min(row->CellCount(), source->CellCount());
    for (int c = 1; c <= cells; ++c)
        row->Cell(c)->CopyContents(*source->Cell(c));
    row->SetFlags(source->GetFlags() & ~(TRowObject::FlagMarked | TRowObject::FlagTotal));
    // A collapsed row is copied without its hidden sub-rows, by the same test that RowsBelow uses,
    // so the count CopyMarkedRows returns fits what is copied.
    if (!node->GetExpanded() || !node->HasChildren())
        return;
    // The children are read before anything is added under the copy, which
    // may sit in the same tree.
    std::vector<const TNode*> children;
    for (int i = 0; i < node->ChildCount(); ++i)
        children.push_back(node->GetChild(i));
    const int id = copy->GetNumber();
    for (const TNode* child : children)
        CopyRow(child, id, target);
    copy->SetExpanded(true);
}

// The marked visible rows whose ancestors are not marked themselves: a marked
// sub-row of a marked row comes along with it.
std::vector<const TNode*> MarkedTops(const TKumuFeld& source)
{
    std::vector<const TNode*> tops;
    // The row numbers cover visible rows only, so a marked row below a collapsed parent is not
    // found here. The first number without a node ends the walk.
    for (int r = 1;; ++r) {
        const TNode* node = source.GetRowNode(r);
        if (!node)
            break;
        const TRowObject* row = RowOf(node);
        if (!row || !row->HasFlag(TRowObject::FlagMarked))
            continue;
        bool underMarked = false;
        // The whole chain of ancestors is searched, not just the parent. If A is marked, its child
        // B is not, and B's child C is, only A is listed, because copying A already brings C
        // along; listing C too would copy it twice.
        for (const TNode* p = node->GetParent(); p && !underMarked; p = p->GetParent()) {
            const TRowObject* up = RowOf(p);
            underMarked = up && up->HasFlag(TRowObject::FlagMarked);
        }
        if (!underMarked)
            tops.push_back(node);
    }
    return tops;
}

// Counts the node itself and its visible descendants: an expanded row with three childless
// sub-rows gives 4, a collapsed one gives 1.
int RowsBelow(const TNode* node)
{
    int n = 1;
    if (node->GetExpanded())
        for (int i = 0; i < node->ChildCount(); ++i)
            n += RowsBelow(node->GetChild(i));
    return n;
}

} // namespace

// The marked rows are collected before the first one is copied, so rows added to target cannot
// enter the walk. Each copied group starts at the top level of target, whatever its depth in
// source.
int CopyMarkedRows(const TKumuFeld& source, TKumuFeld& target)
{
    const std::vector<const TNode*> tops = MarkedTops(source);
    int count = 0;
    for (const TNode* node : tops)
        count += RowsBelow(node);
    for (const TNode* node : tops)
        CopyRow(node, 0, target);
    return count;
}

// Answers nullptr when no visible row is marked, before the cost of cloning the table.
std::unique_ptr<TKumuFeld> NewTableFromMarked(const TKumuFeld& source)
{
    if (MarkedTops(source).empty())
        return nullptr;
    // The copy brings the column tree and count; its rows go again.
    std::unique_ptr<TKumuFeld> table = source.CloneTable();
    while (TNode* first = table->GetFirst())
        table->DeleteNode(first);
    table->RowsChanged();
    CopyMarkedRows(source, *table);
    return table;
}

// ---------------------------------------------------------------------------

TKumuGridState::TKumuGridState() = default;
TKumuGridState::~TKumuGridState() = default;

// Does not take ownership. The marks are recounted, over visible rows only, when the table is a
// different one; passing the same table again just brings the grid's counts up to date.
void TKumuGridState::SetFeld(TKumuFeld* table)
{
    if (table != m_feld) {
        m_feld = table;
        m_markedCount = 0;
        if (m_feld)
            for (int r = 1; m_feld->GetRowNode(r); ++r)
                if (m_feld->IsMarked(r))
                    ++m_markedCount;
    }
    Attach();
}

// Hands the owned table to the caller. The grid stops showing it first, so that m_feld does not
// outlive the grid's ownership; a table that belongs to someone else stays on show.
std::unique_ptr<TKumuFeld> TKumuGridState::TakeFeld()
{
    if (m_owned && m_owned.get() == m_feld)
        SetFeld(nullptr);
    return std::move(m_owned);
}

// The former owned table is held in previous until it is returned, so m_feld still points at a
// live table when SetFeld compares the two. Passing nullptr leaves the grid without a table.
std::unique_ptr<TKumuFeld> TKumuGridState::GiveFeld(std::unique_ptr<TKumuFeld> table)
{
    std::unique_ptr<TKumuFeld> previous = std::move(m_owned);
    m_owned = std::move(table);
    SetFeld(m_owned.get());
    return previous;
}

// Adds the row-name column and the title row to the visible counts, and one more row for group
// titles. A table with 5 visible columns and 10 visible rows gives 6 columns and 11 rows, or 12
// rows with 2 of them fixed when group titles are on. Without a table only the fixed part remains.
void TKumuGridState::Attach()
{
    const int groupRow = HasGroupTitles() ? 1 : 0;
    m_colCount = (m_feld ? m_feld->GetColTree()->GetVisibleCount() : 0) + 1;
    m_rowCount = (m_feld ? m_feld->GetVisibleCount() : 0) + 1 + groupRow;
    m_fixedCols = 1;
    m_fixedRows = 1 + groupRow;
}

// Switching off also discards the titles, so switching on again does not bring them back. Attach
// follows because the group row counts among the fixed rows.
void TKumuGridState::SetGroupTitles(bool on)
{
    if (on == HasGroupTitles())
        return;
    if (on) {
        m_flags |= FlagGroupTitles;
    } else {
        m_flags &= std::uint8_t(~FlagGroupTitles);
        m_groupTitles.clear();
    }
    Attach();
}

void TKumuGridState::SetAcceptDrop(bool on)
{
    m_flags = on ? (m_flags | FlagAcceptDrop) : (m_flags & std::uint8_t(~FlagAcceptDrop));
}

// Ignored while group titles are off, so SetGroupTitles(true) has to come first.
void TKumuGridState::AddGroupTitle(int first, int last, const QString& text)
{
    if (HasGroupTitles())
        m_groupTitles.push_back({first, last, text});
}

// Takes over the titles only; whether they are shown still depends on this grid's own flag.
void TKumuGridState::CopyGroupTitles(const TKumuGridState& other)
{
    if (&other != this)
        m_groupTitles = other.m_groupTitles;
}

// The pointer leads into the title list and is valid only until that list changes.
const TTitleObject* TKumuGridState::GetGroupTitle(int n) const
{
    return n >= 0 && n < GetGroupTitleCount() ? &m_groupTitles[size_t(n)] : nullptr;
}

QString TKumuGridState::GroupTitleLine() const
{
    if (!HasGroupTitles())
        return QString();
    const QString tab = QStringLiteral("\t");
    QString line;
    // A title is repeated for each column it spans, and every cell has its tab in front, which
    // leaves the row-name column empty. "A" over columns 1 to 2 and "B" over 3 give tab A tab A
    // tab B.
    for (const TTitleObject& title : m_groupTitles) {
        const QString cell = platform::DelimitedTextCell(title.Text, tab);
        // The second condition ends a title after 65535 cells.
        for (std::int32_t c = title.First; c <= title.Last && c - title.First < 0xFFFF; ++c)
            line += tab + cell;
    }
    return line + QStringLiteral("\r\n");
}

bool TKumuGridState::IsMarked(int row) const
{
    return m_feld && m_feld->IsMarked(row);
}

// Answers true only when the mark really changed. Missing rows and repeated calls return early, as
// they would otherwise shift m_markedCount away from the marks it counts.
bool TKumuGridState::SetMarked(int row, bool flag)
{
    if (!m_feld || !m_feld->GetRowObject(row) || m_feld->IsMarked(row) == flag)
        return false;
    m_feld->SetMarked(row, flag);
    m_markedCount += flag ? 1 : -1;
    return true;
}

void TKumuGridState::UnmarkAll()
{
    // Hidden rows may carry marks too (marked, then collapsed); they all go.
    if (m_feld)
        m_feld->UnmarkAll();
    m_markedCount = 0;
}

bool TKumuGridState::DeleteMarkedRows()
{
    if (!m_feld || m_markedCount <= 0)
        return false;
    // Goes through node ids, not visible row numbers, so marked rows below collapsed parents are
    // deleted as well.
    for (int id = m_feld->GetCount(); id >= 1; --id) {
        const TRowObject* row = RowOf(m_feld->FindNode(id));
        if (row && row->HasFlag(TRowObject::FlagMarked))
            m_feld->DeleteRow(id);
    }
    m_markedCount = 0;
    Attach();
    return true;
}

void TKumuGridState::SetTotalSize(std::int32_t width, std::int32_t height)
{
    m_totalWidth = width;
    m_totalHeight = height;
}

// ---------------------------------------------------------------------------
// Printing

std::vector<TPrintRow> TKumuGridState::BuildPrintCells(int first, int last, const TTableColors& colors,
                                                       int decimals) const
{
    const std::int32_t colorFixed = colors.fixed;
    const std::int32_t colorResult = colors.result;
    const std::int32_t colorNeg = colors.negative;
    std::vector<TPrintRow> rows;
    if (!m_feld)
        return rows;
    const int lastColumn = m_feld->GetColTree()->GetVisibleCount();
    // A range that is reversed or reaches outside the visible columns means all columns: 0 to 0
    // prints the whole width.
    if (first > last || first < 1 || last > lastColumn) {
        first = 1;
        last = lastColumn;
    }
    auto titleCell = [&](const QString& text, int span) {
        TCellRecord cell;
        cell.CellKind = TCellRecord::ColumnTitle;
        cell.Background = colorFixed;
        cell.ColSpan = std::uint8_t(std::clamp(span, 1, 255));
        cell.Bold = 1;
        cell.Text = text;
        return cell;
    };

    if (HasGroupTitles()) {
        TPrintRow row;
        TCellRecord lead = titleCell(QString(), 1);
        lead.Bold = 0;
        lead.Borders[3] = 0;
        row.push_back(lead);
        // Titles are cut to the printed columns; columns under no title get
        // an empty title cell so that the ones after them stay in place.
        int next = first;
        for (const TTitleObject& title : m_groupTitles) {
            // Starting no earlier than next keeps titles from overlapping. For printed columns 1
            // to 5 and one title over 2 to 3, the row gets an empty cell of span 1, the title with
            // span 2, and after the loop an empty cell of span 2 for columns 4 and 5.
            const int from = std::max<int>(title.First, next);
            const int to = std::min<int>(title.Last, last);
            if (from > to)
                continue;
            if (from > next)
                row.push_back(titleCell(QString(), from - next));
            row.push_back(titleCell(title.Text, to - from + 1));
            next = to + 1;
        }
        if (next <= last)
            row.push_back(titleCell(QString(), last - next + 1));
        rows.push_back(std::move(row));
    }

    TPrintRow header;
    TCellRecord corner = titleCell(QString(), 1);
    corner.Bold = 0;
    if (HasGroupTitles())
        corner.Borders[2] = 0;
    header.push_back(corner);
    for (int c = first; c <= last; ++c)
        header.push_back(titleCell(m_feld->GetText(0, c), 1));
    rows.push_back(std::move(header));

    // One marked visible row is enough to limit the print to marked rows; with none, all visible
    // rows are printed. Unlike in CopyMarkedRows, unmarked sub-rows of a marked row are left out.
    bool anyMarked = false;
    for (int r = 1; m_feld->GetRowNode(r) && !anyMarked; ++r)
        anyMarked = m_feld->IsMarked(r);

    for (int r = 1;; ++r) {
        const TNode* node = m_feld->GetRowNode(r);
        if (!node)
            break;
        const TRowObject* object = RowOf(node);
        if (!object || (anyMarked && !object->HasFlag(TRowObject::FlagMarked)))
            continue;
        const bool total = object->HasFlag(TRowObject::FlagTotal);
        TPrintRow row;
        TCellRecord title;
        title.CellKind = TCellRecord::RowTitle;
        title.Background = colorFixed;
        title.Bold = (total || node->HasChildren()) ? 1 : 0;
        title.Text = QString(4 * node->GetLevel(), QLatin1Char(' ')) + object->GetName();
        row.push_back(title);
        for (int c = first; c <= last; ++c) {
            TCellRecord cell;
            cell.CellKind = TCellRecord::Value;
            cell.Text = m_feld->GetText(r, c, decimals);
            cell.Background = total ? colorResult : 0xFFFFFF;
            cell.TotalRow = total ? 1 : 0;
            const TKumuInhalt* content = m_feld->GetCell(r, c);
            // Text cells are tested first, since their value reads as 0 and says nothing about a
            // sign.
            if (content && content->IsText()) {
                cell.TextColor = 0;
            } else if (IsShownNegative(m_feld->GetValue(r, c), decimals)) {
                cell.TextColor = colorNeg;
                cell.Negative = 1;
            } else {
                cell.TextColor = m_posColor;
            }
            row.push_back(std::move(cell));
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

bool IsShownNegative(Extended value, int decimals)
{
    // As shown: a value that rounds to 0 at the shown decimals is no negative
    // number.
    const long double scale = std::pow(10.0L, std::clamp(decimals, 0, 15));
    return std::round(value * scale) < 0;
}

// ---------------------------------------------------------------------------
// File form

void TKumuGridState::SaveToStream(platform::BinaryWriter& file) const
{
    // CreateFromStream reads these fields in exactly this order and width, so any change here has
    // to be made there too.
    file.WriteU8(m_flags);
    file.WriteI32(m_markedCount);
    file.WriteI32(m_totalHeight);
    file.WriteI32(m_totalWidth);
    file.WriteI32(m_negColor);
    file.WriteI32(m_posColor);
    file.WriteU8(m_reserved);
    file.WriteI32(std::int32_t(m_groupTitles.size()));
    for (const TTitleObject& title : m_groupTitles) {
        file.WriteI32(title.First);
        file.WriteI32(title.Last);
        const QByteArray bytes = platform::ToCp1252(title.Text);
        // The length is that of the encoded bytes, which is what the reader asks for, not the
        // length of the QString.
        file.WriteI32(std::int32_t(bytes.size()));
        file.WriteBytes(bytes);
    }
    file.WriteI32(m_colCount);
    file.WriteI32(m_rowCount);
    file.WriteI32(m_fixedCols);
    file.WriteI32(m_fixedRows);
    if (m_feld) {
        m_feld->SaveToFile(file);
    } else {
        // A grid without a table writes an empty one, which reads back as such.
        TKumuFeld().SaveToFile(file);
    }
}

// Reads everything into locals and assigns the members only after the last check, so a short or
// damaged stream raises EInOutError and leaves the grid as it was.
void TKumuGridState::CreateFromStream(platform::BinaryReader& file)
{
    auto need = [&](qint64 bytes) {
        if (file.Remaining() < bytes)
            throw platform::EInOutError(BadFileText());
    };
    // The fixed head: the flags, five 32-bit values, one reserved byte and the title count, 26
    // bytes in all.
    need(1 + 5 * 4 + 1 + 4);
    const std::uint8_t flags = file.ReadU8();
    const std::int32_t marked = file.ReadI32();
    const std::int32_t height = file.ReadI32();
    const std::int32_t width = file.ReadI32();
    const std::int32_t negColor = file.ReadI32();
    const std::int32_t posColor = file.ReadI32();
    const std::uint8_t reserved = file.ReadU8();
    const std::int32_t count = file.ReadI32();
    // Each title takes at least 12 bytes.
    if (count < 0 || count > kMaxGroupTitles || qint64(count) * 12 > file.Remaining())
        throw platform::EInOutError(BadFileText());
    std::vector<TTitleObject> titles;
    titles.reserve(size_t(count));
    for (std::int32_t i = 0; i < count; ++i) {
        need(12);
        TTitleObject title;
        title.First = file.ReadI32();
        title.Last = file.ReadI32();
        const std::int32_t length = file.ReadI32();
        // A length of 0 or less leaves the text empty and reads no bytes.
        if (length > 0) {
            if (length > kMaxTitleLength)
                throw platform::EInOutError(BadFileText());
            need(length);
            title.Text = platform::FromCp1252(file.ReadBytes(length));
        }
        titles.push_back(std::move(title));
    }
    need(16);
    const std::int32_t colCount = file.ReadI32();
    const std::int32_t rowCount = file.ReadI32();
    const std::int32_t fixedCols = file.ReadI32();
    const std::int32_t fixedRows = file.ReadI32();
    if (colCount < 0 || rowCount < 0 || fixedCols < 0 || fixedRows < 0 || colCount > 0x10000 + 1
        || rowCount > 0x10000 + 2 || fixedCols > colCount || fixedRows > rowCount)
        throw platform::EInOutError(BadFileText());
    std::unique_ptr<TKumuFeld> table;
    // An error from the table's reader is raised again with this window's message, so the user
    // sees the same text wherever the stream breaks off.
    try {
        table = TKumuFeld::CreateFromFile(file);
    } catch (const platform::EInOutError&) {
        throw platform::EInOutError(BadFileText());
    }
    if (marked < 0)
        throw platform::EInOutError(BadFileText());

    m_flags = flags;
    m_markedCount = marked;
    m_totalHeight = height;
    m_totalWidth = width;
    m_negColor = negColor;
    m_posColor = posColor;
    m_reserved = reserved;
    m_groupTitles = std::move(titles);
    // This destroys the table owned before, so m_feld is set to the new one right after it and
    // before Attach uses it.
    m_owned = std::move(table);
    m_feld = m_owned.get();
    // The counts follow the table read; those of the file held for the grid
    // as it was and agree with them for any file the program wrote.
    Attach();
}

} // namespace calc
