/*
 * Calculates key figures from their formulas, books them into a grouped table, and reads and
 * writes the list with its groups. A formula holds handles in memory and kind-and-id pairs in a
 * file; loading and saving translate between the two. To calculate, the list walks the key figures
 * a formula names, computes the deepest first and caches each series, while other references are
 * read from cubes, parameters, accounts or report tables. Caches hold the values of one variant,
 * so they must be dropped before the next is calculated. Use and member counts are kept current by
 * edits and counted afresh after a load.
 */
#include "calc/run/keyfigures.h"

#include "calc/babcube.h"
#include "calc/calcform.h"
#include "calc/reportlayouts.h"
#include "calc/deviation.h"
#include "calc/kumufeld.h"
#include "calc/run/calctable.h"
#include "calc/vari.h"
#include "model/aleaobject.h"
#include "model/horizon.h"
#include "model/interpreter.h"
#include "platform/binarystream.h"
#include "platform/codepage.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/uiservices.h"
#include "shell/watchit.h"
#include "structure/globalparams.h"
#include "structure/kainhalt.h"
#include "structure/kalist.h"
#include "structure/kstinhalt.h"
#include "structure/ktinhalt.h"
#include "structure/nodedata.h"
#include "structure/paramlist.h"
#include "structure/planmodel.h"
#include "structure/strukt.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <unordered_map>

namespace calc {

using structure::StructureKind;
using structure::TReferable;
using structure::TStoredRef;

namespace {

// Kind digits of stored references.
constexpr int kRefKeyFigure = 1;
constexpr int kRefGlobal = 2;
constexpr int kRefKSTParam = 3;
constexpr int kRefKTParam = 4;
constexpr int kRefAccount = 5;
constexpr int kRefValue = 6;

constexpr int kSourceSize = model::SourceRecStreamSize();
// Id, three text lengths, usage count, group id, record size, the record.
constexpr qint64 kMinRecordSize = 4 + 3 * 4 + 4 + 4 + 4 + kSourceSize;
// Id, member count, name length.
constexpr qint64 kMinGroupSize = 3 * 4;

const QString kGroupPrompt = QStringLiteral("Bezeichnung der Kennzahlengruppe :");

[[noreturn]] void BadFile()
{
    throw platform::EInOutError(platform::ReadErrorText());
}

// An int32 length and the characters; a length of 0 or below is the empty
// text.
QString ReadText(platform::BinaryReader& reader)
{
    const std::int32_t length = reader.ReadI32();
    if (length <= 0)
        return QString();
    // The length is compared with what is left before any bytes are read, so a damaged length ends
    // as a read error and not as a huge request.
    if (length > reader.Remaining())
        BadFile();
    return platform::FromCp1252(reader.ReadBytes(length));
}

// The stand-in of one encoded value (kind 6) in an in-memory formula: the
// value has no object of its own, so the list keeps one per value.
class TKZValue final : public TReferable {
public:
    explicit TKZValue(std::int32_t value) : m_value(value) {}
    std::int32_t Value() const { return m_value; }
    std::int32_t GetUseCount() const override { return 0; }
    void SetUseCount(std::int32_t) override {}

private:
    std::int32_t m_value;
};

// Returns the one object kept for a value and makes it on first request. Asking again for the same
// value gives the same object, so its handle stays the same for as long as the map lives. The map
// keeps ownership.
TReferable* ValueObject(std::map<std::int32_t, std::unique_ptr<TReferable>>& values, std::int32_t value)
{
    std::unique_ptr<TReferable>& slot = values[value];
    if (!slot)
        slot = std::make_unique<TKZValue>(value);
    return slot.get();
}


// Copies the series stored at a cube coordinate, so the caller may scale or keep it without
// touching the cube. Null when nothing is stored there or the stored object is not a real list.
std::unique_ptr<model::TRealList> StoredSeries(model::TAlea& cube, std::initializer_list<std::int32_t> coordinate)
{
    model::TAleaObjectRef stored(cube.GetObject(coordinate, false));
    const auto* list = dynamic_cast<const model::TAleaRealList*>(stored.get());
    return list ? std::make_unique<model::TRealList>(list->Values()) : nullptr;
}

void Negate(model::TRealList* series)
{
    if (series)
        series->Scale(-1);
}

// Falls back to -1 when the root carries no node data; that id then goes into the cube coordinate
// as it is.
std::int32_t RootId(structure::TPlanModel& model, StructureKind kind)
{
    const structure::TNodeData* root = structure::NodeDataOf(model.Strukt(kind).Root());
    return root ? root->GetId() : -1;
}

// The stored values of a parameter (by id) at a node, summed over the
// table's columns.
std::unique_ptr<model::TRealList> NodeParamValues(structure::TPlanModel& model, StructureKind kind,
                                                  model::TNode* node, std::int32_t paramId)
{
    // A node lookup that found nothing can be passed straight in: a null node gives a null series.
    if (!node)
        return nullptr;
    if (kind == StructureKind::KT)
        return structure::TKTInhalt(model, node).GetParamValues(paramId, -1, true);
    return structure::TKSTInhalt(model, node).GetParamValues(paramId, -1, true);
}

// Whether the node record is the record of a node of the accounts tree.
bool IsAccountRecord(structure::TPlanModel& model, const structure::TNodeData* data)
{
    if (!data)
        return false;
    // Ids are looked up within one tree, so a node of another tree may carry the same number.
    // Comparing the record's address as well makes sure that it is the accounts tree's own.
    const model::TNode* node = model.Strukt(StructureKind::KA).FindNodeById(data->GetId());
    return node && structure::NodeDataOf(node) == data;
}

// Kind 5: the account's result at the root of the tree it is booked on.
std::unique_ptr<model::TRealList> AccountResult(structure::TPlanModel& model, std::int32_t accountId)
{
    const structure::TKAList& accounts = model.Accounts();
    const auto found = accounts.FindAccount(accountId);
    if (!found)
        return nullptr;
    // The kind of the account decides both the cube and the tree whose root is read: direct
    // accounts pair with the KT root, structure accounts with the KST root. Any other kind leaves
    // the series null, which Negate accepts.
    const auto [kind, position] = *found;
    std::unique_ptr<model::TRealList> series;
    if (kind == structure::kKADirect)
        series = StoredSeries(model.Cube(structure::kEKResuCube), {RootId(model, StructureKind::KT), accountId});
    else if (kind == structure::kKAStructure)
        series = StoredSeries(model.Cube(structure::kGKResuCube), {RootId(model, StructureKind::KST), accountId});
    if (accounts.IsErloes(kind, position))
        Negate(series.get());
    return series;
}

// The report row of a table code, per period at the column of the current
// pass, read with every row of the table expanded.
std::unique_ptr<model::TRealList> TableRowSeries(TKZList& keyFigures, int code)
{
    const TKeyFigureTableRow where = KeyFigureTableRow(code);
    if (where.report < 0)
        return nullptr;
    TKumuFeld* table = keyFigures.Registry().GetResultField(where.report).Table();
    if (!table)
        return nullptr;
    // Row numbers count the rows a reader sees with every row open; the
    // window that shows the table keeps its own state.
    struct TExpanded {
        // Expands on construction and restores on destruction, so the window's state comes back
        // even when reading a value throws.
        TKumuFeld& table;
        explicit TExpanded(TKumuFeld& t) : table(t)
        {
            table.SaveExpanded();
            table.ExpandAll();
        }
        ~TExpanded() { table.RestoreExpanded(); }
    } expanded(*table);
    const TVari& vari = keyFigures.Model().Vari();
    const int periods = keyFigures.Model().Time().GetPeriodCount();
    auto series = std::make_unique<model::TRealList>(periods);
    // Periods count from 1 and list items from 0, so period 1 fills item 0. The column depends on
    // the current variant pass, which is why a series read here must not survive into the next
    // pass.
    for (int period = 1; period <= periods; ++period)
        series->SetItem(period - 1, table->GetValue(where.row, vari.GetColumn(period)));
    return series;
}

// low < 0, high > 0: the cost-unit cube's values of a cost unit.
std::unique_ptr<model::TRealList> CostUnitCubeSeries(TKZList& keyFigures, std::int32_t nodeId, int low)
{
    // Null when report 8 has no cube at the moment or the cost unit no longer exists; the formula
    // then gets no series for this reference.
    TKTCube* cube = keyFigures.Registry().GetResultField(8).KTCube();
    model::TNode* node = keyFigures.Model().Strukt(StructureKind::KT).FindNodeById(nodeId);
    if (!cube || !node)
        return nullptr;
    int kind = 0;
    // Turns the encoded number into the cube's kind. From -1 to -10 it stays negative; -13 becomes
    // 3 and -17 becomes 7; -20 and below only lose the sign, so -25 becomes 25. The gaps -11, -12,
    // -18 and -19 keep kind 0.
    if (low >= -10)
        kind = low;
    else if (low <= -13 && low >= -17)
        kind = -low - 10; // the booking kinds 3 to 7
    else if (low <= -20)
        kind = -low;
    return cube->GetNodeValues(node, kind, false);
}

// low < 0, high < 0: an overhead account's result at a cost centre.
std::unique_ptr<model::TRealList> CostCentreAccountSeries(structure::TPlanModel& model, std::int32_t nodeId,
                                                          std::int32_t accountId)
{
    std::unique_ptr<model::TRealList> series = StoredSeries(model.Cube(structure::kGKResuCube), {nodeId, accountId});
    const structure::TKAList& accounts = model.Accounts();
    // The sign is turned only for an account found among the structure accounts; for an unknown id
    // the position is negative and the series stays as stored.
    const int position = accounts.IndexOfAccountId(structure::kKAStructure, accountId);
    if (position >= 0 && accounts.IsErloes(structure::kKAStructure, position))
        Negate(series.get());
    return series;
}

// Finds out what a resolved handle points to by trying one kind after the other, and returns a
// series the caller owns. Parameters are read at the root of their tree, accounts at the root of
// the tree they are booked on. An object that fits no kind, like a null one, gives null.
std::unique_ptr<model::TRealList> ReferenceSeries(TKZList& keyFigures, model::THandleObject* item)
{
    if (!item)
        return nullptr;
    structure::TPlanModel& model = keyFigures.Model();
    if (auto* keyFigure = dynamic_cast<TKZ*>(item); keyFigure && keyFigure->GetOwner() == &keyFigures) {
        // Calculate returns the key figure's own cached series, so a clone is handed out. For a
        // key figure still under way the cache is empty and the reference gives null, which is
        // what stops a cycle.
        const model::TRealList* series = keyFigure->Calculate();
        return series ? series->Clone() : nullptr;
    }
    if (const auto* value = dynamic_cast<const TKZValue*>(item))
        return EncodedValueSeries(keyFigures, value->Value());
    structure::TGlobalParamList& globals = model.GlobalParams();
    // The list of global parameters also keeps its evaluated series, hence the clone here too.
    if (const int position = globals.IndexOf(item); position >= 0) {
        const model::TRealList* series = globals.Evaluate(position);
        return series ? series->Clone() : nullptr;
    }
    const auto* referable = dynamic_cast<const TReferable*>(item);
    if (const int position = model.KSTParams().IndexOf(referable); position >= 0)
        return NodeParamValues(model, StructureKind::KST, model.Strukt(StructureKind::KST).Root(),
                               model.KSTParams().GetParam(position)->GetId());
    if (const int position = model.KTParams().IndexOf(referable); position >= 0)
        return NodeParamValues(model, StructureKind::KT, model.Strukt(StructureKind::KT).Root(),
                               model.KTParams().GetParam(position)->GetId());
    if (const auto* data = dynamic_cast<const structure::TNodeData*>(item); IsAccountRecord(model, data))
        return AccountResult(model, data->GetId());
    return nullptr;
}

} // namespace

// ------------------------------------------------------------ evaluation

TKeyFigureTableRow KeyFigureTableRow(int code)
{
    struct TRange {
        // The offset is one less than the first code of the range. The ranges do not overlap, so a
        // new one must start after 97 or split an existing one.
        int first, last, report, offset;
    };
    // Each range reads its report's rows from 1; the single codes row 1.
    static constexpr TRange kRanges[] = {
        {1, 14, 7, 0},   {15, 36, 9, 14}, {37, 56, 4, 36}, {57, 83, 3, 56}, {84, 87, 6, 83},
        {88, 88, 10, 87}, {89, 89, 11, 88}, {90, 90, 5, 89}, {91, 91, 12, 90}, {92, 94, 13, 91},
        {95, 95, 14, 94}, {96, 96, 15, 95}, {97, 97, 0, 96},
    };
    for (const TRange& range : kRanges)
        if (code >= range.first && code <= range.last)
            return TKeyFigureTableRow{range.report, code - range.offset};
    return TKeyFigureTableRow{};
}

// Splits the value into two signed 16-bit halves whose signs choose the source. 196613 is 3 *
// 65536 + 5, so high 3 and low 5 read parameter 5 at KT node 3; -196603 gives high -3 and low 5,
// parameter 5 at KST node 3. With low 0, the high half is a table code: 40 * 65536 reads code 40.
std::unique_ptr<model::TRealList> EncodedValueSeries(TKZList& keyFigures, std::int32_t value)
{
    // The halves are cut from the unsigned form, so the shift brings in no sign bits; the cast to
    // 16 bits then restores each half's own sign.
    const auto low = std::int16_t(std::uint32_t(value) & 0xFFFFu);
    const auto high = std::int16_t(std::uint32_t(value) >> 16);
    structure::TPlanModel& model = keyFigures.Model();
    if (low == 0)
        return TableRowSeries(keyFigures, high);
    if (low > 0) {
        if (high > 0)
            return NodeParamValues(model, StructureKind::KT, model.Strukt(StructureKind::KT).FindNodeById(high), low);
        if (high < 0)
            return NodeParamValues(model, StructureKind::KST, model.Strukt(StructureKind::KST).FindNodeById(-high),
                                   low);
        return nullptr;
    }
    // From here low is negative. With high 4 and low -13 the cube of cost unit 4 is read with kind
    // 3; with high -4 and low -13 it is account 13 at cost centre 4.
    if (high > 0)
        return CostUnitCubeSeries(keyFigures, high, low);
    if (high < 0)
        return CostCentreAccountSeries(model, -high, -low);
    return nullptr;
}

// The interpreter's way to the data behind a handle. Pending window events are processed after
// every reference, so the program keeps responding during a long calculation.
std::unique_ptr<model::TRealList> KeyFigureSeries(TKZList& keyFigures, model::THandle reference)
{
    std::unique_ptr<model::TRealList> series = ReferenceSeries(keyFigures, model::Handles().Resolve(reference));
    platform::Ui().ProcessEvents();
    return series;
}

// ------------------------------------------------------------ TKZ

TKZ::TKZ(shell::TWatchIt& watcher, TKZList* owner) : m_watcher(watcher), m_owner(owner) {}

TKZ::~TKZ() = default;

void TKZ::SetName(const QString& text)
{
    m_watcher.ChangeValue(m_name, text, shell::ChangeKind::DataOnly);
}

void TKZ::SetShortName(const QString& text)
{
    m_watcher.ChangeValue(m_shortName, text, shell::ChangeKind::DataOnly);
}

void TKZ::SetUnit(const QString& text)
{
    m_watcher.ChangeValue(m_unit, text, shell::ChangeKind::DataOnly);
}

// The editable state as one value; StoreValues takes the same shape back. Its formula is the
// in-memory form with handles.
TKZ::TValue TKZ::Values() const
{
    return {m_name, m_shortName, m_unit, m_groupId, m_source.formula};
}

// Reports the first problem only, the name before the group. A result without a message or field
// set by this method means that both tests passed.
model::TApplyResult<TKZ::TField> TKZ::Check(const TValue& value) const
{
    model::TApplyResult<TField> result;
    if (value.name.trimmed().isEmpty()) {
        result.field = TField::Name;
        result.message = QStringLiteral("Bitte geben Sie eine Bezeichnung für die Kennzahl ein.");
        return result;
    }
    const TKZGroupeList* groups = m_owner ? m_owner->Groups() : nullptr;
    // Group -1 stands for no group and passes. The present group id passes too, even if no group
    // has it, so a key figure with such an id can still be edited in its other fields.
    if (value.groupId != -1 && value.groupId != m_groupId && (!groups || !groups->FindById(value.groupId))) {
        result.field = TField::Group;
        result.message = QStringLiteral("Die gewählte Kennzahlengruppe ist nicht vorhanden.");
    }
    return result;
}

// Writes the fields directly, without going through the watcher as the single setters do. Group
// and formula take their own routes because member counts, use counts and the cache depend on
// them.
void TKZ::StoreValues(const TValue& value)
{
    m_name = value.name;
    m_shortName = value.shortName;
    m_unit = value.unit;
    StoreGroup(value.groupId);
    StoreFormula(value.formula);
}

// Moves the key figure from one group's member count to the other's. Ids that name no group, such
// as -1, are skipped on either side. The old group is looked up by m_groupId, so that field is
// assigned last.
void TKZ::StoreGroup(std::int32_t groupId)
{
    if (groupId == m_groupId)
        return;
    if (TKZGroupeList* groups = m_owner ? m_owner->Groups() : nullptr) {
        if (TKZGroupe* old = groups->FindById(m_groupId))
            old->SetMemberCount(old->GetMemberCount() - 1);
        if (TKZGroupe* group = groups->FindById(groupId))
            group->SetMemberCount(group->GetMemberCount() + 1);
    }
    m_groupId = groupId;
}

void TKZ::StoreFormula(const QString& formula)
{
    if (formula == m_source.formula)
        return;
    // The old text is kept because MoveUses must take back exactly the uses it had counted. Just
    // this key figure's cache is dropped here; series of key figures that refer to it stay until
    // TKZList::ResetCaches.
    const QString old = m_source.formula;
    m_source.formula = formula;
    ResetCache();
    if (m_owner)
        m_owner->MoveUses(old, formula, this);
}

void TKZ::SetGroup(std::int32_t groupId)
{
    // An unchanged group is filtered out first, so the watcher hears of no change that did not
    // happen.
    if (groupId != m_groupId)
        m_watcher.Change([&] { StoreGroup(groupId); }, shell::ChangeKind::DataOnly);
}

void TKZ::SetFormula(const QString& formula)
{
    if (formula != m_source.formula)
        m_watcher.Change([&] { StoreFormula(formula); }, shell::ChangeKind::DataOnly);
}

bool TKZ::Edit()
{
    return platform::Ui().Edit(kEditorKind, *this);
}

QString TKZ::GetDisplayName() const
{
    // A unit of "EUR" shows as "Name [EUR]", an empty one as "Name [ - ]".
    return m_name + QStringLiteral(" [") + (m_unit.isEmpty() ? QStringLiteral(" - ") : m_unit) + QLatin1Char(']');
}

// Returns the cached series or computes it now. The pointer belongs to this key figure and is
// valid until its cache is reset. Null may also be a finished answer: m_calculated, not the
// pointer, tells whether the work was done.
const model::TRealList* TKZ::Calculate()
{
    if (m_calculated)
        return m_series.get();
    if (m_owner)
        return m_owner->Evaluate(*this);
    // Without a list no reference has anything to read, and there is no
    // horizon: the series holds no periods.
    m_calculated = true;
    m_series.reset();
    model::TInterpreter interpreter;
    interpreter.SetFormula(m_source.formula);
    m_series = interpreter.Evaluate(0);
    return m_series.get();
}

void TKZ::ResetCache()
{
    m_calculated = false;
    m_series.reset();
}

void TKZ::SetUseCount(std::int32_t n)
{
    // Taking back more uses than were counted stops at 0, so the count is never negative.
    m_useCount = std::max(n, 0);
}

// Books one row for the current pass. The row number goes up even when there is no series, because
// later passes find their rows by counting alone and must arrive at the numbers of the first pass.
void TKZ::BookIntoTable(const TVari& vari, TKumuFeld& table, bool firstPass, int parentNode, int& row)
{
    ++row;
    if (firstPass)
        table.AddRow(parentNode, GetDisplayName());
    if (const model::TRealList* series = Calculate()) {
        // A series may be shorter or longer than the horizon, so only the periods both have are
        // booked. Without a list there is no horizon and nothing is added.
        const int periods = std::min<int>(
            series->Count(), m_owner ? m_owner->Model().Time().GetPeriodCount() : 0);
        for (int period = 1; period <= periods; ++period)
            table.AddValue(row, vari.GetColumn(period), series->GetItem(period - 1));
    }
    // The series belongs to this pass's variant. Dropping it is harmless for rows still to come
    // only because BuildTable has calculated all key figures before the first is booked.
    ResetCache();
}

// ------------------------------------------------------------ TKZGroupe

void TKZGroupe::SetMemberCount(std::int32_t n)
{
    m_memberCount = std::max(n, 0);
}

bool TKZGroupe::Rename()
{
    // Asked before the input box opens, so the user does not type a name that could not be stored.
    if (!m_watcher.MayChange())
        return false;
    const std::optional<QString> answer =
        platform::Ui().InputText(QStringLiteral("Kennzahlengruppe umbenennen"), kGroupPrompt, m_name);
    return answer && m_watcher.ChangeValue(m_name, *answer, shell::ChangeKind::DataOnly);
}

// ------------------------------------------------------------ TKZGroupeList

TKZGroupeList::TKZGroupeList(shell::TWatchIt& watcher) : m_watcher(watcher) {}

TKZGroupeList::~TKZGroupeList() = default;

// A position outside the list gives null. FindById relies on this when it passes on the -1 of a
// failed search.
TKZGroupe* TKZGroupeList::GetItem(int position) const
{
    return position >= 0 && position < Count() ? m_groups[std::size_t(position)].get() : nullptr;
}

TKZGroupe* TKZGroupeList::FindById(std::int32_t id) const
{
    return GetItem(IndexOfId(id));
}

int TKZGroupeList::IndexOfId(std::int32_t id) const
{
    for (int i = 0; i < Count(); ++i)
        if (m_groups[std::size_t(i)]->m_id == id)
            return i;
    return -1;
}

// Null when changes are not allowed or the user cancels the input. The group stays owned by the
// list.
TKZGroupe* TKZGroupeList::NewGroup()
{
    if (!m_watcher.MayChange())
        return nullptr;
    const std::optional<QString> answer =
        platform::Ui().InputText(QStringLiteral("Neue Kennzahlengruppe"), kGroupPrompt, QString());
    if (!answer)
        return nullptr;
    // The counter is raised after each use, so at the largest int32 another group would overflow
    // it. Ids are not filled up from the gaps left by deleted groups.
    if (m_nextGroupId == std::numeric_limits<std::int32_t>::max())
        throw platform::Exception(QStringLiteral("Es können keine weiteren Kennzahlengruppen angelegt werden."));
    TKZGroupe* added = nullptr;
    m_watcher.Change(
        [&] {
            auto group = std::make_unique<TKZGroupe>(m_watcher);
            group->m_id = m_nextGroupId++;
            group->m_name = *answer;
            added = group.get();
            m_groups.push_back(std::move(group));
        },
        shell::ChangeKind::DataOnly);
    return added;
}

// A group that still has members is not deleted, so this relies on correct member counts. An
// invalid position also returns false.
bool TKZGroupeList::Delete(int position)
{
    const TKZGroupe* group = GetItem(position);
    if (!group || group->m_memberCount > 0)
        return false;
    return m_watcher.Change([&] { m_groups.erase(m_groups.begin() + position); }, shell::ChangeKind::DataOnly);
}

void TKZGroupeList::Exchange(int a, int b)
{
    if (a != b && GetItem(a) && GetItem(b))
        std::swap(m_groups[std::size_t(a)], m_groups[std::size_t(b)]);
}

// Ids start again at 0, so a key figure kept from before could match a new group; both lists
// belong together.
void TKZGroupeList::Clear()
{
    m_groups.clear();
    m_nextGroupId = 0;
}

// Reads into a separate object and leaves the current groups alone, so a file that breaks off
// halfway changes nothing until TakeContents is called.
TKZGroupeList::TContents TKZGroupeList::ReadContents(platform::BinaryReader& reader, shell::TWatchIt& watcher)
{
    TContents contents;
    contents.nextGroupId = reader.ReadI32();
    const std::int32_t count = reader.ReadI32();
    // Each group needs at least 12 bytes, so with 36 bytes left a count above 3 cannot be true.
    // Dividing the rest avoids the overflow that multiplying the count could cause.
    if (count < 0 || count > reader.Remaining() / kMinGroupSize)
        BadFile();
    contents.groups.reserve(std::size_t(count));
    for (std::int32_t i = 0; i < count; ++i) {
        auto group = std::make_unique<TKZGroupe>(watcher);
        group->m_id = reader.ReadI32();
        // A saved group always has its id; -1 would claim every key figure
        // without a group.
        if (group->m_id < 0)
            BadFile();
        reader.ReadI32(); // member count: recounted from the key figures
        group->m_name = ReadText(reader);
        // New groups must not take an id that is in use.
        if (group->m_id >= contents.nextGroupId && group->m_id < std::numeric_limits<std::int32_t>::max())
            contents.nextGroupId = group->m_id + 1;
        contents.groups.push_back(std::move(group));
    }
    return contents;
}

// Cannot fail halfway: it assigns a number and moves the vector, and the old groups are freed.
void TKZGroupeList::TakeContents(TContents&& contents)
{
    m_nextGroupId = contents.nextGroupId;
    m_groups = std::move(contents.groups);
}

void TKZGroupeList::LoadFromFile(platform::BinaryReader& reader)
{
    TakeContents(ReadContents(reader, m_watcher));
}

// The order of fields must stay that of ReadContents. The member count is written to keep the
// layout, though reading skips it.
void TKZGroupeList::SaveToFile(platform::BinaryWriter& writer) const
{
    writer.WriteI32(m_nextGroupId);
    writer.WriteI32(Count());
    for (const auto& group : m_groups) {
        writer.WriteI32(group->m_id);
        writer.WriteI32(group->m_memberCount);
        writer.WriteLongString(group->m_name);
    }
}

// Books all rows of one pass, group by group and then the rest. Later passes add no rows and find
// them by counting, so groups, members and their order must not change between the passes of one
// table.
void TKZGroupeList::BookAll(TKumuFeld& table, bool firstPass, TKZList& keyFigures) const
{
    // Runs through the whole table and starts at 1 for the first row. Groups of two and one
    // members take rows 1 to 3 and 4 to 5, and the header of the ungrouped ones is row 6.
    int row = 0;
    // A header row of empty cells; in the first pass its node, under which
    // the members go.
    const auto bookHeader = [&](const QString& name) {
        ++row;
        // In later passes the node number is 0, which does no harm because BookIntoTable uses the
        // parent only when it adds a row.
        const model::TNode* node = firstPass ? table.AddRow(0, name) : nullptr;
        return node ? int(node->GetNumber()) : 0;
    };
    bool groupBooked = false;
    for (const auto& group : m_groups) {
        const std::vector<TKZ*> members = keyFigures.GetByGroup(group->m_id);
        // A group without members gets no header and uses up no row number.
        if (members.empty())
            continue;
        const int header = bookHeader(group->m_name);
        groupBooked = true;
        for (TKZ* keyFigure : members)
            keyFigure->BookIntoTable(keyFigures.Model().Vari(), table, firstPass, header, row);
    }
    // A key figure whose group id names no group is shown with those of no
    // group rather than not at all.
    std::vector<TKZ*> others;
    for (int i = 0; i < keyFigures.Count(); ++i)
        if (IndexOfId(keyFigures.GetItem(i)->GetGroup()) < 0)
            others.push_back(keyFigures.GetItem(i));
    if (others.empty())
        return;
    // The extra header appears only if a group came before it. Without any, the key figures stand
    // directly at the top level, under parent 0.
    const int parent = groupBooked ? bookHeader(kOtherGroupName) : 0;
    for (TKZ* keyFigure : others)
        keyFigure->BookIntoTable(keyFigures.Model().Vari(), table, firstPass, parent, row);
}

// ------------------------------------------------------------ TKZList

TKZList::TKZList(structure::TPlanModel& model, TCalcTable& registry) : m_model(model), m_registry(registry)
{
    // The handle registry must outlive the key figures, which leave it when
    // they are freed.
    model::Handles();
}

TKZList::~TKZList() = default;

TKZ* TKZList::GetItem(int position) const
{
    return position >= 0 && position < Count() ? m_items[std::size_t(position)].get() : nullptr;
}

TKZ* TKZList::FindById(std::int32_t id) const
{
    for (const auto& item : m_items)
        if (item->m_id == id)
            return item.get();
    return nullptr;
}

// The position of a key figure of this list, or -1. Objects of another type and key figures of
// another list are sorted out before the search.
int TKZList::IndexOf(const model::THandleObject* item) const
{
    const auto* keyFigure = dynamic_cast<const TKZ*>(item);
    if (!keyFigure || keyFigure->m_owner != this)
        return -1;
    for (int i = 0; i < Count(); ++i)
        if (m_items[std::size_t(i)].get() == keyFigure)
            return i;
    return -1;
}

TKZ* TKZList::NewKeyFigure()
{
    if (!m_model.Watcher().MayChange())
        return nullptr;
    if (m_nextId == std::numeric_limits<std::int32_t>::max())
        throw platform::Exception(QStringLiteral("Es können keine weiteren Kennzahlen angelegt werden."));
    // Filled inside the change, so it stays null if the change is not carried out.
    TKZ* added = nullptr;
    m_model.Watcher().Change(
        [&] {
            auto keyFigure = std::make_unique<TKZ>(m_model.Watcher(), this);
            keyFigure->m_id = m_nextId++;
            // Count() is read before the insertion, so it is the position the new key figure is
            // about to take.
            keyFigure->m_position = Count();
            added = keyFigure.get();
            m_items.push_back(std::move(keyFigure));
        },
        shell::ChangeKind::DataOnly);
    return added;
}

// Takes back everything the key figure had counted before it is freed: its place in the group and
// the uses its formula made of others. The stored positions of those behind it stay as they are
// until RenewPositions.
void TKZList::Delete(int position)
{
    TKZ* keyFigure = GetItem(position);
    if (!keyFigure)
        return;
    m_model.Watcher().Change(
        [&] {
            if (TKZGroupe* group = m_groups ? m_groups->FindById(keyFigure->m_groupId) : nullptr)
                group->SetMemberCount(group->GetMemberCount() - 1);
            MoveUses(keyFigure->m_source.formula, QString(), keyFigure);
            // Comes last because keyFigure points to the object that is freed here.
            m_items.erase(m_items.begin() + position);
        },
        shell::ChangeKind::DataOnly);
}

// Swaps the places in the list and leaves each m_position alone; RenewPositions brings them into
// line. Equal or invalid positions do nothing.
void TKZList::Exchange(int a, int b)
{
    if (a != b && GetItem(a) && GetItem(b))
        std::swap(m_items[std::size_t(a)], m_items[std::size_t(b)]);
}

void TKZList::RenewPositions()
{
    for (std::size_t i = 0; i < m_items.size(); ++i)
        m_items[i]->m_position = std::int32_t(i);
}

void TKZList::Clear()
{
    // The groups and their counts are not touched here.
    m_items.clear();
    m_values.clear();
    m_nextId = 0;
}

std::vector<TKZ*> TKZList::GetByGroup(std::int32_t groupId) const
{
    std::vector<TKZ*> members;
    for (const auto& item : m_items)
        if (item->m_groupId == groupId)
            members.push_back(item.get());
    return members;
}

model::THandle TKZList::EncodedValueHandle(std::int32_t value)
{
    return ValueObject(m_values, value)->Handle();
}

std::optional<std::int32_t> TKZList::EncodedValueOf(model::THandle handle) const
{
    const auto* value = dynamic_cast<const TKZValue*>(model::Handles().Resolve(handle));
    if (!value)
        return std::nullopt;
    // Only the list's own stand-ins.
    const auto it = m_values.find(value->Value());
    if (it == m_values.end() || it->second.get() != value)
        return std::nullopt;
    return value->Value();
}

bool TKZList::Edit()
{
    const bool closed = platform::Ui().Edit(kEditorKind, *this);
    if (closed)
        RenewPositions();
    return closed;
}

// Appends to the list passed in and returns it, so several sources can be chained. The excluded
// key figure is left out of the choice; null offers all of them.
structure::TReferenceList TKZList::AddReferenceEntries(const TKZ* excluded, structure::TReferenceList list) const
{
    for (const auto& item : m_items)
        if (item.get() != excluded)
            list.push_back(structure::TReferenceEntry{1, QStringLiteral("KNZ : "), item->m_name, item->Handle()});
    return list;
}

// ------------------------------------------------------------ use counts

std::vector<TKZ*> TKZList::KeyFigureOccurrences(const QString& formula, const TKZ* self) const
{
    // The stored-form writer visits every live reference once per occurrence,
    // pairing the marks as the interpreter does.
    std::vector<TKZ*> found;
    // The converted text is thrown away; the callback serves only to collect. A key figure named
    // twice is therefore found twice and counts as two uses, while a reference to self is left
    // out.
    structure::FormulaToStored(formula, [&](TReferable* item) -> std::optional<TStoredRef> {
        auto* keyFigure = dynamic_cast<TKZ*>(item);
        if (keyFigure && keyFigure->m_owner == this && keyFigure != self)
            found.push_back(keyFigure);
        return std::nullopt;
    });
    return found;
}

// Changes the counts by the difference between two formulas. If the old one names a key figure
// twice and the new one once, a count of 3 goes to 1 and then to 2. An empty text serves as the
// other side when a formula disappears.
void TKZList::MoveUses(const QString& oldFormula, const QString& newFormula, const TKZ* self)
{
    for (TKZ* keyFigure : KeyFigureOccurrences(oldFormula, self))
        keyFigure->SetUseCount(keyFigure->m_useCount - 1);
    for (TKZ* keyFigure : KeyFigureOccurrences(newFormula, self))
        keyFigure->SetUseCount(keyFigure->m_useCount + 1);
}

void TKZList::Recount()
{
    // All counts are cleared before any formula is read, since a formula can raise the count of
    // any key figure, earlier or later in the list.
    for (const auto& item : m_items)
        item->m_useCount = 0;
    for (const auto& item : m_items)
        for (TKZ* keyFigure : KeyFigureOccurrences(item->m_source.formula, item.get()))
            ++keyFigure->m_useCount;
    if (!m_groups)
        return;
    std::unordered_map<std::int32_t, std::int32_t> members;
    for (const auto& item : m_items)
        ++members[item->m_groupId];
    for (int i = 0; i < m_groups->Count(); ++i) {
        TKZGroupe* group = m_groups->GetItem(i);
        // Groups no key figure names are set to 0 and not skipped, or they would keep an old count
        // and could not be deleted.
        const auto it = members.find(group->GetId());
        group->SetMemberCount(it == members.end() ? 0 : it->second);
    }
}

// ------------------------------------------------------------ files

void TKZList::SetDirectory(const QString& folder)
{
    m_folder = platform::WithTrailingSeparator(folder);
}

QString TKZList::GetFileName() const
{
    return m_folder + kFileName;
}

void TKZList::LoadFromFile(const QString& fileName)
{
    LoadFromBytes(platform::ReadFileBytes(fileName.isEmpty() ? GetFileName() : fileName));
}

void TKZList::SaveToFile(const QString& fileName) const
{
    // The project's own list is a working copy; a file the user names is kept.
    if (fileName.isEmpty())
        platform::WriteFileBytes(GetFileName(), SaveToBytes(), platform::FileSync::None);
    else
        platform::WriteFileBytes(fileName, SaveToBytes());
}

// Replaces the handles of a formula by kind and id. Handles belong to the running program, whereas
// the ids can be found again after a load. Each kind written here needs its counterpart in the
// resolve step of LoadFromBytes.
QString TKZList::ToStored(const QString& formula) const
{
    return structure::FormulaToStored(formula, [this](TReferable* item) -> std::optional<TStoredRef> {
        if (const auto* keyFigure = dynamic_cast<const TKZ*>(item); keyFigure && keyFigure->m_owner == this)
            return TStoredRef{kRefKeyFigure, keyFigure->m_id};
        if (const std::optional<std::int32_t> id = m_model.GlobalParams().GlobalParamId(item))
            return TStoredRef{kRefGlobal, *id};
        if (const int position = m_model.KSTParams().IndexOf(item); position >= 0)
            return TStoredRef{kRefKSTParam, m_model.KSTParams().GetParam(position)->GetId()};
        if (const int position = m_model.KTParams().IndexOf(item); position >= 0)
            return TStoredRef{kRefKTParam, m_model.KTParams().GetParam(position)->GetId()};
        if (const auto* data = dynamic_cast<const structure::TNodeData*>(item); IsAccountRecord(m_model, data))
            return TStoredRef{kRefAccount, data->GetId()};
        if (const auto* value = dynamic_cast<const TKZValue*>(item))
            return TStoredRef{kRefValue, value->Value()};
        return std::nullopt;
    });
}

// Writes the counter, the number of records, the records and then the groups. LoadFromBytes
// expects this order, and kMinRecordSize must follow any change to the fields.
QByteArray TKZList::SaveToBytes() const
{
    QByteArray bytes;
    platform::BinaryWriter writer(bytes);
    writer.WriteI32(m_nextId);
    writer.WriteI32(Count());
    for (const auto& item : m_items) {
        writer.WriteI32(item->m_id);
        writer.WriteLongString(item->m_name);
        writer.WriteLongString(item->m_shortName);
        writer.WriteLongString(item->m_unit);
        writer.WriteI32(item->m_useCount);
        writer.WriteI32(item->m_groupId);
        writer.WriteI32(kSourceSize);
        // The formula is translated in a copy, so the list in memory keeps its handles and stays
        // usable after saving.
        model::TSourceRec stored;
        model::AssignSourceRec(item->m_source, stored);
        stored.formula = ToStored(item->m_source.formula);
        model::WriteSourceRec(stored, writer);
    }
    if (m_groups) {
        m_groups->SaveToFile(writer);
    } else {
        // Stand for the next group id and a count of 0, which ReadContents takes as an empty group
        // list.
        writer.WriteI32(0);
        writer.WriteI32(0);
    }
    return bytes;
}

// Reads everything into local objects first and replaces the list only at the end. An error while
// reading or translating leaves the present key figures, values and groups in place.
void TKZList::LoadFromBytes(const QByteArray& bytes)
{
    platform::BinaryReader reader(bytes);
    std::int32_t nextId = reader.ReadI32();
    const std::int32_t count = reader.ReadI32();
    // The smallest possible record limits the count before memory is reserved for it.
    if (count < 0 || count > reader.Remaining() / kMinRecordSize)
        BadFile();
    std::vector<std::unique_ptr<TKZ>> items;
    items.reserve(std::size_t(count));
    for (std::int32_t i = 0; i < count; ++i) {
        auto keyFigure = std::make_unique<TKZ>(m_model.Watcher(), this);
        keyFigure->m_id = reader.ReadI32();
        keyFigure->m_name = ReadText(reader);
        keyFigure->m_shortName = ReadText(reader);
        keyFigure->m_unit = ReadText(reader);
        reader.ReadI32(); // usage count: recounted from the formulas
        keyFigure->m_groupId = reader.ReadI32();
        // A record of another size would shift every field behind it, so it is refused before the
        // record is read.
        if (reader.ReadI32() != kSourceSize)
            BadFile();
        model::ReadSourceRec(reader, keyFigure->m_source);
        keyFigure->m_position = i;
        // New key figures must not take an id that is in use.
        if (keyFigure->m_id >= nextId && keyFigure->m_id < std::numeric_limits<std::int32_t>::max())
            nextId = keyFigure->m_id + 1;
        items.push_back(std::move(keyFigure));
    }
    // The groups are read even if no group list is attached; they are then dropped.
    TKZGroupeList::TContents groups = TKZGroupeList::ReadContents(reader, m_model.Watcher());

    // References name the loaded objects only once every record is read, so
    // that a key figure may refer to a later one.
    std::unordered_map<std::int32_t, TKZ*> byId;
    // If an id occurs twice, emplace keeps the first, which is also the one FindById returns.
    for (const auto& item : items)
        byId.emplace(item->m_id, item.get());
    TValueObjects values;
    const auto resolve = [&](const TStoredRef& ref) -> TReferable* {
        switch (ref.kind) {
        case kRefKeyFigure: {
            const auto it = byId.find(ref.id);
            return it == byId.end() ? nullptr : it->second;
        }
        case kRefGlobal:
            return m_model.GlobalParams().FindParamById(ref.id);
        case kRefKSTParam:
            return m_model.KSTParams().FindParamById(ref.id);
        case kRefKTParam:
            return m_model.KTParams().FindParamById(ref.id);
        case kRefAccount:
            return structure::NodeDataOf(m_model.Strukt(StructureKind::KA).FindNodeById(ref.id));
        case kRefValue:
            return ValueObject(values, ref.id);
        default:
            return nullptr;
        }
    };
    // Until this loop the formulas still hold kind-and-id pairs, so nothing may calculate or count
    // the new key figures earlier.
    for (const auto& item : items)
        item->m_source.formula = structure::FormulaToHandles(item->m_source.formula, resolve);

    m_items = std::move(items);
    m_values = std::move(values);
    m_nextId = nextId;
    if (m_groups)
        m_groups->TakeContents(std::move(groups));
    // Needs the new items, their translated formulas and the new groups all in place, so it comes
    // last.
    Recount();
}

// ------------------------------------------------------------ calculation

const model::TRealList* TKZList::Evaluate(TKZ& start)
{
    if (start.m_calculated)
        return start.m_series.get();
    // Depth first over the key figures a formula names, on a stack of our
    // own, so that long chains of references do not grow the call stack. A
    // key figure counts as calculated from the moment it is reached: one
    // reached again while it is still under way reads as nothing.
    struct Frame {
        TKZ* keyFigure;
        std::vector<TKZ*> references;
        std::size_t next = 0;
    };
    std::vector<Frame> stack;
    const auto enter = [&](TKZ& keyFigure) {
        keyFigure.m_calculated = true;
        keyFigure.m_series.reset();
        // Adding a frame can move the whole stack in memory, so a reference to a frame must not be
        // used after this call; the loop fetches the top anew each round.
        stack.push_back(Frame{&keyFigure, KeyFigureOccurrences(keyFigure.m_source.formula, &keyFigure)});
    };
    enter(start);
    try {
        while (!stack.empty()) {
            Frame& top = stack.back();
            if (top.next < top.references.size()) {
                TKZ* reference = top.references[top.next++];
                if (!reference->m_calculated)
                    enter(*reference);
                continue;
            }
            // All references are marked by now, so the Calculate calls made from the interpreter
            // return at once and do not start a nested walk.
            Compute(*top.keyFigure);
            stack.pop_back();
        }
    } catch (...) {
        // What was not computed counts as not calculated.
        for (const Frame& frame : stack)
            frame.keyFigure->m_calculated = false;
        throw;
    }
    return start.m_series.get();
}

void TKZList::Compute(TKZ& keyFigure)
{
    // Only the formula counts; the cap and mode of the record are not used.
    model::TInterpreter interpreter;
    // Each series the interpreter asks for is fetched by handle, and the caller owns what it gets,
    // so computing does not change another key figure's cache.
    interpreter.OnGetSeries = [this](std::int32_t handle) { return KeyFigureSeries(*this, handle); };
    interpreter.SetFormula(keyFigure.m_source.formula);
    keyFigure.m_series = interpreter.Evaluate(m_model.Time().GetPeriodCount());
}

// Needed whenever the data or the variant changes, as no cache notices this by itself.
void TKZList::ResetCaches()
{
    for (const auto& item : m_items)
        item->ResetCache();
}

// ------------------------------------------------------------ the table

std::unique_ptr<TKumuFeld> TKZList::BuildTable(bool recalculateStructures)
{
    TVari& vari = m_model.Vari();
    auto table = std::make_unique<TKumuFeld>();
    vari.SetColumnTitles(*table);
    // An empty group list sends every key figure to the ungrouped part, so BookAll needs no case
    // of its own for a missing one.
    const TKZGroupeList noGroups(m_model.Watcher());
    const TKZGroupeList& groups = m_groups ? *m_groups : noGroups;

    vari.BeginRun();
    // Declared outside the loop because its last value is still needed: the slot that ends the run
    // tells whether deviation columns are to be filled.
    int slot = kRunOverSlot;
    try {
        bool firstPass = true;
        for (slot = vari.NextCalcSlot(kRunOverSlot); slot >= 0 && slot < kVariSlotCount;
             slot = vari.NextCalcSlot(slot)) {
            // The report tables are the run's and get nothing from here.
            if (recalculateStructures)
                structure::CalculateStructures(m_model, nullptr, nullptr,
                                               structure::kCalcDistributeDirectCosts | structure::kCalcOwnWindow);
            // Series cached for another variant or outside the table would
            // be read in place of this variant's.
            ResetCaches();
            // Everything is calculated before booking starts. Otherwise a row booked early would
            // have dropped its series, and a later key figure naming it would have to compute it
            // again.
            for (const auto& item : m_items)
                item->Calculate();
            groups.BookAll(*table, firstPass, *this);
            firstPass = false;
        }
    } catch (...) {
        // Series of the interrupted pass belong to its variant and must not be read outside the
        // run.
        ResetCaches();
        vari.EndRun();
        throw;
    }
    vari.EndRun();
    // Only possible now, since deviations compare columns that all passes must have filled before.
    if (slot == kDeviationPercentSlot || slot == kDeviationAmountSlot)
        FillDeviationColumns(*table, slot, vari.GetColumnsPerPeriod(), m_model.Time().GetPeriodCount(), true);
    return table;
}

void TKZList::ShowTable(const QString& title)
{
    // Asked first: without a window there is nothing to calculate for.
    structure::ITableWindows& windows = m_model.TableWindows();
    shell::TWatchIt& watcher = m_model.Watcher();
    // Read before the run, because both later decisions depend on the state from before it.
    const bool recalcRequired = watcher.GetNeedsRecalc();
    // If the reports could not be calculated, a recalculation is marked as still due and no table
    // is shown.
    if (!m_registry.CalculateTable(kReportBAB)) {
        watcher.MarkChanged(shell::ChangeKind::RecalcOnly);
        return;
    }
    // A run made the results anew; the data stays as it was.
    if (recalcRequired)
        watcher.CalculationFinished();
    // The passes recalculate the structures only if no recalculation was pending when the call
    // began.
    std::unique_ptr<TKumuFeld> table = BuildTable(!recalcRequired);
    if (table->GetRowCount() == 0)
        return;
    // The period captions stand over their variant columns, as in the
    // reports, when a period has more than one column.
    std::vector<TTitleObject> periods;
    const int perPeriod = m_model.Vari().GetColumnsPerPeriod();
    if (perPeriod > 1) {
        const model::TTime& time = m_model.Time();
        // With 3 columns per period, period 2 spans columns 4 to 6. Columns count from 1, while
        // PeriodToText takes the period from 0.
        for (int p = 1; p <= time.GetPeriodCount(); ++p)
            periods.push_back(TTitleObject{(p - 1) * perPeriod + 1, p * perPeriod, time.PeriodToText(p - 1, true)});
    }
    windows.ShowTableWithGroupTitles(kTableWindowKind, title.isEmpty() ? kDefaultTitle : title, std::move(table),
                                     periods);
}

} // namespace calc
