#pragma once
// Starting the companion programs from Tivaro4: calcdone, which tells the
// user that a calculation has ended, and TvrEdit, the notes editor.
//
// Both programs are looked up beside the running program and get their
// arguments as a list (QProcess::startDetached), never through a shell, so a
// file name with blanks, quotes or semicolons arrives as one argument,
// unchanged. Nothing comes back from either program; the callers ignore a
// failed start, the result only says what happened.
//
//     shell::StartCalcDone(FileName());
//     shell::StartTvrEdit(notesPath);

#include <QByteArray>
#include <QString>

#include <optional>

namespace shell {

enum class TCompanionStart {
    Started,    // a new process runs
    HandedOver, // a running TvrEdit took the file over and came to the front
    Failed,     // program missing or not startable
};

// The folder the companions are looked up in: the running program's folder.
QString CompanionFolder();

// Starts calcdone with the project's file name (without folder) as its only
// argument. `folder` replaces the program folder (tests).
TCompanionStart StartCalcDone(const QString& projectFileName, const QString& folder = CompanionFolder());

// When a TvrEdit of this user runs, asks it over its channel to open the
// notes file and come to the front; otherwise starts TvrEdit with the path as
// its only argument. `folder` replaces the program folder (tests).
TCompanionStart StartTvrEdit(const QString& notesPath, const QString& folder = CompanionFolder());

// The executables' paths inside the folder.
QString CalcDoneProgram(const QString& folder = CompanionFolder());
QString TvrEditProgram(const QString& folder = CompanionFolder());

// TvrEdit's channel (shell/localchannel.h): the running editor listens under
// TvrEditChannelName(). A request asks it to come to the front and open a
// file ("open", a line feed, the absolute path in UTF-8; an empty path only
// brings it to the front); it answers TvrEditAccepted() at once and opens
// the file afterwards, so the sender never waits for the user.
QString TvrEditChannelName();
QByteArray TvrEditOpenRequest(const QString& path);
// The path of an open request (empty: only to the front); nullopt for
// anything else, such as bytes that are not UTF-8.
std::optional<QString> TvrEditOpenPath(const QByteArray& request);
QByteArray TvrEditAccepted();

} // namespace shell
