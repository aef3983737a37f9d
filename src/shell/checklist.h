#pragma once
// The check list (TCheckList): a tree of planning tasks, each in one of three
// states, that other parts of the program report on. The program itself adds
// no entries, so a project's "CHECK.LST" is empty; the list is kept whole all
// the same because the project file carries the member and the account list
// reports states to it.
//
// Entries are the nodes of a model::TTree below its root. An entry's id is
// its 1-based position in pre-order (parent before children), which is the
// tree's node number. An entry is addressed by two ids: the second names a
// sub-entry and the first its parent; a second id of -1 lets the first name
// the entry itself.
//
// "CHECK.LST" in the project's working folder: one byte per entry, its
// state, in pre-order; no header. With no entries the file is empty.
//
// How the rest of the program uses it:
// - The project files (TProjectFiles, project.h) own the one list of the
//   open project, CheckList(). The main window installs its entry handler
//   (the planning-horizon command for first id 1, else 4) and places the
//   button TCheckListButton (shell/ui/checklistwin.h), created disabled, in
//   its tool bar.
// - Project load reads the states of the file in the new project's folder
//   (ReadStates) and the list takes them (TakeStates) when the new project
//   replaces the open one; save calls SaveToFile with the project's folder,
//   and the archive's member list names FileName's file.
// - The account list calls SetState.
// - ShowList opens the window "Checkliste" through the window that the user
//   interface registered for "TCheckForm" (RegisterCheckListWindow); without
//   one nothing opens.

#include "model/tree.h"
#include "model/treenotifier.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>

namespace shell {

enum TCheckState : std::uint8_t {
    kCheckDone = 0,
    kCheckOpen = 1,
    kCheckPartly = 2,
};
// The handler's answer that leaves the entry's state as it is.
inline constexpr int kCheckUnchanged = 4;

// Views over the entries hear of each new entry and of the list being
// emptied through model::TTreeNotifier; states through statesChanged.
class TCheckList : public model::TTreeNotifier {
    Q_OBJECT

public:
    // Receives the first id, the second id and the entry's current state and
    // answers the new state, or kCheckUnchanged.
    using EntryHandler = std::function<int(int firstId, int secondId, int state)>;

    explicit TCheckList(QObject* parent = nullptr);
    ~TCheckList() override;

    // Adds an entry below the entry parentId (0: the top level) and answers
    // its id; -1 when parentId names no entry. Ids of entries after it in
    // pre-order move up by one.
    int AddEntry(int parentId, const QString& caption, int state = kCheckOpen);
    // Every entry goes.
    void Clear();
    int Count() const { return m_entries.GetCount(); }
    // The entry with that id, nullptr for none (also for 0: the root is no entry).
    model::TNode* Entry(int id) const;
    // The entry's state; -1 for an id that names no entry.
    int State(int id) const;
    const model::TTree& Entries() const { return m_entries; }

    // "CHECK.LST" in the folder (with or without a trailing separator).
    static QString FileName(const QString& folder);

    // One state byte for each entry in pre-order from the folder's file,
    // changing nothing. A missing file, or one shorter than the entries,
    // raises platform::EInOutError; bytes beyond the entries are ignored.
    QByteArray ReadStates(const QString& folder) const;
    // Puts states that ReadStates answered into the entries.
    void TakeStates(const QByteArray& states);
    // ReadStates, then TakeStates.
    void LoadFromFile(const QString& folder);
    // Writes one state byte for each entry (through a temporary file, so a
    // failed write leaves the previous file); a failure raises
    // platform::EInOutError.
    void SaveToFile(const QString& folder) const;

    // Finds the entry by the second id, or by the first when the second is
    // -1; stores the state and recomputes the entry's top-level subtree.
    // An id that names no entry changes nothing.
    void SetState(int firstId, int secondId, int state);
    // Recomputes bottom-up the subtree of the entry's top-level ancestor, or
    // the whole tree for nullptr: a parent is open when any child is open,
    // else partly done when any child is, else done.
    void RecalcStates(model::TNode* entry);
    // Asks the handler about the entry and stores its answer when that
    // differs from the state and is not kCheckUnchanged. True when an entry
    // was found and asked.
    bool RunEntry(int firstId, int secondId);

    void SetEntryHandler(EntryHandler handler) { m_handler = std::move(handler); }
    bool HasEntryHandler() const { return bool(m_handler); }

    // Opens the window "Checkliste", or brings it forward with the states
    // recomputed when it is open already (see TCheckForm).
    void ShowList();

    // The window says when it is there, so ShowList knows it is open.
    void SetWindowAttached(bool attached) { m_windowAttached = attached; }
    bool IsWindowAttached() const { return m_windowAttached; }

signals:
    // A state changed or the entries were read: an open window repaints.
    void statesChanged();
    // ShowList with a window attached: the window zooms open.
    void showRequested();

private:
    model::TTree m_entries;
    EntryHandler m_handler;
    bool m_windowAttached = false;
};

} // namespace shell
