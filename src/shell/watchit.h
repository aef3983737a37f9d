#pragma once
// The change watcher and the edit permission: how edits reach the rest of the
// program. Every editor that changes model data tells the watcher which of its
// two flags to set; the watcher tells the result holders that their results are
// void and keeps the main window's Save button and status line in step.
//
// Every editor that changes data asks IsWriteAllowed() first and disables its
// OK, New, Change and Delete controls while it answers false; a change request
// that gets through anyway never marks a protected project as changed.

#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

namespace shell {

// Base of the objects that hold calculation results. The watcher calls
// RecalculationRequired each time a recalculation is requested; the holder
// drops its results there. The watcher does not own its watch objects: a watch
// object lives as long as the watcher (the report registry is global).
class TWatchObject {
public:
    virtual ~TWatchObject();
    // Does nothing in the base.
    virtual void RecalculationRequired();
};

class TWatchIt {
public:
    // The two flags.
    static constexpr std::uint8_t kNeedsRecalc = 0x01;
    static constexpr std::uint8_t kDataChanged = 0x02;

    // Receives the status text ("#1...#1" and "#2...#2" pairs, see StatusText)
    // and whether the Save button is to be enabled. Called synchronously, so the
    // main window is up to date when a setter returns.
    using StatusHandler = std::function<void(const QString& statusText, bool saveEnabled)>;

    TWatchIt();
    ~TWatchIt();
    TWatchIt(const TWatchIt&) = delete;
    TWatchIt& operator=(const TWatchIt&) = delete;

    // Appends a result holder; it is told about every recalculation request.
    void AddWatchObject(TWatchObject* object);

    bool GetNeedsRecalc() const { return (m_flags & kNeedsRecalc) != 0; }
    bool GetDataChanged() const { return (m_flags & kDataChanged) != 0; }
    std::uint8_t Flags() const { return m_flags; }

    // True sets the flag and tells every watch object, in registration order,
    // also when the flag was set already; an exception of a watch object passes
    // to the caller. False clears the flag. Then UpdateStatus.
    void SetNeedsRecalc(bool value);
    // True sets the flag and the change mark, but only while the project may be
    // edited; every other case clears the flag. Then UpdateStatus.
    void SetDataChanged(bool value);

    // Callers clear the mark before they open an editor and read it afterwards
    // to learn whether the editor changed data.
    void ResetChangeMark() { m_changedSinceMark = 0; }
    std::uint8_t ChangedSinceMark() const { return m_changedSinceMark; }

    // Hands the status text and the Save button's state to the status handler.
    void UpdateStatus();
    // "#1Neuberechnung erforderlich#1" when a recalculation is required, followed
    // by "#2Daten geändert#2" when data changed.
    QString StatusText() const;

    // The main window installs its handler; an empty handler disconnects it.
    void SetStatusHandler(StatusHandler handler);

private:
    std::uint8_t m_flags = 0;
    std::uint8_t m_changedSinceMark = 0;
    std::vector<TWatchObject*> m_watchObjects;
    StatusHandler m_statusHandler;
};

// The one watcher of the program, made on first use and living to the end.
TWatchIt& WatchIt();

// The edit permission: whether the open project may be changed and saved.
// The argument is not used.
bool IsWriteAllowed(int unused = 0);
// True at program start. Only the main window's SetEditable writes it.
void SetProjectEditable(bool editable);

// The texts of the status panels 2 (between the "#1" markers) and 3 (between the
// "#2" markers) taken from a status text; a missing pair gives an empty text.
struct StatusPanelTexts {
    QString recalc;
    QString changed;
};
StatusPanelTexts SplitStatusText(const QString& statusText);

} // namespace shell
