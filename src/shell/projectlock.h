#pragma once
// The lock beside an open project file, which tells a second program that
// opens the file (another window of this program, or one on another machine
// over a shared folder) who edits it.
//
// The lock is the hidden file "." + name + ".lock" beside the project file
// ("plan.tvr": ".plan.tvr.lock"), made in one step that fails when the file
// is there already, readable to everyone who may read the folder. It holds
// Windows-1252 text lines, each ended by "\n":
//   "Tivaro-Sperre 1"    what the file is
//   user name            who edits the project (the login name)
//   host name            on which machine
//   process id           decimal
//   holder               32 hexadecimal digits, new for every lock made, so
//                        that two holders in one process are told apart
// A lock is live while its process runs (on this machine) or while it is
// younger than kStaleLockSeconds (on another machine, where no process can be
// asked): its holder renews its time every kRefreshLockSeconds. A lock that
// is not live (a crashed run's) is taken over without a word. A file at the
// lock's name that does not read as a lock is no one's lock and is never
// removed or replaced: the project then goes without one.
//
// The name cannot be one of a save's temporaries ("." + name +
// ".tivaro-save-XXXXXX", platform/leftovers.h), which the clean-up of killed
// saves looks for; the clean-up never takes it.

#include <QByteArray>
#include <QString>

#include <optional>

namespace shell {

// Who holds a lock.
struct TLockHolder {
    QString user;
    QString host;
    qint64 pid = 0;
};

class TProjectLock {
public:
    // A lock of another machine untouched for this long belongs to no run
    // any more; a holder renews it well within.
    static constexpr int kStaleLockSeconds = 10 * 60;
    static constexpr int kRefreshLockSeconds = 2 * 60;

    // A lock of this process: the user, host and process id of the running
    // program and a holder of its own.
    TProjectLock();
    // Releases the lock.
    ~TProjectLock();
    TProjectLock(const TProjectLock&) = delete;
    TProjectLock& operator=(const TProjectLock&) = delete;

    // The lock's name for a project file.
    static QString LockFileOf(const QString& projectFile);

    enum class TakeResult {
        Taken,        // this object holds the lock of the file now
        HeldByOther,  // another holder's live lock is there (Holder())
        NotPossible,  // no lock can be made: a file that is no lock has its
                      // name, or the folder takes no new file
    };
    // Takes the lock of projectFile, after letting go of any other this
    // object holds; a lock that is not live is taken over, one that is this
    // object's own is kept.
    TakeResult Take(const QString& projectFile);
    // The holder of the live lock that Take found.
    const TLockHolder& Holder() const { return m_other; }
    // Removes the lock file when it is still this object's.
    void Release();
    // Renews the lock's time while it is still this object's; one that
    // another took over (after this machine slept beyond the stale time) is
    // forgotten.
    void Refresh();
    // Whether the lock file of projectFile is there and this object's.
    bool Holds(const QString& projectFile) const;

private:
    // The lock file's text of this object.
    QByteArray m_text;
    // The lock file this object made, empty while it holds none.
    QString m_path;
    TLockHolder m_other;
};

} // namespace shell
