#pragma once
// The contents of a structure node: the short-lived object through which
// everything about one node (its kind, parameters, apportionment, bookings,
// formula) is read and changed. The node's data lives in the node store of
// its tree (a cube of data objects, model/alea.h) under the node's id; a
// contents object is made for one node, used, and freed right after.
//
// Calling order for a user of node contents: find the tree node by id, make
// the contents object of the tree's kind for that node and the tree's node
// store, read, or change and Commit, then free it. The change watcher of the
// node's project hears of changes only through Commit, which goes through the
// watcher's edit helper: on a protected project it stores nothing.
//
// Ownership: a contents object owns nothing but its Cell, and that only under
// the cube's protocol (model/aleaobject.h): a cell fetched from a store, or
// made by GetCell, is released with FreeIfOwned when the contents object is
// freed. The node and the store belong to the tree.
//
// Writing a contents class: derive, override GetId and SetId (the node's
// TNodeData), DataClass (a new object of the node's data class), Calculate,
// Edit and Reset; a constructor for a node fetches the node's data object
// from the store by GetId (the stored object, or a copy of the store's
// default). StoreEdits stores Cell in Store under GetId.
// Make contents without a node through TInhalt::Create<T>(), which also
// makes the Cell (a constructor cannot reach the derived DataClass).

#include "model/alea.h"
#include "model/aleaobject.h"
#include "model/tree.h"
#include "shell/watchit.h"

#include <cstdint>
#include <memory>
#include <utility>

namespace calc {
// The calculation window and the result tables of a calculation run, owned by
// the calculation subsystem; contents only pass them on.
class TCalcForm;
class TCalcResults;
} // namespace calc

namespace structure {

class TInhalt {
public:
    // ChangeBits: bit 0 a recalculation is required, bit 1 data changed.
    static constexpr std::uint8_t kChangeRecalc = 0x01;
    static constexpr std::uint8_t kChangeData = 0x02;

    virtual ~TInhalt();
    TInhalt(const TInhalt&) = delete;
    TInhalt& operator=(const TInhalt&) = delete;

    // Contents without a node: ChangeBits 0, Cell := GetCell.
    template <class T, class... Args>
    static std::unique_ptr<T> Create(Args&&... args)
    {
        std::unique_ptr<T> contents(new T(std::forward<Args>(args)...));
        contents->GetCell();
        return contents;
    }

    // A new blank data object of the node's data class (the tree's node store
    // takes it as its default value). The base: a new object of the class of
    // the current Cell, nullptr without one.
    virtual std::unique_ptr<model::TAleaObject> CreateDataObject() const;
    // The node id (the Id of the node's TNodeData).
    virtual std::int32_t GetId() const = 0;
    virtual void SetId(std::int32_t id) = 0;
    // Takes over what the contents of another node of the same tree hold, then
    // commits. The base only commits.
    virtual void Assign(TInhalt* source);
    // The node's calculation inside a calculation run.
    virtual void Calculate(calc::TCalcForm* calcForm, calc::TCalcResults* results, int flags) = 0;
    // Removes what the node contributes to the model (cells, list entries,
    // references it holds); called while the tree node itself is deleted.
    // The caller frees the contents object afterwards. The base does nothing.
    virtual void Delete();
    // A new object of the class of the node's data object; nullptr when the
    // node has none. The base: a TAleaObject.
    virtual std::unique_ptr<model::TAleaObject> DataClass() const;
    // Opens the node's editor; true when the user confirmed.
    virtual bool Edit() = 0;
    // Makes the edits permanent through the change watcher's edit helper: on
    // a protected project stores nothing and marks nothing; otherwise stores
    // (StoreEdits) and marks ChangeBits once (bit 0: recalculation required,
    // bit 1: data changed; no bit, no mark). Clears ChangeBits either way and
    // answers false.
    bool Commit();
    // Told when the node just got its first child or lost its last one.
    virtual void Reset() = 0;
    // Takes a variant slot number; no contents class does anything with it.
    virtual void Update(int slot);

    // What the user set on the node itself: bookings of accounts and values
    // of parameter cells, in any variant. A leaf that gets a child keeps
    // them stored, but from then on its values are its children's.
    struct TOwnValues {
        bool bookings = false;
        bool parameters = false;
        bool Any() const { return bookings || parameters; }
    };
    // The base holds none.
    virtual TOwnValues OwnValues() const;

    // Cell; when it is empty, Cell := DataClass() (left empty when that is
    // nullptr).
    model::TAleaObject* GetCell();
    model::TAleaObject* Cell() const { return m_cell; }
    // Replaces Cell under the cube's protocol: the previous cell is released
    // with FreeIfOwned.
    void SetCell(model::TAleaObject* cell);
    model::TNode* Node() const { return m_node; }
    model::TAlea* Store() const { return m_store; }
    std::uint8_t ChangeBits() const { return m_changeBits; }
    // ORs bits 0x01 and 0x02 of the argument into ChangeBits; other bits are
    // ignored. Nothing reaches the change watcher here: the bits wait for
    // Commit, which marks them through the watcher's change, once.
    void MarkChanged(std::uint8_t bits);
    // The change watcher of the node's project.
    shell::TWatchIt& Watcher() const { return m_watcher; }

protected:
    // Without a node; the factory Create<T> then makes the Cell.
    explicit TInhalt(shell::TWatchIt& watcher) : m_watcher(watcher) {}
    // For one tree node and its tree's node store: keeps both, ChangeBits 0,
    // fetches nothing (the descendant fetches the node's data object).
    TInhalt(shell::TWatchIt& watcher, model::TNode* node, model::TAlea* store)
        : m_watcher(watcher), m_node(node), m_store(store)
    {
    }

    // What Commit stores: Cell in Store under GetId, and whatever else the
    // descendant keeps apart until then. The base stores nothing.
    virtual void StoreEdits();

private:
    shell::TWatchIt& m_watcher;
    model::TAleaObject* m_cell = nullptr;
    model::TNode* m_node = nullptr;
    model::TAlea* m_store = nullptr;
    std::uint8_t m_changeBits = 0;
};

} // namespace structure
