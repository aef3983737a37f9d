#pragma once
// What every file dialog of the program shares, the plain ones of TQtUi and
// the project dialogs with their comment panel alike: Qt's own dialog (the
// desktop's takes no German texts and no panel), German captions, the file
// list's sizes and dates in the program's German format, columns wide
// enough for their German headers and texts, and its start where the user's
// files are (platform/startfolder.h). A file the user chooses is noted as
// the folder last used.

#include <QString>

class QDateTime;
class QFileDialog;

namespace platform::ui {

// Prepares a dialog the caller made; save: a save dialog. Sets the dialog's
// own options, so a caller that wants others sets them afterwards.
void PrepareFileDialog(QFileDialog& dialog, bool save);
// Opens the dialog where it starts for the caller's wish
// (FileDialogStartPath; projectFolder: the open project's file folder,
// empty while it has none): a folder as it is, a file's folder with the
// file selected. Answers the path it opened with.
QString StartFileDialogAt(QFileDialog& dialog, const QString& requested, const QString& projectFolder);

// The date column's text for a time, "17.12.2026 09:05".
QString FileDateText(const QDateTime& time);

} // namespace platform::ui
