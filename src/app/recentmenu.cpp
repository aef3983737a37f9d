/*
 * Puts a path into the history and rebuilds the file entries of one or two menus from it, so that
 * the menus show the history as it stands after the call. The path travels in the entry's caption:
 * MenuCaption makes the text and PathFromCaption takes it apart again on a click.
 */
#include "app/recentmenu.h"

#include "shell/recentfiles.h"

#include <QAction>
#include <QMenu>

namespace app {

void UpdateFileHistoryMenu(shell::TFileHistory& history, const QString& path, QMenu* fileMenu, int fixedCount,
                           QMenu* lastFilePop, const std::function<void(const QString&)>& open)
{
    if (!path.isEmpty())
        history.Add(path);

    if (fileMenu) {
        // This is a copy of the list, so removing actions in the loop does not shift the indexes.
        // With fixedCount 7, whatever stands from index 7 on goes, the separator of the previous
        // rebuild included.
        const QList<QAction*> actions = fileMenu->actions();
        for (int i = fixedCount; i < actions.size(); ++i) {
            fileMenu->removeAction(actions[i]);
            if (actions[i]->parent() == fileMenu)
                delete actions[i];
        }
        fileMenu->addSeparator();
    }
    if (lastFilePop)
        lastFilePop->clear();

    const QStringList entries = history.MenuEntries();
    for (int i = 0; i < entries.size(); ++i) {
        const QString caption = shell::TFileHistory::MenuCaption(i, entries[i]);
        for (QMenu* menu : {fileMenu, lastFilePop}) {
            if (!menu)
                continue;
            QAction* action = menu->addAction(caption);
            action->setObjectName(QStringLiteral("FileHistoryItem%1").arg(i + 1));
            QObject::connect(action, &QAction::triggered, action, [action, open] {
                const QString file = shell::TFileHistory::PathFromCaption(action->text());
                if (!file.isEmpty() && open)
                    open(file);
            });
        }
    }
}

} // namespace app
