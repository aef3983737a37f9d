#pragma once
// A financing item set up as its dialog sets it up: the setters run on a
// copy, and the item takes the copy's value as one edit of the watcher, so
// its links move as an edit moves them (the linked asset's share, the
// allocation's and the parameter's use counts). The variants are the list's
// and are taken from the copy as they are. No rule is asked: a test sets up
// what a file may hold.

#include "finance/vorgaben.h"
#include "finance/vorgabendb.h"
#include "shell/watchit.h"

#include <functional>
#include <memory>

namespace testsupport {

template <class T>
void StoreEdited(T& item, const std::function<void(T&)>& set)
{
    std::unique_ptr<finance::TVorgabenObject> copy = item.Clone();
    auto& scratch = dynamic_cast<T&>(*copy);
    scratch.SetVariants(item.GetVariants());
    set(scratch);
    item.SetVariants(scratch.GetVariants());
    const typename T::TValue value = scratch.Values();
    item.Watcher().Change([&] { item.StoreValues(value); });
}

// A new item of the kind, named, in the variants given and set up by set as
// above, stored in the database's table of its kind.
template <class T>
void StoreNewItem(finance::TVorgabenDB& db, const QString& name, const finance::TVorgabenObject::TVariants& variants,
                  const std::function<void(T&)>& set)
{
    db.SetKind(T::kKind);
    db.LoadItems();
    std::unique_ptr<finance::TVorgabenObject> item = db.NewItem();
    auto& typed = dynamic_cast<T&>(*item);
    StoreEdited<T>(typed, [&](T& edited) {
        edited.SetName(name);
        edited.SetVariants(variants);
        set(edited);
    });
    db.Items().push_back(std::move(item));
    db.SaveItems();
}

} // namespace testsupport
