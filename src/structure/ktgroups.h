#pragma once
// Cost-unit groups: cost units are grouped by them, and costs can be
// apportioned onto a group according to the group's distribution parameter
// (a cost-unit parameter). Every project has the group "Standard" (id 2),
// which cannot be deleted.
//
// A group refers to its distribution parameter by handle; while it does, the
// parameter's use count includes the group (SetParam moves the counts,
// Release gives the use up; loading and cloning leave counts as they are).
//
// File "KTGRP.GRP" in the working folder, little-endian: int32 NextGroupId,
// int32 count n, then n group records: int32 name length and the name's
// characters, int32 GroupId, int16 position of the distribution parameter in
// the cost-unit parameter table (-1 for none), int32 GroupUseCount. Counts
// and lengths are checked against what remains, and every GroupUseCount must
// lie in 0..kMaxStoredCount (counters.h); a bad file raises
// platform::EInOutError and leaves the groups as they were.
//
// The dialog "Kostenträgergruppen" is registered by the user interface under
// kKTGroupesEditorKind and receives the TKTGroupes& it edits; it edits their
// value (TKTGroupes::TValue) and applies it on OK. The pick list is
// registered under kListSearchEditorKind (structure/references.h).

#include "model/edit.h"
#include "model/handles.h"
#include "shell/watchit.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace structure {

class TParam;
class TParamList;

inline const QString kKTGroupesEditorKind = QStringLiteral("TfrmKTGroupes");

// The fields of the groups' value, for the message of a broken rule: the
// group at a position of the value, and what about it.
enum class TKTGroupField { Group, Param };

// The input boxes of a new group's name and of a group's new name; nothing
// when cancelled.
std::optional<QString> AskNewGroupeName();
std::optional<QString> AskGroupeRename(const QString& name);

class TKTGroupe {
public:
    static constexpr std::int32_t kStandardId = 2;

    // GroupChanged 0, GroupId -1, position -1, no parameter, no name, use
    // count 0.
    TKTGroupe() = default;
    TKTGroupe(const TKTGroupe&) = delete;
    TKTGroupe& operator=(const TKTGroupe&) = delete;

    // False for the group "Standard" and for a group with cost units.
    bool CanDelete() const;
    // The distribution parameter, nullptr for none or one that is gone.
    TParam* GetParam() const;
    // Nothing when unchanged; otherwise the old parameter loses one use, the
    // new one gains one, and GroupChanged is set.
    void SetParam(TParam* param);
    const QString& GetName() const { return m_name; }
    // A differing name is stored and GroupChanged set.
    void SetName(const QString& name);
    std::int32_t GetUseCount() const { return m_useCount; }
    // Stores n, below 0 as 0; above kMaxStoredCount (counters.h) raises
    // platform::EOverflow and changes nothing.
    void SetUseCount(std::int32_t n);
    // SetUseCount(GetUseCount() + delta), without overflow on the way.
    void ChangeUseCount(int delta);
    std::int32_t GetId() const { return m_id; }
    std::int32_t GetPosition() const { return m_position; }
    bool GetChanged() const { return m_changed != 0; }

    // A new group with the same id, parameter, name and use count; the
    // parameter's use count is not touched.
    std::unique_ptr<TKTGroupe> Clone() const;
    // The parameter loses the group's use, then the group is freed.
    static void Release(std::unique_ptr<TKTGroupe> group);

private:
    friend class TKTGroupes;

    std::uint8_t m_changed = 0;
    std::int32_t m_id = -1;
    std::int32_t m_position = -1;
    model::THandle m_param = model::kNoHandle;
    QString m_name;
    std::int32_t m_useCount = 0;
};

class TKTGroupes {
public:
    static inline const QString kFileName = QStringLiteral("KTGRP.GRP");

    // One group as the dialog edits it; paramId -1 for no parameter.
    struct TGroupValue {
        std::int32_t id = -1;
        QString name;
        std::int32_t paramId = -1;

        bool operator==(const TGroupValue& other) const = default;
    };
    // What the dialog "Kostenträgergruppen" edits: the groups in their order
    // and the next id.
    struct TValue {
        std::vector<TGroupValue> groups;
        std::int32_t nextGroupId = 3;

        // Appends a new group with the next id; answers its position.
        int Add(const QString& name);
        bool operator==(const TValue& other) const = default;
    };
    // The rule of a broken check: the position of the group in the value.
    struct TRuleField {
        TKTGroupField what = TKTGroupField::Group;
        int position = -1;
    };

    // The group "Standard" (id 2, use count 1); NextGroupId 3. The dialog's
    // edits mark watcher.
    explicit TKTGroupes(shell::TWatchIt& watcher);
    ~TKTGroupes();
    TKTGroupes(const TKTGroupes&) = delete;
    TKTGroupes& operator=(const TKTGroupes&) = delete;

    shell::TWatchIt& Watcher() const { return m_watcher; }
    int Count() const { return static_cast<int>(m_groups.size()); }
    std::int32_t GetNextGroupId() const { return m_nextGroupId; }
    // nullptr for an invalid position or an unknown id.
    TKTGroupe* GetGroupe(int position) const;
    TKTGroupe* FindGroupeById(std::int32_t id) const;
    // -1 for an unknown id.
    int IndexOfId(std::int32_t id) const;

    // Input box "Neue Kostenträgergruppe"; on OK a new group with id
    // NextGroupId (the counter grows) and the answer as name (also an empty
    // one) is appended and the name handed back. True for OK.
    bool NewGroupe(QString& name);
    // For an existing group: input box "Kostengrägergruppe umbenennen" with
    // the given name; on OK the group takes the answer, which is handed back.
    bool RenameGroupe(int position, QString& name);
    // Removes the group and releases it. Refused (false) for an invalid
    // position and for a group that cannot be deleted.
    bool DeleteGroupe(int position);
    // Copies of all groups and NextGroupId in place of these (use counts of
    // parameters are not touched).
    void Assign(const TKTGroupes& other);
    std::unique_ptr<TKTGroupes> Clone() const;
    // The pick list "Kostenträgergruppe auswählen" of the group names; the
    // chosen position, -1 without groups or after a cancel.
    int SelectGroupe() const;

    TValue Values() const;
    // "Standard" and every group with cost units stay, every group is one of
    // these or a new one (an id from NextGroupId on, below the value's next
    // id, each once), and a parameter is one of the parameter table.
    model::TApplyResult<TRuleField> Check(const TValue& value) const;
    // Deleted groups give up their parameter, new ones are made, every group
    // takes its name, parameter (use counts move) and position.
    void StoreValues(const TValue& value);
    model::TApplyResult<TRuleField> Apply(const TValue& value) { return model::ApplyEdit(m_watcher, *this, value); }

    // The dialog "Kostenträgergruppen", which applies its value on OK; true
    // for OK.
    bool EditGroupes();

    void SetFolder(const QString& folder) { m_folder = folder; }
    // The cost-unit parameter table, in which the file names the groups'
    // distribution parameters by position; without one no group has a
    // parameter after loading, and a parameter is written by its own
    // position. Not owned.
    void SetParamList(const TParamList* params) { m_params = params; }
    const TParamList* GetParamList() const { return m_params; }
    // Folder + "KTGRP.GRP".
    QString GetFileName() const;
    // Reads the file in place of the groups (freed without touching use
    // counts); distribution parameters are looked up by position in the
    // parameter table, which is loaded before. A missing or bad file raises
    // platform::EInOutError and changes nothing.
    void LoadFromFile();
    void SaveToFile() const;

    QByteArray SaveToBytes() const;
    void LoadFromBytes(const QByteArray& bytes);

private:
    shell::TWatchIt& m_watcher;
    std::vector<std::unique_ptr<TKTGroupe>> m_groups;
    std::int32_t m_nextGroupId = 3;
    QString m_folder;
    const TParamList* m_params = nullptr;
};

// The groups of the current model (planmodel.h).
TKTGroupes& KTGroups();

} // namespace structure
