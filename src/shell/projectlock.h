#pragma once
// The lock beside an open project file, which tells a second program that
// opens the file (another window of this program, or one on another machine
// over a shared folder) who edits it.
//
// The lock is the hidden file "." + name + ".lock" beside the project file
// ("plan.tvr": ".plan.tvr.lock"; a project opened through a link is locked
// beside the file the link leads to), readable to everyone who may read the
// folder. It holds Windows-1252 text lines, each ended by "\n":
//   "Tivaro-Sperre 1"    what the file is
//   user name            who edits the project (the login name)
//   host name            on which machine
//   process id           decimal
//   holder               32 hexadecimal digits, new for every lock made, so
//                        that two holders in one process are told apart
// A lock is live while its process runs (on this machine) or while its time
// is less than kStaleLockSeconds away from now (on another machine, where no
// process can be asked; a time further in the future is a wrong clock's, not
// a run's): its holder renews its time every kRefreshLockSeconds. A lock
// that is not live (a crashed run's) is taken over without a word. A file at
// the lock's name that does not read as a lock (a note of the user's, a
// link, a FIFO, a folder) is no one's lock and is never opened past a look,
// removed or replaced: the project then goes without one.
//
// Two openers at one instant: a lock appears only complete (written under a
// name of its own, "." + name + ".lock-XXXXXX", then linked to the lock's
// name in one step that fails when the name is taken), so a reader never
// finds half a lock. A dead lock is removed only by the one opener that holds
// the takeover mark ("." + name + ".lock.takeover", made the same way), and
// only while it is still the very file read as dead; a mark left by a run
// that died while holding it goes once it is kStaleTakeoverSeconds old.
// An opener that finds the lock changing under it looks again, and one that
// cannot decide within kDecideMilliseconds (Undecided) opens read-only.
//
// Not QLockFile: its lock is the process of one machine, and it takes over a
// lock of another machine only after a fixed age without a time its holder
// renews; its file holds no user for the question of the second opener, and
// its stale-lock removal is a remove of whatever has the name.
//
// None of the names can be one of a save's temporaries ("." + name +
// ".tivaro-save-XXXXXX", platform/leftovers.h), which the clean-up of killed
// saves looks for; the clean-up never takes them.

#include "platform/plainfile.h"

#include <QByteArray>
#include <QString>

namespace shell {

// Who holds a lock.
struct TLockHolder {
    QString user;
    QString host;
    qint64 pid = 0;
};

class TProjectLock {
public:
    // A lock of another machine whose time is this far from now belongs to
    // no run any more; a holder renews it well within.
    static constexpr int kStaleLockSeconds = 10 * 60;
    static constexpr int kRefreshLockSeconds = 2 * 60;
    // A takeover lasts a few calls into the system; a mark older than this
    // is a dead run's.
    static constexpr int kStaleTakeoverSeconds = 10;
    // How long an opener looks at a lock that keeps changing, or waits for
    // another opener's takeover, before it gives up deciding.
    static constexpr int kDecideMilliseconds = 1500;

    // A lock of this process: the user, host and process id of the running
    // program and a holder of its own.
    TProjectLock();
    // Releases the lock.
    ~TProjectLock();
    TProjectLock(const TProjectLock&) = delete;
    TProjectLock& operator=(const TProjectLock&) = delete;

    // The lock's name for a project file, beside it (projectFile as given;
    // callers pass the file with its links followed).
    static QString LockFileOf(const QString& projectFile);

    enum class TakeResult {
        Taken,        // this object holds the lock of the file now
        HeldByOther,  // another holder's live lock is there (Holder())
        Undecided,    // the lock kept changing, or another opener is taking
                      // it over: who edits the file is not known (Holder()
                      // names the last lock read, if any)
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
    // Whether the lock file at m_path is still the one this object made.
    bool StillOwn() const;

    // The lock file's text of this object.
    QByteArray m_text;
    // The lock file this object made, empty while it holds none, and which
    // file it is.
    QString m_path;
    platform::TFileId m_id;
    TLockHolder m_other;
};

} // namespace shell
