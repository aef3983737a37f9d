#pragma once
// Where the program's file dialogs start: in the folder of the open
// project's file, else in the folder the user last chose a file in, else in
// the user's documents folder. Never in the program's own folder: it holds
// the program's files, not the user's, and may not be writable.
//
// A caller may wish for a place of its own (the folder last used for an
// export, the path of a program): an existing folder other than the
// program's is kept; otherwise the dialog starts where the rule above says,
// with the file name of the wish.

#include <QString>

namespace platform {

// Remembers the folder of a file the user chose in a file dialog.
void NoteChosenFile(const QString& path);
// Forgets the folder last chosen (a test's fresh start).
void ForgetChosenFolder();

// The folder as described above, without a trailing separator;
// projectFolder: the open project's file folder, empty while it has none.
QString FileDialogStartFolder(const QString& projectFolder);
// The path a dialog opens with for the caller's wish (empty, a bare file
// name, a file or a folder): the wish where its folder exists and is not
// the program's, else the start folder joined with the wish's file name.
QString FileDialogStartPath(const QString& requested, const QString& projectFolder);

} // namespace platform
