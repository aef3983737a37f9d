/*
 * Keeps the groups that cost units belong to, together with the use each group makes of its
 * distribution parameter. SetParam moves the parameter's use count, also on behalf of Release and
 * StoreValues, while cloning and loading copy the bare handle and leave that count alone. An edit
 * travels as a value: Values takes the snapshot, Check tests it against the stored groups, and
 * StoreValues rebuilds the list, relying on Check having passed. Callers address a group by its
 * index in m_groups; its id stays the same when that index shifts.
 */
#include "structure/ktgroups.h"

#include "platform/binarystream.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/uiservices.h"
#include "shell/watchit.h"
#include "structure/counters.h"
#include "structure/paramlist.h"
#include "structure/references.h"

#include <algorithm>

namespace structure {

namespace {

// 4 + 4 + 2 + 4 bytes, the size of a record whose name is empty. It must follow any change to the
// record layout in SaveToBytes.
constexpr int kGroupRecordMin = 14; // name length, id, parameter, use count

} // namespace

// ------------------------------------------------------------ TKTGroupe

bool TKTGroupe::CanDelete() const
{
    // The id test stands on its own: "Standard" stays even when its use count has fallen to 0.
    return m_id != kStandardId && m_useCount <= 0;
}

TParam* TKTGroupe::GetParam() const
{
    return model::Handles().ResolveAs<TParam>(m_param);
}

void TKTGroupe::SetParam(TParam* param)
{
    // A parameter that is gone resolves to nullptr and so counts as none: no use is taken back
    // from it.
    TParam* old = GetParam();
    if (old == param)
        return;
    // The new parameter first: one whose count is at its top raises before
    // anything has changed.
    if (param)
        param->ChangeUseCount(+1);
    if (old)
        old->ChangeUseCount(-1);
    m_param = param ? param->Handle() : model::kNoHandle;
    m_changed = 1;
}

void TKTGroupe::SetName(const QString& name)
{
    if (name == m_name)
        return;
    // Names are not compared with those of other groups; two groups may share one, since the id
    // tells them apart.
    m_name = name;
    m_changed = 1;
}

void TKTGroupe::SetUseCount(std::int32_t n)
{
    m_useCount = CheckedCount(n);
}

void TKTGroupe::ChangeUseCount(int delta)
{
    m_useCount = MovedCount(m_useCount, delta);
}

std::unique_ptr<TKTGroupe> TKTGroupe::Clone() const
{
    // The copy holds the handle without having added a use, so it must be freed plainly: passing
    // it to Release would take away a use that belongs to the original. Its changed mark starts at
    // 0.
    auto group = std::make_unique<TKTGroupe>();
    group->m_id = m_id;
    group->m_position = m_position;
    group->m_param = m_param;
    group->m_name = m_name;
    group->m_useCount = m_useCount;
    return group;
}

void TKTGroupe::Release(std::unique_ptr<TKTGroupe> group)
{
    // Clearing the parameter gives the use back; the group itself is freed when the by-value
    // pointer goes out of scope.
    if (group)
        group->SetParam(nullptr);
}

// ------------------------------------------------------------ TKTGroupes

TKTGroupes::TKTGroupes(shell::TWatchIt& watcher) : m_watcher(watcher)
{
    // The fields are written directly, not through the setters, so the group starts unchanged. Its
    // id 2 lies just below the first id that m_nextGroupId hands out, 3.
    auto standard = std::make_unique<TKTGroupe>();
    standard->m_id = TKTGroupe::kStandardId;
    standard->m_position = 0;
    standard->m_name = QStringLiteral("Standard");
    standard->m_useCount = 1;
    m_groups.push_back(std::move(standard));
}

// Frees the groups without Release, so parameters keep their use counts. Copies made by Clone
// depend on this, as they never added a use.
TKTGroupes::~TKTGroupes() = default;

TKTGroupe* TKTGroupes::GetGroupe(int position) const
{
    return position >= 0 && position < Count() ? m_groups[std::size_t(position)].get() : nullptr;
}

TKTGroupe* TKTGroupes::FindGroupeById(std::int32_t id) const
{
    // An unknown id gives index -1, which GetGroupe turns into nullptr.
    return GetGroupe(IndexOfId(id));
}

int TKTGroupes::IndexOfId(std::int32_t id) const
{
    for (int i = 0; i < Count(); ++i)
        if (m_groups[std::size_t(i)]->m_id == id)
            return i;
    return -1;
}

std::optional<QString> AskNewGroupeName()
{
    return platform::Ui().InputText(QStringLiteral("Neue Kostenträgergruppe"),
                                    QStringLiteral("Bezeichnung der Gruppe : "), QString());
}

std::optional<QString> AskGroupeRename(const QString& name)
{
    return platform::Ui().InputText(QStringLiteral("Kostengrägergruppe umbenennen"),
                                    QStringLiteral("Neuer Name der Gruppe : "), name);
}

bool TKTGroupes::NewGroupe(QString& name)
{
    const std::optional<QString> answer = AskNewGroupeName();
    if (!answer)
        return false;
    auto group = std::make_unique<TKTGroupe>();
    // DeleteGroupe does not lower the counter, so the id of a deleted group is not handed out
    // again and cannot pick up references meant for the old one.
    group->m_id = m_nextGroupId++;
    group->m_position = Count();
    group->m_name = *answer;
    m_groups.push_back(std::move(group));
    name = *answer;
    return true;
}

bool TKTGroupes::RenameGroupe(int position, QString& name)
{
    TKTGroupe* group = GetGroupe(position);
    if (!group)
        return false;
    // The box is filled with the caller's text, not with the stored name. After a cancel both the
    // group and the caller's text stay as they were.
    const std::optional<QString> answer = AskGroupeRename(name);
    if (!answer)
        return false;
    group->SetName(*answer);
    name = *answer;
    return true;
}

bool TKTGroupes::DeleteGroupe(int position)
{
    TKTGroupe* group = GetGroupe(position);
    if (!group || !group->CanDelete())
        return false;
    // The group is taken out of the list before its parameter's count moves, and erasing the slot
    // at once leaves no null pointer behind for loops such as IndexOfId, which dereference each
    // entry.
    std::unique_ptr<TKTGroupe> removed = std::move(m_groups[std::size_t(position)]);
    m_groups.erase(m_groups.begin() + position);
    TKTGroupe::Release(std::move(removed));
    return true;
}

void TKTGroupes::Assign(const TKTGroupes& other)
{
    if (&other == this)
        return;
    // The copies are complete before the old list is dropped, so a failure while copying leaves
    // these groups intact.
    std::vector<std::unique_ptr<TKTGroupe>> groups;
    for (const auto& group : other.m_groups)
        groups.push_back(group->Clone());
    m_groups = std::move(groups);
    m_nextGroupId = other.m_nextGroupId;
}

std::unique_ptr<TKTGroupes> TKTGroupes::Clone() const
{
    auto copy = std::make_unique<TKTGroupes>(m_watcher);
    copy->Assign(*this);
    // Assign transfers only the groups and the id counter; folder and parameter table have to be
    // copied here. The watcher is shared with the original.
    copy->m_folder = m_folder;
    copy->m_params = m_params;
    return copy;
}

int TKTGroupes::SelectGroupe() const
{
    QStringList names;
    for (const auto& group : m_groups)
        names << group->m_name;
    // The names are listed in the order of m_groups, so the chosen index is directly a group
    // position.
    return SelectFromList(QStringLiteral("Kostenträgergruppe auswählen"), names);
}

bool TKTGroupes::EditGroupes()
{
    return platform::Ui().Edit(kKTGroupesEditorKind, *this);
}

int TKTGroupes::TValue::Add(const QString& name)
{
    // With nextGroupId 3 and only "Standard" present, the new group gets id 3, the counter becomes
    // 4 and the answer is position 1. The stored groups are untouched until StoreValues.
    groups.push_back(TGroupValue{nextGroupId++, name, -1});
    return int(groups.size()) - 1;
}

TKTGroupes::TValue TKTGroupes::Values() const
{
    TValue value;
    value.nextGroupId = m_nextGroupId;
    for (const auto& group : m_groups) {
        // A parameter that is gone is given as -1, so the value names only parameters that still
        // resolve.
        const TParam* param = group->GetParam();
        value.groups.push_back(TGroupValue{group->m_id, group->m_name, param ? param->GetId() : -1});
    }
    return value;
}

model::TApplyResult<TKTGroupes::TRuleField> TKTGroupes::Check(const TValue& value) const
{
    using Result = model::TApplyResult<TRuleField>;
    // Finds the first group with the id, which the loop below uses to detect duplicates.
    const auto positionOf = [&](std::int32_t id) {
        for (std::size_t i = 0; i < value.groups.size(); ++i)
            if (value.groups[i].id == id)
                return int(i);
        return -1;
    };
    // Groups that must stay are looked up by id, so reordering or renaming them is allowed; only
    // their absence breaks the rule.
    for (const auto& group : m_groups)
        if (!group->CanDelete() && positionOf(group->m_id) < 0)
            return Result{group->m_id == TKTGroupe::kStandardId
                              ? QStringLiteral("Die Gruppe \"Standard\" kann nicht gelöscht werden.")
                              : QStringLiteral("Die Gruppe \"%1\" hat Kostenträger und kann nicht gelöscht werden.")
                                    .arg(group->m_name),
                          TRuleField{}};
    for (std::size_t i = 0; i < value.groups.size(); ++i) {
        const TGroupValue& group = value.groups[i];
        // An id is either stored already or newly drawn during the edit. With m_nextGroupId 5 and
        // the value's counter at 7, ids 5 and 6 pass as new, while 4 passes only if such a group
        // still exists.
        const bool known = IndexOfId(group.id) >= 0 || (group.id >= m_nextGroupId && group.id < value.nextGroupId);
        // If ids at positions 1 and 3 are equal, positionOf answers 1 for both, so the error is
        // reported at position 3.
        if (!known || positionOf(group.id) != int(i))
            return Result{QStringLiteral("Die Kostenträgergruppen sind nicht eindeutig."),
                          TRuleField{TKTGroupField::Group, int(i)}};
        // Without a parameter table, -1 is the only parameter id that passes.
        if (group.paramId != -1 && !(m_params && m_params->FindParamById(group.paramId)))
            return Result{QStringLiteral("Diesen Kostenträgerparameter gibt es nicht."),
                          TRuleField{TKTGroupField::Param, int(i)}};
    }
    return {};
}

void TKTGroupes::StoreValues(const TValue& value)
{
    std::vector<std::unique_ptr<TKTGroupe>> groups;
    for (const TGroupValue& wanted : value.groups) {
        std::unique_ptr<TKTGroupe> group;
        const int stored = IndexOfId(wanted.id);
        if (stored >= 0) {
            // Kept groups are moved over as objects, so their use count and parameter handle
            // survive. The emptied slot must be erased at once: the next IndexOfId would
            // dereference its null pointer, and the rest of m_groups has to be exactly the deleted
            // groups.
            group = std::move(m_groups[std::size_t(stored)]);
            m_groups.erase(m_groups.begin() + stored);
        } else {
            group = std::make_unique<TKTGroupe>();
            group->m_id = wanted.id;
        }
        group->m_name = wanted.name;
        // For a kept group with the same parameter this does nothing, so no count moves.
        group->SetParam(wanted.paramId == -1 || !m_params ? nullptr : m_params->FindParamById(wanted.paramId));
        group->m_position = int(groups.size());
        // Has to come after SetParam, which sets the mark.
        group->m_changed = 0;
        groups.push_back(std::move(group));
    }
    // What is left was deleted.
    for (std::unique_ptr<TKTGroupe>& group : m_groups)
        TKTGroupe::Release(std::move(group));
    m_groups = std::move(groups);
    m_nextGroupId = value.nextGroupId;
}

QString TKTGroupes::GetFileName() const
{
    return platform::WithTrailingSeparator(m_folder) + kFileName;
}

void TKTGroupes::LoadFromFile()
{
    LoadFromBytes(platform::ReadFileBytes(GetFileName()));
}

void TKTGroupes::SaveToFile() const
{
    platform::WriteFileBytes(GetFileName(), SaveToBytes(), platform::FileSync::None);
}

QByteArray TKTGroupes::SaveToBytes() const
{
    const TParamList* params = m_params;
    QByteArray bytes;
    platform::BinaryWriter writer(bytes);
    writer.WriteI32(m_nextGroupId);
    writer.WriteI32(Count());
    for (const auto& group : m_groups) {
        writer.WriteLongString(group->m_name);
        writer.WriteI32(group->m_id);
        const TParam* param = group->GetParam();
        int position = -1;
        // The table's order decides when there is one, because LoadFromBytes looks the position up
        // in that table. No parameter is written as -1.
        if (param)
            position = params ? params->IndexOf(param) : param->GetPosition();
        writer.WriteI16(static_cast<std::int16_t>(position));
        writer.WriteI32(group->m_useCount);
    }
    return bytes;
}

void TKTGroupes::LoadFromBytes(const QByteArray& bytes)
{
    const TParamList* params = m_params;
    platform::BinaryReader reader(bytes);
    const std::int32_t nextGroupId = reader.ReadI32();
    const std::int32_t count = reader.ReadI32();
    // The product is formed in 64 bits: a count of 400000000 would need 5600000000 bytes, which
    // overflows 32 bits. Three groups need at least 42 remaining bytes. The test also keeps a
    // damaged count from driving the loop.
    if (count < 0 || static_cast<qint64>(count) * kGroupRecordMin > reader.Remaining())
        throw platform::EInOutError(platform::ReadErrorText());
    std::vector<std::unique_ptr<TKTGroupe>> groups;
    for (std::int32_t i = 0; i < count; ++i) {
        auto group = std::make_unique<TKTGroupe>();
        group->m_name = reader.ReadLongString();
        group->m_id = reader.ReadI32();
        // The handle is set directly instead of through SetParam, so that the parameter's use
        // count is not raised again for a use it already includes.
        const std::int16_t position = reader.ReadI16();
        // A parameter that is not in the table any more is no reference.
        if (const TParam* param = params ? params->GetParam(position) : nullptr)
            group->m_param = param->Handle();
        // Cost units move the count one by one later on; a negative one reads
        // as 0, as the setter stores it.
        const std::int32_t storedUses = reader.ReadI32();
        if (storedUses > kMaxStoredCount)
            throw platform::EInOutError(platform::ReadErrorText());
        group->m_useCount = std::max(storedUses, 0);
        group->m_position = i;
        groups.push_back(std::move(group));
    }
    // Reached only when each record was read, so a failure above leaves the old groups and counter
    // in place.
    m_groups = std::move(groups);
    m_nextGroupId = nextGroupId;
}

} // namespace structure
