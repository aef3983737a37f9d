#pragma once
// The recent-file entries of the main window's menus.
//
// How the main window uses it (UpdateFileHistoryMenu of the main window):
//   app::UpdateFileHistoryMenu(history, path, fileMenu, 7, lastFilePop,
//                                [this](const QString& file) { open file; });
// after a load (with the path) and at start-up (without). The "&Datei" menu
// keeps its first fixedCount actions (the commands up to "&Beenden"), gets a
// separator and then one entry per shown file; the drop-down menu of the Open
// tool button gets the same entries.

#include <QString>

#include <functional>

class QMenu;

namespace shell {
class TFileHistory;
}

namespace app {

// Adds path when it is not empty, then rebuilds both menus. Each entry's
// caption is "&" + number + two blanks + path, its objectName
// "FileHistoryItem<n>", and a click calls open with the path from the
// caption. Either menu may be nullptr.
void UpdateFileHistoryMenu(shell::TFileHistory& history, const QString& path, QMenu* fileMenu, int fixedCount,
                           QMenu* lastFilePop, const std::function<void(const QString&)>& open);

} // namespace app
