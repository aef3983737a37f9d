#pragma once
// The one way an edit reaches the object it changes.
//
// An editable object describes what its dialog edits as a plain value type,
// `TValue` (copyable, compared with ==), and offers
//   TValue Values() const;                       // what is stored now
//   TApplyResult<Field> Check(const TValue&) const; // its own rules
//   void StoreValues(const TValue&);             // takes a value that passed
//   auto Apply(const TValue& v) { return model::ApplyEdit(watcher, *this, v); }
// ApplyEdit runs the rules first (a broken rule answers its German message and
// the field it is about, and changes nothing), does nothing at all when the
// value equals the stored one, and otherwise asks the edit permission and
// stores the value as one change of the watcher, marked once.
//
// A dialog reads the value when it opens, edits only that value, and calls
// Apply on OK or "Übernehmen"; a refused Apply keeps the dialog open at the
// field the message names. Imports and loaders apply values the same way, so a
// rule holds wherever a value comes from, and an undo would be a pair of
// values.
//
// The change kind: an object states what its edits mark with a static
// `kEditKind` (DataAndRecalc when it states none). ChangeKind::Uncommitted
// leaves the marks to the setters StoreValues calls, which the watcher then
// marks together, once, when the edit ends.

#include "shell/watchit.h"

#include <QString>

#include <concepts>

namespace model {

// The answer of an Apply (and of a rule check): taken when Ok(); else the
// German message of the broken rule and the field it is about, or refused
// because the project may not be changed (the watcher has warned already).
template <class Field = int>
struct TApplyResult {
    QString message;
    Field field{};
    bool refused = false; // the edit permission was missing
    bool changed = false; // the value differed from the stored one and was stored

    bool Ok() const { return message.isEmpty() && !refused; }
};

template <class Object>
concept Editable = requires(Object& object, const Object& stored, const typename Object::TValue& value) {
    { stored.Values() } -> std::convertible_to<typename Object::TValue>;
    { stored.Check(value).Ok() } -> std::convertible_to<bool>;
    object.StoreValues(value);
    { value == value } -> std::convertible_to<bool>;
};

template <class Object>
constexpr shell::ChangeKind EditKindOf()
{
    if constexpr (requires { Object::kEditKind; })
        return Object::kEditKind;
    else
        return shell::ChangeKind::DataAndRecalc;
}

template <Editable Object>
auto ApplyEdit(shell::TWatchIt& watcher, Object& object, const typename Object::TValue& value)
{
    auto result = object.Check(value);
    if (!result.Ok() || value == object.Values())
        return result;
    if (!watcher.Change([&] { object.StoreValues(value); }, EditKindOf<Object>())) {
        result.refused = true;
        return result;
    }
    result.changed = true;
    return result;
}

} // namespace model
