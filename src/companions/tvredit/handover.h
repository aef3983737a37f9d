#pragma once
// What TvrEdit does with a file that a second start or Tivaro4 hands over
// through its channel: the window comes to the front, restored when it was
// minimised, and shows the file, after asking to save changes to the text it
// shows. Kept in a header so that the tests drive it on a real window.

#include "platform/uiservices.h"
#include "shell/companions.h"
#include "shell/localchannel.h"
#include "shell/ui/rtfeditor.h"

#include <QFileInfo>
#include <QPointer>
#include <QTextDocument>
#include <QTextEdit>
#include <QTimer>

#include <functional>

namespace companions {

inline void BringToFront(QWidget& window)
{
    window.setWindowState((window.windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    window.show();
    window.raise();
    window.activateWindow();
}

inline bool SameFile(const QString& a, const QString& b)
{
    const QFileInfo first(a);
    const QFileInfo second(b);
    const QString canonical = first.canonicalFilePath();
    if (!canonical.isEmpty())
        return canonical == second.canonicalFilePath();
    return first.absoluteFilePath() == second.absoluteFilePath();
}

// The question the editor asks before it replaces a changed text; false when
// the user cancels or the save did not happen.
inline bool SaveChangesFirst(shell::TREMainForm& window)
{
    if (!window.Editor()->document()->isModified())
        return true;
    const platform::MsgButton answer = platform::Ui().ShowMessage(
        platform::MsgKind::Confirmation, QStringLiteral("Bestätigen"),
        QStringLiteral("Änderungen in %1 speichern?").arg(window.FileName()),
        platform::MbYes | platform::MbNo | platform::MbCancel);
    if (answer == platform::MbYes)
        return window.FileSave();
    return answer == platform::MbNo;
}

// The file already shown is not read again, so its unsaved changes stay. A
// path that names no file goes to LoadFile, which says so and changes nothing.
inline void OpenHandedOver(shell::TREMainForm& window, const QString& path)
{
    BringToFront(window);
    if (path.isEmpty() || SameFile(path, window.FileName()))
        return;
    if (QFileInfo(path).isFile() && !SaveChangesFirst(window))
        return;
    window.LoadFile(path);
}

// The channel's answer comes at once; the window opens the file afterwards,
// when a question to the user cannot keep the sender waiting. `window`
// answers the editor window, which may not exist yet when the channel starts
// listening (requests are served from the event loop, after it exists).
inline shell::TLocalChannel::Handler HandOverHandler(std::function<shell::TREMainForm*()> window)
{
    return [window = std::move(window)](const QByteArray& request) -> QByteArray {
        const std::optional<QString> path = shell::TvrEditOpenPath(request);
        const QPointer<shell::TREMainForm> target = window();
        if (!path || !target)
            return {};
        QTimer::singleShot(0, target, [target, file = *path] {
            if (target)
                OpenHandedOver(*target, file);
        });
        return shell::TvrEditAccepted();
    };
}

} // namespace companions
