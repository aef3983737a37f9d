/*
 * Holds the global parameters, writes and reads them as a byte stream, and calculates their
 * series. Loaded formulas first name stored ids; ResolveReferences turns these into handles, and
 * m_resolved tells the setter, the writer and the calculation which form the texts hold.
 * SetFormula keeps m_ktRefs and m_kstRefs in step with the formulas, and Calculate uses them to
 * decide which trees to run before the parameters, since formulas read the root series from the
 * trees' cubes. Evaluate and ResolveReference call each other through the interpreter's callback;
 * the m_calculated mark ends that recursion.
 */
#include "structure/globalparams.h"

#include "calc/kumufeld.h"
#include "model/handles.h"
#include "model/horizon.h"
#include "model/interpreter.h"
#include "platform/binarystream.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/uiservices.h"
#include "shell/watchit.h"
#include "calc/calcform.h"
#include "structure/counters.h"
#include "structure/planmodel.h"
#include "structure/strukt.h"
#include "structure/units.h"

#include <QFile>

#include <algorithm>
#include <limits>

namespace structure {

namespace {

// Kind digits of stored global-parameter formula references.
constexpr int kRefGlobal = 1;
constexpr int kRefKTParam = 2;
constexpr int kRefKSTParam = 3;

// The exact length SaveToBytes writes for a formula record and the smallest one LoadFromBytes
// accepts.
constexpr int kFormulaRecordSize = model::SourceRecStreamSize();
// GlobalId, three text lengths, GlobalUseCount, GlobalMode, the formula's
// length and record, the time dynamics' header with its count.
constexpr qint64 kMinRecordSize = 4 + 3 * 4 + 4 + 1 + 4 + kFormulaRecordSize + model::TZD::kFileHeaderSize;

constexpr int kWindowMaximum = 50;

[[noreturn]] void BadFile()
{
    throw platform::EInOutError(platform::ReadErrorText());
}

bool Contains(const std::vector<TReferable*>& items, const TReferable* item)
{
    return std::find(items.begin(), items.end(), item) != items.end();
}

} // namespace

// ------------------------------------------------------------ TGlobalParam

TGlobalParam::TGlobalParam(TGlobalParamList& owner)
    : TOptionObject(owner.Model().Watcher()), m_owner(&owner), m_zd(owner.Model().Time().GetPeriodCount())
{
}

TGlobalParam::~TGlobalParam() = default;

// The defaulted destructor does not call SetFormula, so a counted parameter dropped without this
// call would leave the items its formula names counted as in use.
void TGlobalParam::Release(std::unique_ptr<TGlobalParam> param)
{
    if (param)
        param->SetFormula(model::TSourceRec{});
}

// Evaluate sets the mark when it reaches a parameter, before computing it, so during a calculation
// this can still answer the series of the previous one. Clearing the mark hides the series but
// does not free it.
const model::TRealList* TGlobalParam::GetValues() const
{
    return m_calculated ? m_values.get() : nullptr;
}

void TGlobalParam::SetValues(std::unique_ptr<model::TRealList> values)
{
    m_values = std::move(values);
}

void TGlobalParam::SetName(const QString& text)
{
    Store(m_name, text);
}

void TGlobalParam::SetShortName(const QString& text)
{
    Store(m_shortName, text);
}

void TGlobalParam::SetUnitName(const QString& text)
{
    Store(m_unitName, text);
}

void TGlobalParam::SetMode(std::uint8_t mode)
{
    Store(m_mode, mode);
}

void TGlobalParam::SetZD(const model::TZD& zd)
{
    if (!m_zd.Equals(&zd))
        ApplyChange([&] { m_zd = zd; });
}

// Works on the difference between the two sets of named items. With A and B in the old formula and
// B and C in the new one, A loses a use, C gains one and B is not touched, so B's count does not
// dip in between.
void TGlobalParam::SetFormula(const model::TSourceRec& formula)
{
    if (model::SourceRecEquals(m_formula, formula))
        return;
    // Copied before the assignment overwrites it, as the old items are looked up from this text
    // afterwards.
    const QString oldText = m_formula.formula;
    model::AssignSourceRec(formula, m_formula);
    // Before the owner resolved its references the texts hold stored ids,
    // not handles: they name nothing to count.
    if (!m_owner || m_owner->m_resolved) {
        const std::vector<TReferable*> before = ReferencedItems(oldText);
        const std::vector<TReferable*> after = ReferencedItems(m_formula.formula);
        for (TReferable* item : before) {
            if (Contains(after, item))
                continue;
            item->ChangeUseCount(-1);
            if (m_owner)
                m_owner->CountNodeRef(item, -1);
        }
        for (TReferable* item : after) {
            if (Contains(before, item))
                continue;
            item->ChangeUseCount(+1);
            if (m_owner)
                m_owner->CountNodeRef(item, +1);
        }
    }
    // Reported also when the references are still unresolved and nothing was counted.
    Changed(model::kRecalcRequired | model::kDataChanged);
}

void TGlobalParam::SetUseCount(std::int32_t n)
{
    m_useCount = CheckedCount(n);
}

// The own id is left out so that the dialog does not offer a parameter to its own formula. A
// parameter not added yet has id -1, while AddParam numbers a fresh list from 0, so it is offered
// all the others.
TReferenceList TGlobalParam::GetOperands() const
{
    TReferenceList operands;
    if (!m_owner)
        return operands;
    operands = m_owner->GetReferenceList(m_id, std::move(operands));
    operands = m_owner->Model().KTParams().GetReferenceList(-1, std::move(operands));
    operands = m_owner->Model().KSTParams().GetReferenceList(-1, std::move(operands));
    return operands;
}

bool TGlobalParam::TValue::operator==(const TValue& other) const
{
    return name == other.name && shortName == other.shortName && unitName == other.unitName
           && model::SourceRecEquals(formula, other.formula) && mode == other.mode && zd.Equals(&other.zd);
}

TGlobalParam::TValue TGlobalParam::Values() const
{
    TValue value;
    value.name = m_name;
    value.shortName = m_shortName;
    value.unitName = m_unitName;
    model::AssignSourceRec(m_formula, value.formula);
    value.mode = m_mode;
    value.zd = m_zd;
    return value;
}

// Answers the first broken rule with the field it belongs to; the empty result means there is
// none. A parameter not in the list yet is compared with every member, because the test for itself
// never matches.
model::TApplyResult<TGlobalParamField> TGlobalParam::Check(const TValue& value) const
{
    // Formulas name a global parameter by its name: one without a name, or
    // with another's, could not be told apart there. The abbreviation names
    // it in the lists and tables.
    const QString name = value.name.trimmed();
    // StoreValues keeps the texts with their blanks, so both sides are trimmed for each
    // comparison: " Lohn" collides with "lohn". An empty abbreviation is not compared, so several
    // parameters may go without one.
    const QString shortName = value.shortName.trimmed();
    if (name.isEmpty())
        return {QStringLiteral("Bitte geben Sie eine Bezeichnung für den Parameter ein."), TGlobalParamField::Name};
    if (m_owner) {
        for (const auto& other : m_owner->m_params) {
            if (other.get() == this)
                continue;
            if (other->m_name.trimmed().compare(name, Qt::CaseInsensitive) == 0)
                return {QStringLiteral("Es gibt schon einen globalen Parameter mit der Bezeichnung \"%1\".").arg(name),
                        TGlobalParamField::Name};
            if (!shortName.isEmpty() && other->m_shortName.trimmed().compare(shortName, Qt::CaseInsensitive) == 0)
                return {QStringLiteral("Die Abkürzung \"%1\" hat schon der globale Parameter \"%2\".")
                            .arg(shortName, other->m_name),
                        TGlobalParamField::ShortName};
        }
    }
    if (value.mode != kModeFormula && value.mode != kModeZD)
        return {QStringLiteral("Ein globaler Parameter folgt einer Zeitdynamik oder einer Rechenvorschrift."),
                TGlobalParamField::Rule};
    return {};
}

// Runs also on a parameter that is not in the list yet, from NewParamByDialog. The constructor has
// already set the owner, so the unit list and the reference counters are reached all the same.
void TGlobalParam::StoreValues(const TValue& value)
{
    if (!value.unitName.isEmpty() && m_owner)
        m_owner->Model().Units().AddUnit(value.unitName);
    SetName(value.name);
    SetShortName(value.shortName);
    SetFormula(value.formula);
    SetUnitName(value.unitName);
    SetMode(value.mode);
    SetZD(value.zd);
}

bool TGlobalParam::Edit()
{
    TGlobalParamEditRequest request;
    // Assigns only the value part of the request; its pointer and lists are filled separately
    // below.
    static_cast<TValue&>(request) = Values();
    request.param = this;
    request.operands = GetOperands();
    if (m_owner)
        request.units = m_owner->Model().Units().Units();
    return platform::Ui().Edit(kGlobalParamEditorKind, request);
}

// The time dynamics is adapted in either mode, so a parameter switched from formula back to time
// dynamics has one that fits the horizon. The calculated series is left alone until the next
// calculation replaces it.
void TGlobalParam::AdaptPeriods(int shift, int oldCount, int newCount)
{
    m_zd.AdaptToHorizon(shift, oldCount, newCount);
}

void TGlobalParam::MarkValuedPeriods(model::TValuedPeriods& periods) const
{
    if (m_mode == kModeZD)
        m_zd.MarkValuedPeriods(periods);
}

// ------------------------------------------------------------ TGlobalParamList

TGlobalParamList::TGlobalParamList(TPlanModel& model) : m_model(model)
{
    // The handle registry must outlive the parameters, which leave it when
    // they are freed.
    model::Handles();
}

TGlobalParamList::~TGlobalParamList() = default;

TGlobalParam* TGlobalParamList::GetParam(int position) const
{
    return position >= 0 && position < Count() ? m_params[std::size_t(position)].get() : nullptr;
}

TGlobalParam* TGlobalParamList::FindParamById(std::int32_t id) const
{
    for (const auto& param : m_params)
        if (param->m_id == id)
            return param.get();
    return nullptr;
}

// Decides by identity, not by type or id: a parameter not added yet, or one of another list, gets
// -1. GlobalParamId and GlobalReferences depend on this to ignore parameters that are not members.
int TGlobalParamList::IndexOf(const model::THandleObject* item) const
{
    if (!item)
        return -1;
    for (int i = 0; i < Count(); ++i)
        if (static_cast<const model::THandleObject*>(m_params[std::size_t(i)].get()) == item)
            return i;
    return -1;
}

// m_position has to equal the index in m_params, so this follows every insertion, removal and
// swap.
void TGlobalParamList::Renumber()
{
    for (std::size_t i = 0; i < m_params.size(); ++i)
        m_params[i]->m_position = std::int32_t(i);
}

// Marks no change itself; NewParamByDialog wraps the call in one. Ids count upwards and are not
// given out again after a deletion, so a reference left over from a deleted parameter does not
// come to name a new one.
TGlobalParam* TGlobalParamList::AddParam(std::unique_ptr<TGlobalParam> param)
{
    if (!param)
        return nullptr;
    // Tested before anything is altered, because raising the counter past its largest value would
    // overflow a signed integer.
    if (m_nextId == std::numeric_limits<std::int32_t>::max())
        throw platform::Exception(QStringLiteral("Es können keine weiteren globalen Parameter angelegt werden."));
    param->m_id = m_nextId++;
    param->m_owner = this;
    TGlobalParam* result = param.get();
    m_params.push_back(std::move(param));
    Renumber();
    return result;
}

bool TGlobalParamList::DeleteParam(int position)
{
    TGlobalParam* param = GetParam(position);
    if (!param || param->GetUseCount() > 0)
        return false;
    return m_model.Watcher().Change([&] {
        // Taken out of the list before the erase, which would otherwise free it before Release can
        // give back the uses. The removed parameter keeps its owner pointer, so m_ktRefs and
        // m_kstRefs still go down with its formula.
        std::unique_ptr<TGlobalParam> removed = std::move(m_params[std::size_t(position)]);
        m_params.erase(m_params.begin() + position);
        Renumber();
        TGlobalParam::Release(std::move(removed));
    });
}

void TGlobalParamList::ExchangeParams(int a, int b)
{
    if (a == b || !GetParam(a) || !GetParam(b))
        return;
    m_model.Watcher().Change(
        [&] {
            std::swap(m_params[std::size_t(a)], m_params[std::size_t(b)]);
            Renumber();
        },
        shell::ChangeKind::DataOnly);
}

TReferenceList TGlobalParamList::GetReferenceList(std::int32_t excludedId, TReferenceList list) const
{
    for (const auto& param : m_params) {
        if (param->m_id == excludedId)
            continue;
        list.push_back(TReferenceEntry{1, QStringLiteral("GP : "), param->m_name, param->Handle()});
    }
    return list;
}

// Global parameters fall through both tests, as they need no tree. The counters count formulas,
// not items: two formulas naming the same cost-unit parameter make 2, and its tree is calculated
// until both have dropped it.
void TGlobalParamList::CountNodeRef(const TReferable* item, int delta)
{
    if (dynamic_cast<const TKTParam*>(item))
        m_ktRefs = std::max(m_ktRefs + delta, 0);
    else if (dynamic_cast<const TKSTParam*>(item))
        m_kstRefs = std::max(m_kstRefs + delta, 0);
}

TReferable* TGlobalParamList::FindGlobalParam(std::int32_t id) const
{
    return FindParamById(id);
}

std::optional<std::int32_t> TGlobalParamList::GlobalParamId(const TReferable* item) const
{
    const auto* param = dynamic_cast<const TGlobalParam*>(item);
    if (!param || IndexOf(param) < 0)
        return std::nullopt;
    return param->m_id;
}

// ------------------------------------------------------------ file

QString TGlobalParamList::GetFileName() const
{
    return platform::WithTrailingSeparator(m_folder) + kFileName;
}

void TGlobalParamList::LoadFromFile()
{
    const QString path = GetFileName();
    const QByteArray bytes = platform::ReadFileBytes(path);
    // Read once per project open, also when it cannot be used: the next
    // save writes it again.
    QFile::remove(path);
    LoadFromBytes(bytes);
}

void TGlobalParamList::SaveToFile() const
{
    platform::WriteFileBytes(GetFileName(), SaveToBytes(), platform::FileSync::None);
}

// An empty list has nothing to resolve, so it counts as resolved. The folder stays, since it
// belongs to the project's place on disk and not to the contents.
void TGlobalParamList::Clear()
{
    m_params.clear();
    m_ktRefs = 0;
    m_kstRefs = 0;
    m_nextId = 0;
    m_resolved = true;
}

QByteArray TGlobalParamList::SaveToBytes() const
{
    // Gives the kind digit and id for an item. A global parameter counts only while it is in this
    // list; an item that fits none of the three kinds answers nothing and is stored as a lost
    // reference.
    const auto encode = [this](TReferable* item) -> std::optional<TStoredRef> {
        if (const std::optional<std::int32_t> id = GlobalParamId(item))
            return TStoredRef{kRefGlobal, *id};
        if (const auto* param = dynamic_cast<const TKTParam*>(item))
            return TStoredRef{kRefKTParam, param->GetId()};
        if (const auto* param = dynamic_cast<const TKSTParam*>(item))
            return TStoredRef{kRefKSTParam, param->GetId()};
        return std::nullopt;
    };

    QByteArray bytes;
    platform::BinaryWriter writer(bytes);
    // The fields go out in exactly the order in which LoadFromBytes reads them; a change here
    // needs the same change there.
    writer.WriteI32(m_nextId);
    writer.WriteI32(Count());
    for (const auto& param : m_params) {
        writer.WriteI32(param->m_id);
        writer.WriteLongString(param->m_name);
        writer.WriteLongString(param->m_shortName);
        writer.WriteLongString(param->m_unitName);
        writer.WriteI32(param->m_useCount);
        writer.WriteU8(param->m_mode);
        // The ids are put into a copy, so the parameter in memory keeps its handles and saving
        // does not disturb it.
        model::TSourceRec stored;
        model::AssignSourceRec(param->m_formula, stored);
        // Unresolved formulas still hold their stored form.
        if (m_resolved)
            stored.formula = FormulaToStored(param->m_formula.formula, encode);
        writer.WriteI32(kFormulaRecordSize);
        model::WriteSourceRec(stored, writer);
        param->m_zd.SaveToFile(writer);
    }
    return bytes;
}

// Everything is read into a local list first and taken over only at the end, so an exception at
// any record leaves the present list untouched.
void TGlobalParamList::LoadFromBytes(const QByteArray& bytes)
{
    platform::BinaryReader reader(bytes);
    const std::int32_t nextId = reader.ReadI32();
    const std::int32_t count = reader.ReadI32();
    // Limits the count before memory is reserved for it. Dividing the remaining bytes avoids the
    // overflow a multiplication could have: when less than one smallest record is left the
    // quotient is 0, and only a count of 0 passes.
    if (count < 0 || count > reader.Remaining() / kMinRecordSize)
        BadFile();
    std::vector<std::unique_ptr<TGlobalParam>> params;
    params.reserve(std::size_t(count));
    for (std::int32_t i = 0; i < count; ++i) {
        auto param = std::make_unique<TGlobalParam>(*this);
        // The members are written directly, not through the setters: loading must not report
        // changes, nor move use counts while the formulas still hold stored ids.
        param->m_id = reader.ReadI32();
        param->m_name = reader.ReadLongString();
        param->m_shortName = reader.ReadLongString();
        param->m_unitName = reader.ReadLongString();
        // Formulas move the count one by one later on; a negative one reads as
        // 0, as it always did.
        const std::int32_t stored = reader.ReadI32();
        if (stored > kMaxStoredCount)
            BadFile();
        param->m_useCount = std::max(stored, 0);
        param->m_mode = reader.ReadU8();
        const std::int32_t length = reader.ReadI32();
        if (length < kFormulaRecordSize || length > reader.Remaining())
            BadFile();
        // The whole record is consumed even when it is longer than the known form, so the reader
        // stands at the time dynamics afterwards. A length of 1030 moves it by 1030 bytes, not by
        // 1022.
        const QByteArray record = reader.ReadBytes(length);
        model::ReadSourceRec(reinterpret_cast<const std::uint8_t*>(record.constData()), record.size(),
                             param->m_formula);
        param->m_zd = std::move(*model::TZD::CreateFromFile(reader));
        params.push_back(std::move(param));
    }

    // Has to come before the assignments below, because it also resets the id counter and sets
    // m_resolved to true.
    Clear();
    m_nextId = nextId;
    m_params = std::move(params);
    m_resolved = false;
    Renumber();
}

// Needs both node parameter tables loaded, as the ids are looked up there. A second call does
// nothing; it would otherwise read handles as stored ids.
void TGlobalParamList::ResolveReferences()
{
    if (m_resolved)
        return;
    const auto resolve = [this](const TStoredRef& ref) -> TReferable* {
        switch (ref.kind) {
        case kRefGlobal:
            return FindParamById(ref.id);
        case kRefKTParam:
            return m_model.KTParams().FindParamById(ref.id);
        case kRefKSTParam:
            return m_model.KSTParams().FindParamById(ref.id);
        default:
            return nullptr;
        }
    };
    m_ktRefs = 0;
    m_kstRefs = 0;
    for (const auto& param : m_params) {
        // Written past SetFormula, which would add a use to items whose stored counts already
        // include this formula, and would report a change.
        param->m_formula.formula = FormulaToHandles(param->m_formula.formula, resolve);
        // Counted as SetFormula counts them, once per item named.
        for (const TReferable* item : ReferencedItems(param->m_formula.formula))
            CountNodeRef(item, +1);
    }
    m_resolved = true;
}

// ------------------------------------------------------------ calculation

std::vector<TGlobalParam*> TGlobalParamList::GlobalReferences(const TGlobalParam& param) const
{
    std::vector<TGlobalParam*> references;
    // In time-dynamics mode a formula may still be present but is not calculated, so what it names
    // need not be evaluated first. Unresolved texts hold no handles to follow.
    if (param.m_mode == TGlobalParam::kModeZD || !m_resolved)
        return references;
    for (TReferable* item : ReferencedItems(param.m_formula.formula)) {
        // Cost-unit and cost-centre parameters are dropped here: their series come from the result
        // cubes and set no order among the global parameters.
        auto* other = dynamic_cast<TGlobalParam*>(item);
        if (other && IndexOf(other) >= 0)
            references.push_back(other);
    }
    return references;
}

// Evaluate calls this once the global parameters the formula names are computed or, in a cycle, at
// least marked. The callback's own call of Evaluate therefore returns at once instead of
// descending again.
void TGlobalParamList::Compute(TGlobalParam& param)
{
    std::unique_ptr<model::TRealList> values;
    if (param.m_mode == TGlobalParam::kModeZD) {
        values = std::make_unique<model::TRealList>(param.m_zd.Values());
    } else {
        model::TInterpreter interpreter;
        interpreter.OnGetSeries = [this](std::int32_t handle) -> std::unique_ptr<model::TRealList> {
            if (!m_resolved)
                return nullptr;
            return ResolveReference(model::Handles().Resolve(handle));
        };
        interpreter.SetSource(param.m_formula);
        values = interpreter.Evaluate(Model().Time().GetPeriodCount());
    }
    // Stored only after the evaluation is finished, because a formula in a cycle may read this
    // parameter's previous series while it runs.
    param.SetValues(std::move(values));
}

const model::TRealList* TGlobalParamList::Evaluate(int position)
{
    TGlobalParam* start = GetParam(position);
    if (!start)
        return nullptr;
    // True also for a parameter still waiting on the stack, whose series is then the previous one
    // or nullptr.
    if (start->m_calculated)
        return start->m_values.get();

    // Depth first over the global parameters a formula names, on a stack of
    // our own. A parameter is marked when it is reached, so one reached again
    // while it is still on the stack (a cycle) is not entered: its formula's
    // reader gets its series of the previous calculation.
    struct Frame {
        TGlobalParam* param;
        std::vector<TGlobalParam*> references;
        // The index of the next reference to look at. The parameter is computed when this has
        // passed the last one.
        std::size_t next = 0;
    };
    std::vector<Frame> stack;
    start->m_calculated = 1;
    stack.push_back(Frame{start, GlobalReferences(*start)});
    try {
        // If A names B and C, and B names C, then A, B and C are pushed in turn and computed as C,
        // B, A; when A comes to C it is already marked. If A and B name each other, B is computed
        // first with A's old series, then A with B's new one.
        while (!stack.empty()) {
            Frame& top = stack.back();
            if (top.next < top.references.size()) {
                TGlobalParam* reference = top.references[top.next++];
                if (!reference->m_calculated) {
                    reference->m_calculated = 1;
                    // Growing the vector can move its frames, so the reference top must not be
                    // used after this line; the loop fetches it anew.
                    stack.push_back(Frame{reference, GlobalReferences(*reference)});
                }
                continue;
            }
            TGlobalParam* param = top.param;
            platform::NamingOverflow([&] { Compute(*param); },
                                     [&] { return QStringLiteral("globalem Parameter „%1“").arg(param->m_name); });
            // Removed only after the computation succeeded. When it raises, the parameter is still
            // on the stack and loses its mark with those waiting for it, while parameters already
            // finished keep theirs.
            stack.pop_back();
        }
    } catch (...) {
        // What was not computed counts as not calculated.
        for (const Frame& frame : stack)
            frame.param->m_calculated = 0;
        throw;
    }
    return start->m_values.get();
}

std::unique_ptr<model::TRealList> TGlobalParamList::NodeParamSeries(const TParam& param, const TParamList& table,
                                                                    StructureKind tree) const
{
    const TNodeData* root = NodeDataOf(m_model.Strukt(tree).Root());
    if (!root)
        return nullptr;
    model::TAlea& cube = m_model.Cube(tree == StructureKind::KT ? kKTResuCube : kKSTResuCube);
    std::unique_ptr<model::TRealList> sum;
    // Only columns that add something count towards the mean. Columns of 4, 0 and 6 give a sum of
    // 10 from two columns: 5 for category 1, 10 for any other. A column with a value in just one
    // period counts in all periods.
    int contributing = 0;
    for (int column = 0; column < table.GetPropertyCount(); ++column) {
        model::TAleaObjectRef stored(
            cube.GetObject({root->GetId(), param.GetId(), table.GetProperty(column)->columnId}, false));
        // The cast gives nullptr both for a missing entry and for one of another type, so either
        // is skipped.
        const auto* series = dynamic_cast<const model::TAleaRealList*>(stored.get());
        if (!series || series->Values().IsZero())
            continue;
        if (sum)
            sum->Add(&series->Values());
        else
            sum = series->Values().Clone();
        // Reached for the cloned first series and for each added one. The clone keeps the
        // additions and the division out of the series stored in the cube.
        ++contributing;
    }
    if (!sum)
        return nullptr;
    // A specific quantity is read as the mean of the columns that have one.
    if (param.GetCategory() == 1 && contributing > 1)
        for (int i = 0; i < sum->Count(); ++i)
            sum->SetItem(i, sum->GetItem(i) / contributing);
    return sum;
}

std::unique_ptr<model::TRealList> TGlobalParamList::ResolveReference(const model::THandleObject* item)
{
    if (!item)
        return nullptr;
    const int position = IndexOf(item);
    if (position >= 0) {
        const model::TRealList* values = Evaluate(position);
        // The caller receives a copy it owns; the evaluated series stays with the parameter, where
        // other formulas read it.
        return values ? values->Clone() : nullptr;
    }
    const auto* referable = dynamic_cast<const TReferable*>(item);
    if (!referable)
        return nullptr;
    // Membership in the model's own table decides, not the type, so a node parameter of another
    // table contributes nothing.
    if (const TKTParamList& table = m_model.KTParams(); table.IndexOf(referable) >= 0)
        return NodeParamSeries(*table.GetParam(table.IndexOf(referable)), table, StructureKind::KT);
    if (const TKSTParamList& table = m_model.KSTParams(); table.IndexOf(referable) >= 0)
        return NodeParamSeries(*table.GetParam(table.IndexOf(referable)), table, StructureKind::KST);
    return nullptr;
}

// A tree runs only when a formula names one of its parameters and the flags allow it. When a tree
// is left out, formulas read whatever its result cube already holds.
void TGlobalParamList::CalculateTrees(calc::TCalcForm* form, calc::TCalcResults* results, int flags, int step)
{
    const auto calculate = [&](StructureKind tree) {
        m_model.Strukt(tree).CalculateTree(form, results, flags);
        form->StepBy(step);
    };
    if (m_ktRefs > 0 && !(flags & kCalcFlagNoCostUnits))
        calculate(StructureKind::KT);
    if (m_kstRefs > 0 && !(flags & kCalcFlagNoCostCentres))
        calculate(StructureKind::KST);
}

// All marks are cleared before the first evaluation, since an early formula may reach parameters
// far down the list, and an old mark there would pass off last time's series as new. The series
// themselves stay for the cycles.
void TGlobalParamList::CalculateParams()
{
    for (const auto& param : m_params)
        param->m_calculated = 0;
    for (int i = 0; i < Count(); ++i)
        if (!m_params[std::size_t(i)]->m_calculated)
            Evaluate(i);
}

void TGlobalParamList::Calculate(calc::TCalcForm* form, calc::TCalcResults* results, int flags)
{
    flags &= ~kCalcFlagCleared;
    calc::TOwnCalcForm own; // closed also when a step raises
    if (!form) {
        own = m_model.OpenCalcForm(kWindowMaximum);
        form = own.get();
    }
    const bool both = m_ktRefs >= 1 && m_kstRefs >= 1 && !(flags & (kCalcFlagNoCostUnits | kCalcFlagNoCostCentres));
    // With both trees, two rounds of two trees make 4 steps of 10, and the last step of 10 brings
    // the total to 50, the maximum of the form opened here.
    const int step = both ? 10 : 20;
    form->SetMessage(QStringLiteral("Berechne Globale Parameter..."));
    CalculateTrees(form, results, flags, step);
    CalculateParams();
    // Node parameters that read global parameters and global parameters
    // that read node parameters settle in a second round.
    if (both) {
        CalculateTrees(form, results, flags, step);
        CalculateParams();
    }
    form->StepBy(10);
}

// ------------------------------------------------------------ dialogs

bool TGlobalParamList::EditParams()
{
    TGlobalParamsEditRequest request{this, false};
    const bool closed = platform::Ui().Edit(kGlobalParamsEditorKind, request);
    Renumber();
    // Runs after the dialog has answered and the positions are renumbered, so the table shows the
    // final order.
    if (request.showTable)
        ShowTable();
    return closed || request.showTable;
}

TGlobalParam* TGlobalParamList::NewParamByDialog()
{
    // Owned here until the dialog is accepted. On cancel it is simply freed: its formula is still
    // empty, so it holds no uses, and no id has been spent, as AddParam gives that out.
    auto param = std::make_unique<TGlobalParam>(*this);
    TGlobalParamEditRequest request;
    static_cast<TGlobalParam::TValue&>(request) = param->Values();
    request.param = param.get();
    request.operands = param->GetOperands();
    request.units = m_model.Units().Units();
    request.newParam = true;
    if (!platform::Ui().Edit(kGlobalParamEditorKind, request))
        return nullptr;
    // The parameter with its value is one change, marked once; taken with
    // its defaults it is a change all the same, or a project would close
    // without asking and lose it.
    const TGlobalParam::TValue value = request;
    // Stays nullptr when the change is refused; the parameter is then freed on return.
    TGlobalParam* added = nullptr;
    if (!m_model.Watcher().Change([&] {
            param->StoreValues(value);
            added = AddParam(std::move(param));
        }))
        return nullptr;
    return added;
}

std::unique_ptr<calc::TKumuFeld> TGlobalParamList::BuildTable() const
{
    auto table = std::make_unique<calc::TKumuFeld>();
    const model::TTime& time = Model().Time();
    const int periods = time.GetPeriodCount();
    for (int period = 0; period < periods; ++period)
        table->AddColumn(0, time.PeriodToText(period, true), true);
    for (int i = 0; i < Count(); ++i) {
        const TGlobalParam& param = *m_params[std::size_t(i)];
        QString name = param.m_name;
        if (!param.m_unitName.isEmpty())
            name += QStringLiteral(" [") + param.m_unitName + QStringLiteral("]");
        table->AddRow(0, name);
        // A parameter that is not calculated or has no series passes nullptr here. Its row has
        // been added all the same, so row i + 1 keeps belonging to list position i.
        table->AddValues(i + 1, param.GetValues(), 1, 1);
    }
    return table;
}

void TGlobalParamList::ShowTable()
{
    // Asked first: without a window there is nothing to calculate for.
    ITableWindows& windows = m_model.TableWindows();
    // BuildTable only reads the present values, so the calculation has to come first. With no form
    // given, Calculate opens its own and closes it before the table appears.
    Calculate(nullptr, nullptr, 0);
    windows.ShowTable(kTableWindowKind, QStringLiteral("Globale Parameter"), BuildTable());
}

void TGlobalParamList::AdaptPeriods(int shift, int oldCount, int newCount)
{
    for (const auto& param : m_params)
        param->AdaptPeriods(shift, oldCount, newCount);
}

void TGlobalParamList::MarkValuedPeriods(model::TValuedPeriods& periods) const
{
    for (const auto& param : m_params)
        param->MarkValuedPeriods(periods);
}

} // namespace structure
