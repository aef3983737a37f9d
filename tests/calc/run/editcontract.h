#pragma once
// The editable objects of a project, for the contract every editor keeps (see
// editcontract_test.cpp). Each area lists its editors in a file of its own
// (editors_*.cpp), so that the sweep covers every one of them.

#include "calc/run/project.h"
#include "model/tree.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

namespace editcontract {

using structure::StructureKind;

constexpr int kPeriods = 3;

// A project with a node in each tree, a global parameter, a cost-unit
// parameter and an account, all made before the project is protected.
struct TEditProject {
    explicit TEditProject(const QString& folder);

    calc::TProject& P() { return *project; }
    structure::TStrukt& Tree(StructureKind kind) { return project->Strukt(kind); }

    std::unique_ptr<calc::TProject> project;
    model::TNode* centre = nullptr;
    model::TNode* unit = nullptr;
    model::TNode* account = nullptr;
    std::int32_t asset = -1;
};

// Which value an editor case applies.
enum class TEditVariant {
    AsRead,     // the value as read, unchanged
    Changed,    // a value that differs and keeps every rule
    RuleBroken, // a value that breaks one of the object's rules
};

// What one Apply did, as the object reports it and as it is stored afterwards.
struct TEditorOutcome {
    bool ok = false;
    bool refused = false;
    bool changed = false;
    QString message;
    bool storedAsBefore = false;  // the stored value equals the one read before
    bool storedAsApplied = false; // the stored value equals the one applied
};

// One editor: how to apply each variant of its value, and which of the
// watcher's flags a changed value sets.
struct TEditorCase {
    const char* name;
    std::function<TEditorOutcome(TEditProject&, TEditVariant)> run;
    std::uint8_t flags;   // shell::TWatchIt::kNeedsRecalc | kDataChanged
    bool hasRules = true; // false: no value breaks a rule
};

template <class Holder>
decltype(auto) Deref(Holder&& holder)
{
    if constexpr (requires { *holder; })
        return *holder;
    else
        return std::forward<Holder>(holder);
}

// The usual editor: access(project) gives the object (a reference or an
// owning pointer; asked again after the Apply to read what is stored), change
// and breakRule change a value read from it, finish (optional) ends the edit
// as its dialog does after Apply (a list written back).
template <class Access, class Change, class Break>
TEditorCase EditorCase(const char* name, Access access, Change change, Break breakRule, std::uint8_t flags,
                       std::function<void(TEditProject&)> finish = {})
{
    constexpr bool hasRules = !std::is_same_v<Break, std::nullptr_t>;
    auto run = [=](TEditProject& e, TEditVariant variant) {
        auto&& holder = access(e);
        auto& object = Deref(holder);
        const auto before = object.Values();
        auto value = before;
        if (variant == TEditVariant::Changed)
            change(value);
        if constexpr (hasRules)
            if (variant == TEditVariant::RuleBroken)
                breakRule(value);
        const auto result = object.Apply(value);
        if (finish)
            finish(e);
        auto&& again = access(e);
        const auto stored = Deref(again).Values();
        TEditorOutcome outcome;
        outcome.ok = result.Ok();
        outcome.refused = result.refused;
        outcome.changed = result.changed;
        outcome.message = result.message;
        outcome.storedAsBefore = stored == before;
        outcome.storedAsApplied = stored == value;
        return outcome;
    };
    return TEditorCase{name, run, flags, hasRules};
}

// The editors of each area.
std::vector<TEditorCase> ModelEditors();
std::vector<TEditorCase> StructureEditors();
std::vector<TEditorCase> FinanceEditors();
std::vector<TEditorCase> BalanceEditors();
std::vector<TEditorCase> CalcEditors();
std::vector<TEditorCase> AssetEditors();

} // namespace editcontract
