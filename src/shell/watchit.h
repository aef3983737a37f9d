#pragma once
// The change watcher and the edit permission: how edits reach the rest of the
// program. Every editor that changes model data tells the watcher which of its
// two flags to set; the watcher tells the result holders that their results are
// void and announces its state by signals, so that any number of listeners (the
// main window's Save button and status line, result windows) stay in step.
//
// Each project has its own watcher, and with it its own edit permission: the
// model owns it and hands it to the objects it makes, so a project read beside
// the open one keeps its own flags. Every editor that changes data asks
// IsWriteAllowed() of its project's watcher first and disables its OK, New,
// Change and Delete controls while it answers false; a change request that
// gets through anyway never marks a protected project as changed.
//
// Applying an edit: Change (or ChangeValue for one field) checks the edit
// permission, applies the edit and marks the flags once, so that no setter
// checks and marks by hand:
//   if (watcher.ChangeValue(object.VariName, name, shell::ChangeKind::DataOnly))
//       ...                        // stored and marked: it differed, and the
//                                  // project may be changed
// Option objects do the same through TOptionObject::Store, which also emits
// their changed signal, and node contents through TInhalt::Commit, which
// stores what the contents changed and marks their change bits once.
// A change that is open on a protected project (the choice of the variants
// to calculate, the settings where the protection is lifted) goes through
// ChangeUnasked. A change made without asking (a value
// derived from another edit, a report after a dialog that asked itself) is
// marked with MarkChanged. The end of a calculation is CalculationFinished.
//
// A refused edit is told to the user: one warning (RefusedEditText) once the
// action that asked returns to the event loop, however many fields it tried
// to change. Editors therefore ask for a change only when the user changed
// something; a dialog that is cancelled or shows unchanged values asks for
// none.

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <type_traits>
#include <vector>

namespace shell {

// Which of the watcher's flags an edit sets.
enum class ChangeKind {
    DataAndRecalc, // the data changed and the results are void
    DataOnly,      // the data changed, the results stay valid (names, use counts)
    RecalcOnly,    // the results are void, nothing to save
    // Part of an edit that its commit marks (an item's dialog ending with
    // OK, an account's contents committed): asked and applied, not marked.
    Uncommitted,
};

// Base of the objects that hold calculation results and must learn of every
// recalculation request before anyone else, with a failure of theirs passing
// to the requester. The watcher calls RecalculationRequired each time a
// recalculation is requested; the holder drops its results there. The watcher
// does not own its watch objects: one that goes before the watcher (the
// report registry goes with its project) takes itself out of the list with
// RemoveWatchObject. Listeners that need neither connect to
// TWatchIt::recalcRequired.
class TWatchObject {
public:
    virtual ~TWatchObject();
    // Does nothing in the base.
    virtual void RecalculationRequired();
};

// Signals are delivered synchronously (direct connections, one thread), so every
// listener is up to date when a setter returns. A listener must not throw: a
// failure that has to reach the requester belongs in a TWatchObject.
class TWatchIt : public QObject {
    Q_OBJECT

public:
    // The two flags.
    static constexpr std::uint8_t kNeedsRecalc = 0x01;
    static constexpr std::uint8_t kDataChanged = 0x02;

    TWatchIt();
    ~TWatchIt() override;
    TWatchIt(const TWatchIt&) = delete;
    TWatchIt& operator=(const TWatchIt&) = delete;

    // Appends a result holder; it is told about every recalculation request.
    void AddWatchObject(TWatchObject* object);
    // Takes a result holder out of the list; a holder that goes before the
    // watcher does this in its destructor.
    void RemoveWatchObject(TWatchObject* object);

    bool GetNeedsRecalc() const { return (m_flags & kNeedsRecalc) != 0; }
    bool GetDataChanged() const { return (m_flags & kDataChanged) != 0; }
    std::uint8_t Flags() const { return m_flags; }

    // True sets the flag, tells every watch object, in registration order, and
    // then emits recalcRequired, also when the flag was set already; an
    // exception of a watch object passes to the caller. False clears the flag.
    // Then UpdateStatus.
    void SetNeedsRecalc(bool value);
    // True sets the flag and the change mark, but only while the project may be
    // edited; every other case clears the flag. Then UpdateStatus.
    void SetDataChanged(bool value);
    // The project is what its file holds (read, saved or new): the data
    // flag is cleared, and results calculated from now on until the next
    // mark belong beside the file (ResultsToKeep). Then UpdateStatus.
    void SetFiled();

    // The edit permission: whether the project may be changed and saved. True
    // for a new watcher; the main window's SetEditable follows the project's
    // write protection with SetWriteAllowed.
    bool IsWriteAllowed() const { return m_writeAllowed; }
    void SetWriteAllowed(bool allowed) { m_writeAllowed = allowed; }

    // The edit helper. On a protected project (IsWriteAllowed() false) answers
    // false, neither calls apply nor marks anything, emits editRefused and
    // has the warning shown (once per action, see above). Otherwise calls apply,
    // then marks the flags of kind once (MarkChanged) and answers true. The
    // edits that apply makes through the watcher (node contents committed
    // while a tree edit copies a node) are marked together with it, once. An
    // exception of apply passes to the caller with only what those inner
    // edits marked.
    bool Change(const std::function<void()>& apply, ChangeKind kind = ChangeKind::DataAndRecalc);
    // The question of an edit that is applied in steps after it is asked (a
    // new entry named in a prompt, a list's changes confirmed at once): true
    // while the project may be changed; on a protected project false, with
    // editRefused and the warning as Change refuses. The steps then go
    // through Change or are marked with MarkChanged.
    bool MayChange();
    // A change of one field: a value equal to the field's changes and marks
    // nothing; a differing one is stored through Change. Answers whether the
    // field changed.
    template <class T>
    bool ChangeValue(T& field, const std::type_identity_t<T>& value, ChangeKind kind = ChangeKind::DataAndRecalc);
    // A change that is open on a protected project too (which variants are
    // calculated, the settings): applies and marks the flags of kind as Change
    // does, nested edits with it, once, but asks no edit permission; a
    // protected project still never counts as changed.
    void ChangeUnasked(const std::function<void()>& apply, ChangeKind kind = ChangeKind::DataAndRecalc);
    // Marks a change that is made already, without asking the edit permission:
    // the flags of kind as SetNeedsRecalc(true) and SetDataChanged(true) set
    // them (a protected project still never counts as changed), both flags
    // before the watch objects are told, and one UpdateStatus. Inside a
    // Change the mark waits for the end of the outermost one.
    void MarkChanged(ChangeKind kind);

    // A calculation finished: its results are new, so no recalculation is
    // required; one UpdateStatus. The data did not change, so nothing asks
    // to save the project for it. Results of a project that is what its file
    // holds are to be kept beside that file (ResultsToKeep). The watch
    // objects are not told: nothing became void.
    void CalculationFinished();
    // A report window opened on results there already: the windows go
    // beside the file with the results, as those of a calculation do, so
    // that the next open shows them again. Changes nothing else.
    void ResultsShown();
    // Results of what the project file holds, or windows on them, which no
    // result cache beside the file holds yet: the project was read or saved
    // (SetFiled) and nothing was marked since, and it may be
    // changed. Any later mark, and a recalculation request, ends them.
    bool ResultsToKeep() const { return m_resultsToKeep; }
    // The results went beside the file, or are no longer wanted there.
    void ResultsKept() { m_resultsToKeep = false; }

    // Callers clear the mark before they open an editor and read it afterwards
    // to learn whether the editor changed data.
    void ResetChangeMark() { m_changedSinceMark = 0; }
    std::uint8_t ChangedSinceMark() const { return m_changedSinceMark; }

    // Emits statusChanged with the status text and the Save button's state.
    void UpdateStatus();
    // "#1Neuberechnung erforderlich#1" when a recalculation is required, followed
    // by "#2Daten geändert#2" when data changed.
    QString StatusText() const;

signals:
    // Each time a recalculation is requested, after the watch objects.
    void recalcRequired();
    // The status text ("#1...#1" and "#2...#2" pairs, see StatusText) and
    // whether the Save button is to be enabled (data changed); once per setter.
    void statusChanged(const QString& statusText, bool saveEnabled);
    // Each time Change refuses an edit of a protected project, at once.
    void editRefused();

private:
    // The watch objects in order, then recalcRequired.
    void TellWatchObjects();
    // The data flag as SetDataChanged sets it, without a status.
    void SetDataFlag(bool value);
    // MarkChanged with the flags given (kNeedsRecalc, kDataChanged), at once.
    void MarkFlags(std::uint8_t flags);
    // editRefused, and the warning queued unless it is queued already.
    void Refuse();
    // Change after its question: apply, then the marks of kind and of the
    // inner edits once, at the end of the outermost change.
    void RunChange(const std::function<void()>& apply, ChangeKind kind);

    std::uint8_t m_flags = 0;
    std::uint8_t m_changedSinceMark = 0;
    // Nothing was marked since the project was read or saved.
    bool m_asFiled = false;
    bool m_resultsToKeep = false;
    bool m_writeAllowed = true;
    // How deep Change calls are nested, and what their inner edits marked.
    int m_changeDepth = 0;
    std::uint8_t m_pendingMarks = 0;
    // The refusal warning waits in the event queue.
    bool m_refusalQueued = false;
    std::vector<TWatchObject*> m_watchObjects;
};

template <class T>
bool TWatchIt::ChangeValue(T& field, const std::type_identity_t<T>& value, ChangeKind kind)
{
    if (field == value)
        return false;
    return Change([&] { field = value; }, kind);
}

// The texts of the status panels 2 (between the "#1" markers) and 3 (between the
// "#2" markers) taken from a status text; a missing pair gives an empty text.
struct StatusPanelTexts {
    QString recalc;
    QString changed;
};
StatusPanelTexts SplitStatusText(const QString& statusText);

// The warning a refused edit shows.
QString RefusedEditText();

} // namespace shell
