/*
 * Holds a parameter table in memory, edits it, and turns it into its file form and back. m_params
 * and m_rows run in parallel, as do m_columns and the slots of each row, so additions, removals
 * and swaps change both sides, and Renumber refreshes the positions kept in parameters and cells.
 * Formulas name items by handle in memory; SaveToBytes turns handles into positions or global ids,
 * and Parse turns them back once the parameters are read. Edits of a cell's formula go through
 * SetFormula, which moves the use counts that guard DeleteParam.
 */
#include "structure/paramlist.h"

#include "platform/binarystream.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/uiservices.h"
#include "shell/watchit.h"
#include "structure/counters.h"

#include <QDir>

#include <algorithm>
#include <limits>

namespace structure {

namespace {

// Kind digits of stored cell-formula references.
constexpr int kRefParam = 1;
constexpr int kRefGlobal = 2;

constexpr int kColumnRecordMin = 12; // UsedCells, ColumnId, name length
constexpr int kFormulaRecordSize = model::SourceRecStreamSize();

const QString kDimParam = QStringLiteral("PARAM");
const QString kDimProp = QStringLiteral("PROP");

[[noreturn]] void BadFile()
{
    throw platform::EInOutError(platform::ReadErrorText());
}

// Reads a record count and refuses one that the remaining bytes cannot hold, before a caller loops
// or allocates by it. The product is formed in 64 bits, so a huge count cannot wrap round to a
// small size. With 107-byte records and 1000 bytes left, 9 passes (963) and 10 is refused (1070).
std::int32_t ReadCountOf(platform::BinaryReader& reader, qint64 minRecordSize)
{
    const std::int32_t n = reader.ReadI32();
    if (n < 0 || static_cast<qint64>(n) * minRecordSize > reader.Remaining())
        BadFile();
    return n;
}

void AddElement(model::TDimensionList* dimensions, const QString& dimension, std::int32_t id, const QString& name)
{
    if (!dimensions)
        return;
    // The new element is owned here and freed on return; the list is handed a bare pointer to it.
    const std::unique_ptr<model::TElement> element = dimensions->NewElement(dimension, id, name);
    if (element)
        dimensions->AddElement(element.get());
}

// The formula field may hold a lone NUL, which ends a formula: that is none.
bool FormulaEmpty(const model::TSourceRec& rule)
{
    return rule.formula.isEmpty() || rule.formula.at(0) == QChar(0);
}

// A time dynamics without any values counts as all zero too.
bool AllZero(const model::TZD& zd)
{
    for (int i = 0; i < zd.Count(); ++i)
        if (zd.GetItem(i) != 0)
            return false;
    return true;
}

} // namespace

// ------------------------------------------------------------ TParam

bool TParam::Edit()
{
    return platform::Ui().Edit(EditorKind(), *this);
}

// The counterpart of StoreValues: both cover the same eight fields, so a field added to TValue has
// to be added in both.
TParam::TValue TParam::Values() const
{
    TValue value;
    value.name = m_name;
    value.shortName = m_shortName;
    value.unitName = m_unitName;
    value.category = m_category;
    value.round = GetRound();
    value.alwaysCalculate = GetAlwaysCalculate();
    value.moneyRelated = GetMoneyRelated();
    value.showInTables = GetShowInTables();
    return value;
}

// The rules are tried in order and the first broken one is answered, together with its field.
// Trimming serves only the test for a blank name: surrounding blanks are stored with the text and
// count towards the length limit.
model::TApplyResult<TParamField> TParam::Check(const TValue& value) const
{
    if (value.name.trimmed().isEmpty())
        return {QStringLiteral("Bitte geben Sie eine Bezeichnung für den Parameter ein."), TParamField::Name};
    if (value.name.size() > kMaxNameLength)
        return {QStringLiteral("Die Bezeichnung darf höchstens %1 Zeichen lang sein.").arg(kMaxNameLength),
                TParamField::Name};
    if (value.shortName.size() > kMaxShortNameLength)
        return {QStringLiteral("Die Abkürzung darf höchstens %1 Zeichen lang sein.").arg(kMaxShortNameLength),
                TParamField::ShortName};
    if (value.unitName.size() > kMaxUnitNameLength)
        return {QStringLiteral("Die Einheit darf höchstens %1 Zeichen lang sein.").arg(kMaxUnitNameLength),
                TParamField::UnitName};
    if (value.category != 0 && value.category != 1)
        return {QStringLiteral("Diese Art der Menge gibt es nicht."), TParamField::Category};
    return {};
}

// Expects a value that has passed Check. The setters report no error: they would cut a long text
// and skip a bad category without a word.
void TParam::StoreValues(const TValue& value)
{
    SetName(value.name);
    SetShortName(value.shortName);
    SetUnitName(value.unitName);
    SetCategory(value.category);
    SetAlwaysCalculate(value.alwaysCalculate);
    SetMoneyRelated(value.moneyRelated);
    SetShowInTables(value.showInTables);
    SetRound(value.round);
}

void TParam::SetText(QString& field, const QString& text, int maxLength)
{
    // The text is cut before it is compared, so a name that differs from the stored one only
    // beyond character 50 is no change.
    Store(field, text.left(maxLength));
}

void TParam::SetName(const QString& text)
{
    SetText(m_name, text, kMaxNameLength);
}

void TParam::SetShortName(const QString& text)
{
    SetText(m_shortName, text, kMaxShortNameLength);
}

void TParam::SetUnitName(const QString& text)
{
    SetText(m_unitName, text, kMaxUnitNameLength);
}

void TParam::SetCategory(int category)
{
    // The test is made on the int, before the cast: 256 would become 0 in eight bits and pass as a
    // valid category.
    if (category == 0 || category == 1)
        Store(m_category, static_cast<std::uint8_t>(category));
}

void TParam::SetFlag(std::uint8_t bit, bool on, shell::ChangeKind kind)
{
    // The other bits keep their state. From 0x04, switching kRound (0x08) on gives 0x0C; switching
    // kShowInTables (0x04) off then leaves 0x08. The operators compute in int, hence the casts
    // back to the byte.
    Store(m_flags, on ? std::uint8_t(m_flags | bit) : std::uint8_t(m_flags & ~bit), kind);
}

void TParam::SetRound(bool on)
{
    SetFlag(kRound, on, shell::ChangeKind::DataAndRecalc);
}

void TParam::SetAlwaysCalculate(bool on)
{
    SetFlag(kAlwaysCalculate, on, shell::ChangeKind::DataAndRecalc);
}

void TParam::SetMoneyRelated(bool on)
{
    SetFlag(kMoneyRelated, on, shell::ChangeKind::DataOnly);
}

void TParam::SetShowInTables(bool on)
{
    SetFlag(kShowInTables, on, shell::ChangeKind::DataOnly);
}

// The counts are bookkeeping of the edits that move them (a node's cells
// configured, a rule or an apportionment naming the parameter): those edits
// run as changes of the watcher and mark themselves, so a count marks nothing
// the user did not do.
void TParam::SetUsedCells(std::int32_t n)
{
    m_usedCells = CheckedCount(n);
}

void TParam::SetUseCount(std::int32_t n)
{
    // The record keeps 16 bits. A count held at the top would be lowered by
    // every reference given up and free the parameter for deletion while
    // others still name it; so more references than that are refused.
    m_useCount = static_cast<std::int16_t>(CheckedCount(n, std::numeric_limits<std::int16_t>::max()));
}

QString TParam::GetCaption() const
{
    return m_name + QStringLiteral(" [") + (m_unitName.isEmpty() ? QStringLiteral(" - ") : m_unitName)
           + QStringLiteral("]");
}

// Order and widths are the file layout and must match WriteRecord: 4 + 1 + 4 + 2 + 51 + 1 + 21 +
// 21 + 2 = 107 bytes, the kRecordSize by which Parse bounds the parameter count. The text sizes
// include the length byte, hence the + 1. The fields are set directly and not through the setters,
// so loading marks no change.
void TParam::ReadRecord(platform::BinaryReader& reader)
{
    // Older files may hold a count of used cells that went below 0: none in
    // use. One above the cap cannot come from counting cells.
    const std::int32_t usedCells = reader.ReadI32();
    if (usedCells > kMaxStoredCount)
        BadFile();
    m_usedCells = std::max(usedCells, 0);
    m_flags = reader.ReadU8();
    m_id = reader.ReadI32();
    m_position = reader.ReadI16();
    m_name = reader.ReadShortString(kMaxNameLength + 1);
    m_category = reader.ReadU8();
    m_shortName = reader.ReadShortString(kMaxShortNameLength + 1);
    m_unitName = reader.ReadShortString(kMaxUnitNameLength + 1);
    m_useCount = reader.ReadI16();
    // The program never stores a use count below 0.
    if (m_useCount < 0)
        BadFile();
}

void TParam::WriteRecord(platform::BinaryWriter& writer) const
{
    writer.WriteI32(m_usedCells);
    writer.WriteU8(m_flags);
    writer.WriteI32(m_id);
    writer.WriteI16(m_position);
    writer.WriteShortString(m_name, kMaxNameLength + 1);
    writer.WriteU8(m_category);
    writer.WriteShortString(m_shortName, kMaxShortNameLength + 1);
    writer.WriteShortString(m_unitName, kMaxUnitNameLength + 1);
    writer.WriteI16(m_useCount);
}

// ------------------------------------------------------------ TTabObject

TTabObject::TTabObject(int periodCount, TParamList* owner) : m_owner(owner), m_zd(periodCount) {}

// The cell is taken by value and so freed on return, after its formula has given up its uses.
// Destroying a cell without this step lowers no count, and the parameters it named would still be
// refused by DeleteParam.
void TTabObject::Release(std::unique_ptr<TTabObject> cell)
{
    if (!cell)
        return;
    cell->SetFormula(model::TSourceRec{});
}

void TTabObject::SetFormula(const model::TSourceRec& formula)
{
    if (model::SourceRecEquals(m_formula, formula))
        return;
    // The old text has to be copied before the assignment overwrites it: MoveFormulaUses needs
    // both texts to take uses from one and give them to the other.
    const QString oldText = m_formula.formula;
    model::AssignSourceRec(formula, m_formula);
    MoveFormulaUses(oldText, m_formula.formula);
}

bool TTabObject::Edit()
{
    return platform::Ui().Edit(kTabObjectEditorKind, *this);
}

bool TTabObject::TValue::operator==(const TValue& other) const
{
    return model::SourceRecEquals(formula, other.formula) && mode == other.mode && zd.Equals(&other.zd);
}

TTabObject::TValue TTabObject::Values() const
{
    TValue value;
    model::AssignSourceRec(m_formula, value.formula);
    value.mode = m_cellMode;
    value.zd = m_zd;
    return value;
}

model::TApplyResult<TTabObjectField> TTabObject::Check(const TValue& value) const
{
    // The mode is unsigned, so this one test leaves just 0 and 1.
    if (value.mode > 1)
        return {QStringLiteral("Ein Parameter folgt einer Zeitdynamik oder einer Rechenvorschrift."),
                TTabObjectField::Mode};
    return {};
}

void TTabObject::StoreValues(const TValue& value)
{
    m_zd = value.zd;
    SetFormula(value.formula);
    m_cellMode = value.mode;
    // Derived last, from the values just stored. The mode plays no part: a cell set to mode 0
    // without a formula and with only zeros is still empty (1), while a single value other than 0
    // makes it filled (0).
    m_cellEmpty = AllZero(m_zd) && FormulaEmpty(m_formula) ? 1 : 0;
}

model::TApplyResult<TTabObjectField> TTabObject::Apply(const TValue& value)
{
    if (m_owner)
        return model::ApplyEdit(m_owner->Watcher(), *this, value);
    auto result = Check(value);
    // Without a watcher the comparison is made here, so that changed is reported only for a value
    // that really differs.
    if (result.Ok() && !(value == Values())) {
        StoreValues(value);
        result.changed = true;
    }
    return result;
}

QString TTabObject::GetStatusText() const
{
    return m_cellEmpty == 1 ? QStringLiteral("leer") : QStringLiteral("bebucht");
}

// ------------------------------------------------------------ globals

TGlobalParamLookup::~TGlobalParamLookup() = default;

// ------------------------------------------------------------ TParamList

TParamList::TParamList(shell::TWatchIt& watcher, const model::TTime& horizon) : m_watcher(watcher), m_horizon(horizon)
{
    // The first column does not pass through AddColumn: no dimension list is set yet, so no
    // element is made for it. The id counter therefore has to be moved past id 0 by hand, or the
    // next column would get the same id.
    auto column = std::make_unique<TProperty>();
    column->columnId = 0;
    column->columnName = QStringLiteral("Standard");
    m_columns.push_back(std::move(column));
    m_nextColumnId = 1;
}

TParamList::~TParamList() = default;

QString TParamList::GetFileName() const
{
    return {};
}

QString TParamList::FileIn(const QString& name) const
{
    return platform::WithTrailingSeparator(m_folder) + name;
}

// The result is indexed by table position, while the cube is asked by ids, which stay the same
// when rows are swapped. With a cube, the result has a row for each parameter and a slot for each
// column, null where there is no item. Without one it has no rows at all, so a caller must look at
// its size before indexing. The clones belong to the caller.
TParamList::TNodeItems TParamList::GetNodeItems(std::int32_t nodeId) const
{
    TNodeItems items;
    if (!m_itemCube)
        return items;
    items.resize(m_params.size());
    for (std::size_t row = 0; row < m_params.size(); ++row) {
        items[row].resize(m_columns.size());
        for (std::size_t column = 0; column < m_columns.size(); ++column) {
            model::TAleaObjectRef item(
                m_itemCube->GetObject({nodeId, m_params[row]->GetId(), m_columns[column]->columnId}, false));
            if (item)
                items[row][column] = item->Clone();
        }
    }
    return items;
}

void TParamList::LoadFromFile()
{
    LoadFromBytes(platform::ReadFileBytes(GetFileName()));
}

void TParamList::SaveToFile() const
{
    platform::WriteFileBytes(GetFileName(), SaveToBytes(), platform::FileSync::None);
}

TParam* TParamList::AddParam(std::unique_ptr<TParam> param)
{
    if (!param)
        return nullptr;
    // The element is entered under the id that the parameter gets on the next line, so both must
    // use the counter before it moves. Deleting does not lower the counter, so the id of a deleted
    // parameter is not handed out again, whereas its position is.
    AddElement(m_dimensions.get(), kDimParam, m_nextParamId, param->GetName());
    param->m_id = m_nextParamId++;
    // This pointer stays valid when the vector grows or rows are swapped, because only the
    // unique_ptr objects move.
    TParam* result = param.get();
    m_params.push_back(std::move(param));
    // The row must be there before Renumber, which indexes m_rows by parameter.
    m_rows.emplace_back(m_columns.size());
    Renumber();
    return result;
}

bool TParamList::DeleteParam(int position)
{
    TParam* param = GetParam(position);
    if (!param || param->GetUseCount() > 0)
        return false;
    if (m_dimensions)
        m_dimensions->DeleteElement(kDimParam, param->GetId());
    // The row leaves the table first, then its cells are released, and the parameter is erased
    // last. Releasing lowers the use counts of the items the formulas name, so the table's
    // parameters must all still exist at that point.
    TRow row = std::move(m_rows[std::size_t(position)]);
    m_rows.erase(m_rows.begin() + position);
    for (std::unique_ptr<TTabObject>& cell : row)
        TTabObject::Release(std::move(cell));
    m_params.erase(m_params.begin() + position);
    Renumber();
    return true;
}

void TParamList::AddColumn(const QString& name)
{
    AddElement(m_dimensions.get(), kDimProp, m_nextColumnId, name);
    auto column = std::make_unique<TProperty>();
    column->columnId = m_nextColumnId++;
    column->columnName = name;
    m_columns.push_back(std::move(column));
    // Every row has to grow along with m_columns: ValidCell tests only against the column count,
    // and GetCell then indexes the row without a further test. Existing positions do not change,
    // so no Renumber is needed.
    for (TRow& row : m_rows)
        row.emplace_back();
}

void TParamList::DeleteColumn(int position)
{
    TProperty* column = GetProperty(position);
    if (!column)
        return;
    // column points into m_columns and is freed by the erase at the end, so its id has to be used
    // before that.
    if (m_dimensions)
        m_dimensions->DeleteElement(kDimProp, column->columnId);
    for (TRow& row : m_rows) {
        std::unique_ptr<TTabObject> cell = std::move(row[std::size_t(position)]);
        row.erase(row.begin() + position);
        TTabObject::Release(std::move(cell));
    }
    m_columns.erase(m_columns.begin() + position);
    // The cells to the right have moved up by one: after column 1 is deleted, the cells of the
    // former column 2 must say 1.
    Renumber();
}

// The list comes in by value and is returned with the entries appended, so calls for several
// tables can be chained. An excluded position outside the table, such as -1, leaves nothing out.
TReferenceList TParamList::GetReferenceList(int excludedPosition, TReferenceList list) const
{
    const QString prefix = ReferencePrefix();
    if (prefix.isEmpty())
        return list;
    for (int i = 0; i < Count(); ++i) {
        if (i == excludedPosition)
            continue;
        list.push_back(TReferenceEntry{1, prefix, m_params[std::size_t(i)]->GetName(), m_params[std::size_t(i)]->Handle()});
    }
    return list;
}

bool TParamList::EditTable()
{
    bool confirmed = false;
    // Only a change of the mode leads to another round. confirmed carries over from round to
    // round: a mode change followed by Cancel still answers true, and the table is renumbered
    // after that last round too.
    for (;;) {
        // Each step of the dialog reaches the change watcher as it is made.
        TEditTableRequest request{this, false};
        const bool ok = platform::Ui().Edit(TableEditorKind(), request);
        if (ok || request.modeChange)
            confirmed = true;
        if (confirmed)
            Renumber();
        if (!request.modeChange)
            return confirmed;
    }
}

TParam* TParamList::GetParam(int position) const
{
    return position >= 0 && position < Count() ? m_params[std::size_t(position)].get() : nullptr;
}

TProperty* TParamList::GetProperty(int position) const
{
    return position >= 0 && position < GetPropertyCount() ? m_columns[std::size_t(position)].get() : nullptr;
}

TParam* TParamList::FindParamById(std::int32_t id) const
{
    for (const auto& param : m_params)
        if (param->GetId() == id)
            return param.get();
    return nullptr;
}

int TParamList::IndexOf(const TReferable* item) const
{
    // TParam has two base classes, so the cast picks the address of its TReferable part, the one
    // that callers hold. item is only compared and not followed, so nullptr or an item from
    // elsewhere gives -1.
    for (int i = 0; i < Count(); ++i)
        if (static_cast<const TReferable*>(m_params[std::size_t(i)].get()) == item)
            return i;
    return -1;
}

bool TParamList::ValidCell(int row, int column) const
{
    return row >= 0 && row < Count() && column >= 0 && column < GetPropertyCount();
}

TTabObject* TParamList::GetCell(int row, int column)
{
    if (!ValidCell(row, column))
        return nullptr;
    std::unique_ptr<TTabObject>& slot = m_rows[std::size_t(row)][std::size_t(column)];
    // Reading through GetCell is enough to create the cell, and SaveToBytes then writes it as
    // present. Code that only wants to look should use PeekCell.
    if (!slot)
        slot = std::make_unique<TTabObject>(m_horizon.GetPeriodCount(), this);
    slot->m_row = row;
    slot->m_column = column;
    return slot.get();
}

TTabObject* TParamList::PeekCell(int row, int column) const
{
    return ValidCell(row, column) ? m_rows[std::size_t(row)][std::size_t(column)].get() : nullptr;
}

void TParamList::SetCell(int row, int column, std::unique_ptr<TTabObject> cell)
{
    if (!ValidCell(row, column))
        return;
    std::unique_ptr<TTabObject>& slot = m_rows[std::size_t(row)][std::size_t(column)];
    // Owner and position are set while cell still holds the object, as the exchange below empties
    // it. The owner is what leads Apply to the watcher.
    if (cell) {
        cell->m_owner = this;
        cell->m_row = row;
        cell->m_column = column;
    }
    // The new cell is in its slot before the old one gives up its uses. The uses of the new cell's
    // formula are not counted here; SetFormula did that when the formula was set.
    std::unique_ptr<TTabObject> previous = std::exchange(slot, std::move(cell));
    TTabObject::Release(std::move(previous));
}

void TParamList::ExchangeParams(int a, int b)
{
    if (a == b || !GetParam(a) || !GetParam(b))
        return;
    // Formulas name parameters by handle and the item cube is addressed by id, so neither needs a
    // change. The new positions reach the stored references with the next SaveToBytes.
    std::swap(m_params[std::size_t(a)], m_params[std::size_t(b)]);
    std::swap(m_rows[std::size_t(a)], m_rows[std::size_t(b)]);
    Renumber();
}

void TParamList::AdaptPeriods(int shift, int oldCount, int newCount)
{
    // Cells in both modes are adapted, so the time values kept behind a calculation rule still fit
    // the horizon when the mode is switched back. MarkValuedPeriods, in contrast, looks only at
    // cells in mode 1.
    for (TRow& row : m_rows)
        for (std::unique_ptr<TTabObject>& cell : row)
            if (cell)
                cell->m_zd.AdaptToHorizon(shift, oldCount, newCount);
}

void TParamList::MarkValuedPeriods(model::TValuedPeriods& periods) const
{
    for (const TRow& row : m_rows)
        for (const std::unique_ptr<TTabObject>& cell : row)
            if (cell && cell->m_cellMode == 1)
                cell->m_zd.MarkValuedPeriods(periods);
}

int TParamList::SelectParam(const QString& title) const
{
    // The names are gathered in table order, so the index chosen from the list is the position of
    // the parameter.
    QStringList names;
    for (const auto& param : m_params)
        names << param->GetName();
    return SelectFromList(title, names);
}

void TParamList::ClearAll()
{
    // The id counters keep their values, and not even the first column remains. LoadFromBytes
    // fills both in directly afterwards.
    m_rows.clear();
    m_params.clear();
    m_columns.clear();
}

// Needs one row in m_rows for each parameter. It runs after each change of order, since positions
// are stored in the parameters and cells and not looked up.
void TParamList::Renumber()
{
    for (std::size_t i = 0; i < m_params.size(); ++i) {
        m_params[i]->m_position = static_cast<std::int16_t>(i);
        for (std::size_t j = 0; j < m_rows[i].size(); ++j) {
            if (TTabObject* cell = m_rows[i][j].get()) {
                cell->m_row = int(i);
                cell->m_column = int(j);
            }
        }
    }
}

QByteArray TParamList::SaveToBytes() const
{
    // This table is searched first, then the global parameters. The third parameter of the table
    // becomes kind 1 with position 2, a global one kind 2 with its id; an item found in neither
    // gets no reference.
    const auto encode = [this](TReferable* item) -> std::optional<TStoredRef> {
        const int position = IndexOf(item);
        if (position >= 0)
            return TStoredRef{kRefParam, position};
        if (m_globals)
            if (const std::optional<std::int32_t> id = m_globals->GlobalParamId(item))
                return TStoredRef{kRefGlobal, *id};
        return std::nullopt;
    };

    QByteArray bytes;
    platform::BinaryWriter writer(bytes);
    writer.WriteI32(m_nextParamId);
    writer.WriteI32(m_nextColumnId);
    writer.WriteI32(Count());
    // Positions always follow the table order (Renumber), so the Position
    // written is the one that kind-1 references use.
    for (const auto& param : m_params)
        param->WriteRecord(writer);
    writer.WriteI32(GetPropertyCount());
    for (const auto& column : m_columns) {
        writer.WriteI32(column->usedCells);
        writer.WriteI32(column->columnId);
        writer.WriteLongString(column->columnName);
    }
    for (const TRow& row : m_rows) {
        for (const std::unique_ptr<TTabObject>& cell : row) {
            writer.WriteU8(cell ? 1 : 0);
            if (!cell)
                continue;
            writer.WriteU8(cell->m_cellEmpty);
            writer.WriteU8(cell->m_cellMode);
            // The references are converted in a copy, so the cell keeps its handles and stays
            // usable after saving.
            model::TSourceRec stored;
            model::AssignSourceRec(cell->m_formula, stored);
            stored.formula = FormulaToStored(cell->m_formula.formula, encode);
            writer.WriteI32(kFormulaRecordSize);
            model::WriteSourceRec(stored, writer);
            cell->m_zd.SaveToFile(writer);
        }
    }
    return bytes;
}

// Builds everything in a separate TContents and changes no member, so an exception halfway through
// drops the partial result and leaves the table alone.
TParamList::TContents TParamList::Parse(const QByteArray& bytes) const
{
    platform::BinaryReader reader(bytes);
    TContents contents;
    contents.nextParamId = reader.ReadI32();
    contents.nextColumnId = reader.ReadI32();

    const std::int32_t paramCount = ReadCountOf(reader, TParam::kRecordSize);
    for (std::int32_t i = 0; i < paramCount; ++i) {
        // NewParam is virtual, so each kind of table reads its own class of parameter.
        std::unique_ptr<TParam> param = NewParam();
        param->ReadRecord(reader);
        // The index replaces the position read from the record, because references of kind 1 count
        // in the order of the records.
        param->m_position = static_cast<std::int16_t>(i);
        contents.params.push_back(std::move(param));
    }

    const std::int32_t columnCount = ReadCountOf(reader, kColumnRecordMin);
    for (std::int32_t j = 0; j < columnCount; ++j) {
        auto column = std::make_unique<TProperty>();
        const std::int32_t usedCells = reader.ReadI32();
        if (usedCells > kMaxStoredCount)
            BadFile();
        column->usedCells = std::max(usedCells, 0);
        column->columnId = reader.ReadI32();
        column->columnName = reader.ReadLongString();
        contents.columns.push_back(std::move(column));
    }

    // Kind-1 references name the parameters just read, by position.
    const auto resolve = [this, &contents](const TStoredRef& ref) -> TReferable* {
        // The search goes to the parameters in contents, as m_params still holds the table about
        // to be replaced. With 5 parameters, ids 0 to 4 are found and 5 gives nullptr.
        if (ref.kind == kRefParam)
            return ref.id >= 0 && ref.id < std::int32_t(contents.params.size())
                       ? contents.params[std::size_t(ref.id)].get()
                       : nullptr;
        if (ref.kind == kRefGlobal && m_globals)
            return m_globals->FindGlobalParam(ref.id);
        return nullptr;
    };

    // Every slot takes at least its presence byte.
    if (static_cast<qint64>(paramCount) * columnCount > reader.Remaining())
        BadFile();
    // For 3 parameters and 4 columns the test above asked for 12 bytes. A slot whose presence byte
    // is 0 stays null.
    contents.rows.resize(std::size_t(paramCount));
    for (TRow& row : contents.rows) {
        row.resize(std::size_t(columnCount));
        for (std::unique_ptr<TTabObject>& slot : row) {
            if (reader.ReadU8() == 0)
                continue;
            auto cell = std::make_unique<TTabObject>(0); // its time dynamics is read below
            cell->m_cellEmpty = reader.ReadU8();
            cell->m_cellMode = reader.ReadU8();
            const std::int32_t length = reader.ReadI32();
            // A record longer than the present form is accepted and consumed in full, so that the
            // time dynamics after it is read from the right place.
            if (length < kFormulaRecordSize || length > reader.Remaining())
                BadFile();
            const QByteArray record = reader.ReadBytes(length);
            model::ReadSourceRec(reinterpret_cast<const std::uint8_t*>(record.constData()), record.size(),
                                 cell->m_formula);
            // The formula is set directly and not through SetFormula: the use counts came with the
            // parameter records, and each reference would be counted a second time.
            cell->m_formula.formula = FormulaToHandles(cell->m_formula.formula, resolve);
            cell->m_zd = std::move(*model::TZD::CreateFromFile(reader));
            slot = std::move(cell);
        }
    }
    return contents;
}

void TParamList::LoadFromBytes(const QByteArray& bytes)
{
    // Parsing has to be finished before ClearAll, since it is the step that throws on bad content.
    TContents contents = Parse(bytes);
    ClearAll();
    m_nextParamId = contents.nextParamId;
    m_nextColumnId = contents.nextColumnId;
    m_params = std::move(contents.params);
    m_columns = std::move(contents.columns);
    m_rows = std::move(contents.rows);
    // Parse makes the cells without an owner. Until it is set, Apply would store an edit without
    // going through the watcher.
    for (TRow& row : m_rows)
        for (std::unique_ptr<TTabObject>& cell : row)
            if (cell)
                cell->m_owner = this;
    // Gives the loaded cells their row and column, which are still -1 here.
    Renumber();
}

} // namespace structure
