/*
 * Holds a table of results as a tree of rows, whose row objects carry their cells by value, beside
 * a second tree of column titles, and edits, reshapes, stores and formats it. Access by number
 * goes through a cached list of visible rows to a row object and then to a cell, checked against
 * the column counts on the way. Cells keep raw values; the row's factor is multiplied in when a
 * number is read. The file readers expect the fields in exactly the order in which the matching
 * SaveToFile writes them.
 */
#include "calc/kumufeld.h"

#include "model/reallist.h"
#include "platform/binarystream.h"
#include "platform/codepage.h"
#include "platform/errors.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <limits>
#include <typeinfo>
#include <utility>

namespace calc {

using model::TNode;
using platform::BinaryReader;
using platform::BinaryWriter;

namespace {

constexpr int kTextMax = 255;
constexpr int kTextBlock = 256;
constexpr int kColumnMax = 65535;
// The smallest cell in a file: orientation, kind and flag.
constexpr qint64 kMinCellBytes = 3;

// Every table constructed takes the next number; never reset while the
// program runs.
std::int32_t g_serialCounter = 0;

std::int32_t NextSerial()
{
    // Counting unsigned lets the number wrap past the largest int32 instead of overflowing a
    // signed value, which would be undefined.
    g_serialCounter = std::int32_t(std::uint32_t(g_serialCounter) + 1u);
    return g_serialCounter;
}

std::uint16_t ClampColumns(int columns)
{
    return std::uint16_t(std::clamp(columns, 0, kColumnMax));
}

// Every node of a tree but the root, in pre-order.
std::vector<TNode*> PreOrder(const model::TTree& tree)
{
    std::vector<TNode*> out;
    std::vector<TNode*> stack{tree.GetRoot()};
    while (!stack.empty()) {
        TNode* node = stack.back();
        stack.pop_back();
        if (node != tree.GetRoot())
            out.push_back(node);
        // Children go on the stack last to first so that the first one is popped next: a root with
        // A (child A1) and B gives A, A1, B.
        for (int i = node->ChildCount() - 1; i >= 0; --i)
            stack.push_back(node->GetChild(i));
    }
    return out;
}

TRowObject* RowOf(const TNode* node)
{
    model::TNodeObject* data = node ? node->GetData() : nullptr;
    if (!data)
        return nullptr;
    // Every cell read and booked comes here: a row is asked for its exact
    // type first, which costs a compare where the cast walks the hierarchy.
    if (typeid(*data) == typeid(TRowObject))
        return static_cast<TRowObject*>(data);
    return dynamic_cast<TRowObject*>(data);
}

// Whether no node follows this childless one in pre-order: it and each of
// its ancestors is the last child of its parent.
bool EndsRowOrder(const TNode* node)
{
    if (!node || node->HasChildren())
        return false;
    // Climbing stops at the root, which has no parent. In a tree A (A1, A2), B the node A2 fails
    // because A is followed by B, while B passes.
    for (; node->GetParent(); node = node->GetParent())
        if (node->GetParent()->GetLastChild() != node)
            return false;
    return true;
}

} // namespace

void RaiseSerialCounter(std::int32_t serial)
{
    // The counter only moves up: with the counter at 5, a serial of 9 makes the next table 10, and
    // a serial of 3 changes nothing.
    if (serial > g_serialCounter)
        g_serialCounter = serial;
}

// ---------------------------------------------------------------- TKumuInhalt

TKumuInhalt::TKumuInhalt(const QString& text)
{
    SetText(text);
}

static_assert(std::numeric_limits<Extended>::digits == 64 && sizeof(Extended) >= sizeof(platform::ExtendedBytes),
              "the value keeps the ten bytes of the x87 extended form");
static_assert(sizeof(TKumuInhalt) <= 32);

TKumuInhalt::TKumuInhalt(BinaryReader& file)
{
    // SaveToFile writes these three bytes in the same order and picks the payload by the same
    // kind, so a change on one side needs the same change on the other.
    m_orientation = file.ReadU8();
    m_kind = file.ReadU8();
    m_cellFlag = file.ReadU8();
    if (m_kind == KindNumber)
        Store(file.ReadExtended());
    else if (m_kind == KindText)
        SetStoredText(file.ReadShortString(kTextBlock));
    // Other kinds carry nothing more; they stay as stored.
}

TKumuInhalt::TKumuInhalt(const TKumuInhalt& other)
    : model::TNodeObject(other), m_text(other.m_text ? std::make_unique<QString>(*other.m_text) : nullptr),
      m_value(other.m_value), m_orientation(other.m_orientation), m_cellFlag(other.m_cellFlag), m_kind(other.m_kind)
{
}

TKumuInhalt& TKumuInhalt::operator=(const TKumuInhalt& other)
{
    if (this != &other) {
        m_text = other.m_text ? std::make_unique<QString>(*other.m_text) : nullptr;
        m_value = other.m_value;
        m_orientation = other.m_orientation;
        m_cellFlag = other.m_cellFlag;
        m_kind = other.m_kind;
    }
    return *this;
}

void TKumuInhalt::SetStoredText(const QString& text)
{
    // An empty text is kept as no string at all. IsEmpty relies on this: it tests the pointer, not
    // the length.
    if (text.isEmpty())
        m_text.reset();
    else if (m_text)
        *m_text = text;
    else
        m_text = std::make_unique<QString>(text);
}

std::unique_ptr<model::TNodeObject> TKumuInhalt::Clone() const
{
    auto copy = std::make_unique<TKumuInhalt>();
    copy->CopyContents(*this);
    return copy;
}

void TKumuInhalt::SaveToFile(BinaryWriter& file) const
{
    file.WriteU8(m_orientation);
    file.WriteU8(m_kind);
    file.WriteU8(m_cellFlag);
    if (m_kind == KindNumber)
        file.WriteExtended(StoredValue());
    else if (m_kind == KindText)
        file.WriteShortString(m_text ? *m_text : QString(), kTextBlock);
}

void TKumuInhalt::SetValue(Extended value)
{
    m_kind = KindNumber;
    Store(value);
    m_text.reset();
}

void TKumuInhalt::SetText(const QString& text)
{
    m_kind = KindText;
    m_value = {};
    SetStoredText(text.left(kTextMax));
}

void TKumuInhalt::Clear()
{
    m_kind = KindNumber;
    m_cellFlag = 0;
    m_value = {};
    m_text.reset();
}

void TKumuInhalt::CopyContents(const TKumuInhalt& other)
{
    // Orientation and cell flag are left out, so the target keeps its own; Clone and Transpose
    // fill new cells this way.
    m_kind = other.m_kind;
    m_value = other.m_value;
    SetStoredText(other.m_text ? *other.m_text : QString());
}

bool TKumuInhalt::IsEmpty() const
{
    if (m_kind == KindNumber)
        return StoredValue() == 0; // -0 compares equal to 0
    if (m_kind == KindText)
        return !m_text;
    return true; // a foreign kind holds nothing
}

// ---------------------------------------------------------------- TRowObject

TRowObject::TRowObject(int columns, Extended factor, const QString& name)
    : m_columnCount(ClampColumns(columns)), m_factor(factor), m_name(name), m_cells(m_columnCount)
{
}

TRowObject::TRowObject(BinaryReader& file)
{
    m_columnCount = file.ReadU16();
    m_factor = file.ReadExtended();
    m_flags = file.ReadU8();
    // Both lengths are checked against the bytes left before anything is allocated, so a damaged
    // count raises a read error instead of reserving a huge buffer. Zero or negative counts read
    // as no name and no cells.
    const std::int32_t nameLength = file.ReadI32();
    if (nameLength > file.Remaining())
        throw platform::EInOutError(platform::ReadErrorText());
    if (nameLength > 0)
        m_name = platform::FromCp1252(file.ReadBytes(nameLength));
    const std::int32_t cellCount = file.ReadI32();
    // Dividing what is left avoids an overflowing product: with 30 bytes left at most 10 cells can
    // follow, and a count of 11 is refused.
    if (cellCount > file.Remaining() / kMinCellBytes)
        throw platform::EInOutError(platform::ReadErrorText());
    if (cellCount > 0) {
        m_cells.reserve(std::size_t(cellCount));
        for (std::int32_t i = 0; i < cellCount; ++i)
            m_cells.emplace_back(file);
    }
}

std::unique_ptr<model::TNodeObject> TRowObject::Clone() const
{
    auto copy = std::make_unique<TRowObject>();
    copy->m_columnCount = m_columnCount;
    copy->m_name = m_name;
    copy->m_flags = m_flags;
    copy->m_cells.resize(m_cells.size());
    for (std::size_t i = 0; i < m_cells.size(); ++i)
        copy->m_cells[i].CopyContents(m_cells[i]);
    return copy;
}

void TRowObject::SaveToFile(BinaryWriter& file) const
{
    file.WriteU16(m_columnCount);
    file.WriteExtended(m_factor);
    file.WriteU8(m_flags);
    // The file stores the length in bytes, so the name is converted first and the converted size
    // is written, not the QString length.
    const QByteArray name = platform::ToCp1252(m_name);
    file.WriteI32(std::int32_t(name.size()));
    file.WriteBytes(name);
    file.WriteI32(std::int32_t(m_cells.size()));
    for (const TKumuInhalt& cell : m_cells)
        cell.SaveToFile(file);
}

TKumuInhalt* TRowObject::Cell(int column)
{
    if (column < 1 || column > CellCount())
        return nullptr;
    return &m_cells[std::size_t(column - 1)];
}

const TKumuInhalt* TRowObject::Cell(int column) const
{
    return const_cast<TRowObject*>(this)->Cell(column);
}

TKumuInhalt* TRowObject::AddressedCell(int column)
{
    // A row may hold more cells than its column count, since the file stores the two separately;
    // cells past the count are out of reach here but still seen by Cell, TestEmpty and SaveToFile.
    if (column > m_columnCount)
        return nullptr;
    return Cell(column);
}

const TKumuInhalt* TRowObject::AddressedCell(int column) const
{
    return const_cast<TRowObject*>(this)->AddressedCell(column);
}

bool TRowObject::TestEmpty()
{
    // A row without cells counts as empty, because all_of is true for an empty range. The cell
    // setters do not touch FlagEmpty, so the flag is refreshed by calling this again after a
    // change.
    const bool empty = std::all_of(m_cells.begin(), m_cells.end(),
                                   [](const TKumuInhalt& c) { return c.IsEmpty(); });
    SetFlag(FlagEmpty, empty);
    return empty;
}

// ---------------------------------------------------------------- TKumuFeld

TKumuFeld::TKumuFeld() : m_colTree(std::make_unique<TColTree>()), m_serial(NextSerial()) {}

TKumuFeld::~TKumuFeld() = default;

std::unique_ptr<TKumuFeld> TKumuFeld::CreateSize(int columns, int rows)
{
    auto table = std::make_unique<TKumuFeld>();
    // Titles come first and without extending rows, as the rows are then made with the full width.
    // The row count is set at the end because these rows bypass AddRow.
    const std::uint16_t cols = ClampColumns(columns);
    for (int i = 0; i < cols; ++i)
        table->AddColumn(0, QString(), false);
    for (int i = 0; i < rows; ++i)
        table->AddNode(nullptr, QString(), true, new TRowObject(cols, 1.0L, QString()));
    table->m_rowCount = std::uint16_t(std::min(std::max(rows, 0), 0xFFFF));
    return table;
}

std::unique_ptr<TKumuFeld> TKumuFeld::CreateFromFile(BinaryReader& file)
{
    auto table = std::make_unique<TKumuFeld>();
    table->ReadFromFile(file);
    return table;
}

void TKumuFeld::ReadFromFile(BinaryReader& file)
{
    // Everything goes into a fresh table (which also takes the next serial
    // number, as a table read from a file does) and only a complete read
    // replaces this table's contents.
    TKumuFeld fresh;
    // SaveToFile fixes this order: row tree, column count, factor, serial, row count, column tree.
    // The stored serial replaces the number that fresh took when it was constructed.
    fresh.TTree::ReadFromFile(file);
    fresh.m_columnCount = file.ReadU16();
    fresh.m_factor = file.ReadExtended();
    fresh.m_serial = file.ReadI32();
    fresh.m_rowCount = file.ReadU16();
    auto columns = std::make_unique<TColTree>();
    columns->ReadFromFile(file);
    fresh.m_colTree = std::move(columns);
    TakeOver(fresh);
}

void TKumuFeld::TakeOver(TKumuFeld& other)
{
    Exchange(&other);
    std::swap(m_colTree, other.m_colTree);
    std::swap(m_serial, other.m_serial);
    std::swap(m_columnCount, other.m_columnCount);
    std::swap(m_rowCount, other.m_rowCount);
    std::swap(m_factor, other.m_factor);
}

void TKumuFeld::SaveToFile(BinaryWriter& file) const
{
    TTree::SaveToFile(file);
    file.WriteU16(m_columnCount);
    file.WriteExtended(m_factor);
    file.WriteI32(m_serial);
    file.WriteU16(m_rowCount);
    m_colTree->SaveToFile(file);
}

std::unique_ptr<model::TTree> TKumuFeld::Clone() const
{
    // The base copies the row nodes with row clones (factor 1.0) into a new
    // table of this class, which takes a new serial number.
    std::unique_ptr<model::TTree> copy = TTree::Clone();
    auto* table = static_cast<TKumuFeld*>(copy.get());
    // The base class copies the row tree only, so the titles are cloned and handed over here;
    // release keeps a single owner while the pointer type changes.
    std::unique_ptr<model::TTree> columns = m_colTree->Clone();
    table->m_colTree.reset(static_cast<TColTree*>(columns.release()));
    table->m_columnCount = m_columnCount;
    table->m_rowCount = m_rowCount;
    return copy;
}

std::unique_ptr<TKumuFeld> TKumuFeld::CloneTable() const
{
    return std::unique_ptr<TKumuFeld>(static_cast<TKumuFeld*>(Clone().release()));
}

// ---------------------------------------------------------------- addressing

const std::vector<TNode*>& TKumuFeld::VisibleRows() const
{
    // The list is rebuilt only when the tree's structure version has moved since it was made. Row
    // numbers are positions in this list, so they can shift with a structure change, and the
    // returned reference must not be relied on across one.
    if (!m_rowsValid || m_rowsVersion != GetStructureVersion()) {
        m_visibleRows.clear();
        for (TNode* n = GetNextVisible(nullptr); n; n = GetNextVisible(n))
            m_visibleRows.push_back(n);
        m_rowsVersion = GetStructureVersion();
        m_rowsValid = true;
    }
    return m_visibleRows;
}

TNode* TKumuFeld::GetRowNode(int row) const
{
    const auto& rows = VisibleRows();
    if (row < 1 || std::size_t(row) > rows.size())
        return nullptr;
    return rows[std::size_t(row - 1)];
}

TNode* TKumuFeld::GetRowByIndex(int index) const
{
    if (index < 0 || index == std::numeric_limits<int>::max())
        return nullptr;
    return GetRowNode(index + 1);
}

TNode* TKumuFeld::GetColumnNode(int index) const
{
    return m_colTree->GetVisibleNode(index);
}

TRowObject* TKumuFeld::GetRowObject(int row) const
{
    return RowOf(GetRowNode(row));
}

TKumuInhalt* TKumuFeld::GetCell(int row, int column) const
{
    if (row < 1)
        return nullptr;
    TRowObject* r = GetRowObject(row);
    return r ? GetCell(*r, column) : nullptr;
}

TKumuInhalt* TKumuFeld::GetCell(TRowObject& row, int column) const
{
    // Column 0 is the row's name and has no cell. The table's count is tested here, the row's own
    // count and its cell vector in AddressedCell; a column must pass all three.
    if (column < 1 || column > m_columnCount)
        return nullptr;
    return row.AddressedCell(column);
}

bool TKumuFeld::HasRowFlag(int row, TRowObject::Flag flag) const
{
    const TRowObject* r = row > 0 ? GetRowObject(row) : nullptr;
    return r && r->HasFlag(flag);
}

void TKumuFeld::SetRowFlag(int row, TRowObject::Flag flag, bool on)
{
    if (TRowObject* r = row > 0 ? GetRowObject(row) : nullptr)
        r->SetFlag(flag, on);
}

template <class F>
void TKumuFeld::ForEachRow(F&& f) const
{
    // Rows that are not visible are taken in too. The pointers are collected beforehand, so f may
    // change row objects but must not delete nodes.
    for (TNode* node : PreOrder(*this))
        if (TRowObject* r = RowOf(node))
            f(*r);
}

// ---------------------------------------------------------------- reading

Extended TKumuFeld::GetValue(int row, int column) const
{
    const TKumuInhalt* cell = GetCell(row, column);
    if (!cell || !cell->IsNumber())
        return 0;
    // SetValue stores the number unscaled, so with a factor of 0.001 a stored 5000 reads as 5. The
    // row object exists at this point, as its cell was just found.
    return cell->GetValue() * GetRowObject(row)->GetFactor();
}

QString TKumuFeld::GetText(int row, int column, int decimals) const
{
    // Row 0 addresses the column titles and column 0 the row names; SetText uses the same scheme.
    // An address that leads to no cell gives an empty string.
    if (row == 0) {
        const TNode* title = column >= 1 ? GetColumnNode(column - 1) : nullptr;
        return title ? title->GetCaption() : QString();
    }
    if (row < 1 || column < 0)
        return QString();
    const TRowObject* r = GetRowObject(row);
    if (!r)
        return QString();
    if (column == 0)
        return r->GetName();
    const TKumuInhalt* cell = GetCell(row, column);
    if (!cell)
        return QString();
    if (cell->IsNumber())
        return FormatTableNumber(cell->GetValue() * r->GetFactor(), decimals);
    return cell->GetText();
}

bool TKumuFeld::IsHorizontal(int row, int column) const
{
    const TKumuInhalt* cell = nullptr;
    if (row == 0) {
        const TNode* title = column >= 1 ? GetColumnNode(column - 1) : nullptr;
        cell = title ? dynamic_cast<const TKumuInhalt*>(title->GetData()) : nullptr;
    } else {
        cell = GetCell(row, column);
    }
    return !cell || cell->GetOrientation() != 0;
}

// ---------------------------------------------------------------- writing

void TKumuFeld::SetValue(int row, int column, Extended value)
{
    if (TKumuInhalt* cell = GetCell(row, column))
        cell->SetValue(value);
}

void TKumuFeld::AddValue(int row, int column, Extended value)
{
    if (TKumuInhalt* cell = GetCell(row, column))
        cell->AddValue(value);
}

void TKumuFeld::AddValues(int row, const model::TRealList* values, int step, int start)
{
    if (!values || values->Count() <= 0 || row < 1)
        return;
    TRowObject* r = GetRowObject(row);
    // A list longer than the row's column count is refused as a whole, while a single position
    // outside the limit is only skipped below.
    if (!r || values->Count() > r->GetColumnCount())
        return;
    const int limit = std::min<int>({r->CellCount(), r->GetColumnCount(), m_columnCount});
    for (int i = 0; i < values->Count(); ++i) {
        // With start 2 and step 3 the values go to columns 2, 5 and 8; at a limit of 7 the third
        // is dropped. The sum is formed in 64 bits so that large steps cannot overflow, and a step
        // of 0 books everything into start.
        const long long column = (long long)start + (long long)i * step;
        if (column < 1 || column > limit)
            continue;
        r->Cell(int(column))->AddValue(values->GetItem(i));
    }
}

void TKumuFeld::SetText(int row, int column, const QString& text)
{
    if (row == 0) {
        if (TNode* title = column >= 1 ? GetColumnNode(column - 1) : nullptr)
            title->SetCaption(text.left(kTextMax));
        return;
    }
    if (row < 1)
        return;
    if (column == 0) {
        if (TRowObject* r = GetRowObject(row))
            r->SetName(text);
        return;
    }
    if (TKumuInhalt* cell = GetCell(row, column))
        cell->SetText(text);
}

void TKumuFeld::SetFactor(Extended factor)
{
    if (factor == m_factor)
        return;
    m_factor = factor;
    ForEachRow([factor](TRowObject& r) { r.SetFactor(factor); });
}

// ---------------------------------------------------------------- structure

TNode* TKumuFeld::AddColumn(int parent, const QString& title, bool extend)
{
    if (parent < 0 || parent > m_colTree->GetCount() || m_columnCount >= kColumnMax)
        return nullptr;
    TNode* under = m_colTree->FindNode(parent);
    if (!under)
        return nullptr;
    TNode* node = m_colTree->AddNode(under, title, true, new TKumuInhalt(title));
    ++m_columnCount;
    if (extend) {
        ForEachRow([](TRowObject& r) {
            r.Cells().emplace_back();
            if (r.GetColumnCount() < kColumnMax)
                r.SetColumnCount(std::uint16_t(r.GetColumnCount() + 1));
        });
    }
    return node;
}

TNode* TKumuFeld::AddRow(int parent, const QString& name)
{
    if (parent < 0 || parent > GetCount())
        return nullptr;
    TNode* under = FindNode(parent);
    if (!under)
        return nullptr;
    // This must be asked before AddNode, because the new node changes the structure version and
    // would make a valid list look stale.
    const bool rowsCurrent = m_rowsValid && m_rowsVersion == GetStructureVersion();
    TNode* node = AddNode(under, name, true, new TRowObject(m_columnCount, m_factor, name));
    if (m_rowCount < 0xFFFF)
        ++m_rowCount;
    // A row added behind every other row in pre-order can only join the end
    // of the visible rows, so the list grows by it instead of being made
    // anew; tables are built that way, each row booked by its number at once.
    if (rowsCurrent && EndsRowOrder(node)) {
        // Starting behind the last listed row finds just the new one, or nothing if it is hidden;
        // either way the list then matches the new version.
        for (TNode* n = GetNextVisible(m_visibleRows.empty() ? nullptr : m_visibleRows.back()); n;
             n = GetNextVisible(n))
            m_visibleRows.push_back(n);
        m_rowsVersion = GetStructureVersion();
    }
    return node;
}

void TKumuFeld::DeleteRow(int id)
{
    // The id is a node number, not a visible row number. The count is taken from the tree
    // afterwards, so it holds however many nodes went with the deletion.
    if (id < 1 || id > GetCount())
        return;
    DeleteNode(FindNode(id));
    m_rowCount = std::uint16_t(std::min(GetCount(), 0xFFFF));
}

void TKumuFeld::ClearColumns(bool dropCells)
{
    m_colTree = std::make_unique<TColTree>();
    m_columnCount = 0;
    if (dropCells)
        ForEachRow([](TRowObject& r) { r.Cells().clear(); });
}

void TKumuFeld::DeleteColumnsEvery(int start, int step)
{
    // Positions start, start + step, ... in the row's numbering before the
    // removal. A step below 1 names the single position start.
    auto removed = [start, step](long long pos) {
        if (pos < start)
            return false;
        if (step < 1)
            return pos == start;
        return (pos - start) % step == 0;
    };
    ForEachRow([&removed](TRowObject& r) {
        auto& cells = r.Cells();
        std::size_t kept = 0;
        // Kept cells move forward over the gaps in one pass: with start 2 and step 3, a row of 8
        // keeps 1, 3, 4, 6 and 7, and the resize cuts the tail.
        for (std::size_t i = 0; i < cells.size(); ++i) {
            if (removed((long long)i + 1))
                continue;
            if (kept != i)
                cells[kept] = std::move(cells[i]);
            ++kept;
        }
        cells.resize(kept);
    });
}

void TKumuFeld::ClearValues()
{
    ForEachRow([](TRowObject& r) {
        for (TKumuInhalt& cell : r.Cells())
            cell.Clear();
        r.SetFlag(TRowObject::FlagMarked, false);
        r.SetFlag(TRowObject::FlagTotal, false);
    });
}

void TKumuFeld::UnmarkAll()
{
    ForEachRow([](TRowObject& r) { r.SetFlag(TRowObject::FlagMarked, false); });
}

void TKumuFeld::RemoveEmptyRows(bool force)
{
    if (!force)
        return;
    // Post-order without recursion: a node is looked at once its children
    // have been; deleting it then never touches a node still to come.
    struct Frame {
        TNode* node;
        int next;
    };
    std::vector<Frame> stack{{GetRoot(), 0}};
    while (!stack.empty()) {
        Frame& top = stack.back();
        if (top.next < top.node->ChildCount()) {
            TNode* child = top.node->GetChild(top.next);
            // push_back may move the frames in memory, so top must not be used after this line;
            // the loop fetches it anew.
            stack.push_back({child, 0});
            continue;
        }
        TNode* node = top.node;
        stack.pop_back();
        if (stack.empty())
            break; // the root
        // A parent is judged only after its children, so one that lost them all is tested as a
        // leaf itself: an empty group with two empty rows disappears entirely. A row that still
        // has children stays, whatever its own cells hold.
        TRowObject* r = RowOf(node);
        // A row node without a row object has no cells: empty.
        if (!node->HasChildren() && (!r || r->TestEmpty())) {
            DeleteNode(node); // the next sibling moves into this position
            if (m_rowCount > 0) // a count read from a file may be off
                --m_rowCount;
        } else {
            ++stack.back().next;
        }
    }
    Renumber();
}

bool TKumuFeld::RemoveEmptyRowsKeepingIds()
{
    // RemoveEmptyRows renumbers, so the number is saved in the tag first. A tag already set is
    // kept, so repeated removals still lead back to the first numbers: of rows 1 to 3 with row 2
    // empty, the last becomes 2 with tag 3.
    for (TNode* node : PreOrder(*this))
        if (node->GetTag() <= 0)
            node->SetTag(node->GetNumber());
    const std::int32_t before = GetCount();
    RemoveEmptyRows(true);
    return GetCount() != before;
}

int TKumuFeld::SourceRowId(int row) const
{
    const TNode* node = GetRowNode(row);
    if (!node)
        return 0;
    return node->GetTag() > 0 ? node->GetTag() : node->GetNumber();
}

int TKumuFeld::CountEmptyRows(bool all)
{
    int count = 0;
    for (TNode* node : VisibleRows()) {
        // Only visible rows are looked at, and with all false only those carrying FlagMarked.
        // Unlike in RemoveEmptyRows, a node without a row object is not counted as empty.
        TRowObject* r = RowOf(node);
        if (!r || (!all && !r->HasFlag(TRowObject::FlagMarked)))
            continue;
        if (r->TestEmpty())
            ++count;
    }
    return count;
}

void TKumuFeld::Transpose()
{
    // Column nodes and row nodes in id (pre-order) order.
    const std::vector<TNode*> columnNodes = PreOrder(*m_colTree);
    const std::vector<TNode*> rowNodes = PreOrder(*this);

    // One new row per column, attached to its column node in place of the
    // title object. Every column node gets its row even when the table has
    // no rows, so that the rows after the exchange all carry row objects.
    std::vector<TRowObject*> newRows;
    newRows.reserve(columnNodes.size());
    for (TNode* column : columnNodes) {
        auto* row = new TRowObject(int(rowNodes.size()), m_factor, column->GetCaption());
        if (column->OwnsObject())
            delete column->GetData();
        column->SetData(row);
        column->SetOwnsObject(true);
        newRows.push_back(row);
    }
    for (std::size_t p = 0; p < rowNodes.size(); ++p) {
        TNode* node = rowNodes[p];
        model::TNodeObject* data = node->GetData();
        const bool owned = node->OwnsObject();
        // The old row is detached from its node, which becomes a column title, but lives on in old
        // until this pass ends, so its cells can still be copied.
        node->SetData(nullptr);
        node->SetOwnsObject(false);
        std::unique_ptr<model::TNodeObject> old(owned ? data : nullptr);
        const auto* oldRow = dynamic_cast<const TRowObject*>(data);
        if (!oldRow)
            continue;
        for (std::size_t i = 0; i < newRows.size(); ++i) {
            // The cell at row 2, column 5 becomes row 5, column 2. Where the old row has too few
            // cells, the new cell stays as it was created.
            const TKumuInhalt* from = oldRow->Cell(int(i) + 1);
            TKumuInhalt* to = newRows[i]->Cell(int(p) + 1);
            if (from && to)
                to->CopyContents(*from);
        }
    }
    Exchange(m_colTree.get());
    // The counts trade places with the trees; otherwise GetCell would test columns against the old
    // width.
    std::swap(m_columnCount, m_rowCount);
}

// ---------------------------------------------------------------- numbers

QString FormatTableNumber(Extended value, int decimals)
{
    if (std::isnan(value))
        return QStringLiteral("NAN");
    if (std::isinf(value))
        return value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
    decimals = std::clamp(decimals, 0, 30);

    // Enough exact digits that rounding the decimal string once, half away
    // from zero, gives the same as rounding the binary value itself.
    constexpr int kDigits = 60;
    char buffer[128];
    std::snprintf(buffer, sizeof buffer, "%.*Le", kDigits - 1, value);
    const char* p = buffer;
    const bool negative = *p == '-';
    if (negative)
        ++p;
    std::string digits;
    // Only digits are collected, so it does not matter which decimal separator the C locale puts
    // in.
    for (; *p && *p != 'e'; ++p)
        if (*p >= '0' && *p <= '9')
            digits.push_back(*p);
    if (*p != 'e' || digits.size() != std::size_t(kDigits))
        return QStringLiteral("NAN"); // an encoding that is no number
    int exponent = std::atoi(p + 1); // of the first digit

    // One rounding at 15 significant digits or at the last decimal shown,
    // whichever comes first.
    const int keep = std::min(15, exponent + 1 + decimals);
    std::string kept;
    // keep is how many leading digits survive: 1234.5 with 0 decimals has exponent 3 and keeps 4.
    // A value whose first digit lies beyond even the rounding digit has keep below 0 and becomes
    // zero.
    if (value == 0 || keep < 0) {
        kept = "0";
        exponent = 0;
    } else if (keep == 0) {
        // The first digit sits directly behind the last place shown: with 0 decimals, 0.5 rounds
        // to 1 and 0.25 to 0.
        if (digits[0] >= '5') {
            kept = "1";
            exponent += 1;
        } else {
            kept = "0";
            exponent = 0;
        }
    } else {
        kept = digits.substr(0, std::size_t(keep));
        // keep is at most 15 and 60 digits are there, so this index exists. 1234.5 without
        // decimals gives 1234 followed by 5 and becomes 1235.
        if (digits[std::size_t(keep)] >= '5') {
            int i = keep - 1;
            while (i >= 0 && kept[std::size_t(i)] == '9')
                kept[std::size_t(i--)] = '0';
            if (i >= 0) {
                ++kept[std::size_t(i)];
            } else {
                // The carry ran through nines only: 999.5 without decimals turns 999 into 000,
                // gets a 1 in front and exponent 3, and shows as 1.000.
                kept.insert(kept.begin(), '1');
                ++exponent;
            }
        }
    }
    // Positions outside kept read as zeros: those ahead of it for small numbers, as in 0.03125
    // with five decimals giving 0,03125, and those behind it for digits past the fifteenth.
    auto digitAt = [&](int position) { // position 0 is the first digit of kept
        return position >= 0 && position < int(kept.size()) ? kept[std::size_t(position)] : '0';
    };

    QString integer;
    if (exponent < 0) {
        integer = QStringLiteral("0");
    } else {
        for (int i = 0; i <= exponent; ++i) {
            // A dot goes in where the number of digits still to come is a multiple of three: with
            // exponent 3 that is before the second digit, as in 1.235.
            if (i > 0 && (exponent + 1 - i) % 3 == 0)
                integer.append(QLatin1Char('.'));
            integer.append(QLatin1Char(digitAt(i)));
        }
    }
    QString fraction;
    for (int j = 0; j < decimals; ++j)
        fraction.append(QLatin1Char(digitAt(exponent + 1 + j)));

    // A number rounded to zero loses its sign, so -0.25 without decimals shows as 0, not -0.
    const bool allZero = std::all_of(kept.begin(), kept.end(), [](char c) { return c == '0'; });
    QString text = negative && !allZero ? QStringLiteral("-") : QString();
    text += integer;
    if (decimals > 0)
        text += QLatin1Char(',') + fraction;
    return text;
}

} // namespace calc
