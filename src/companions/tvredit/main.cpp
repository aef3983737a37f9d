// TvrEdit: the notes editor as a program of its own. Its window is the
// rich-text editor, which loads the file named by the first argument.
//
// One editor runs per user. A second start finds the first one's channel,
// hands its file over and ends; the running editor comes to the front and
// shows that file.

#include "companions/tvredit/handover.h"
#include "platform/ui/qtui.h"
#include "shell/companions.h"
#include "shell/localchannel.h"
#include "shell/ui/rtfeditor.h"

#include <QPointer>

#include <memory>

int main(int argc, char** argv)
{
    platform::ui::TApplication app(argc, argv);
    platform::SetUi(std::make_unique<platform::ui::TQtUi>());

    const QStringList arguments = QCoreApplication::arguments();
    const QString file = arguments.size() > 1 ? arguments.at(1) : QString();

    QPointer<shell::TREMainForm> window;
    shell::TLocalChannel channel(companions::HandOverHandler([&window] { return window.data(); }));
    const QString name = shell::TvrEditChannelName();
    if (!channel.Listen(name)) {
        const std::optional<QByteArray> answer = shell::AskChannel(name, shell::TvrEditOpenRequest(file));
        if (answer && *answer == shell::TvrEditAccepted())
            return 0;
        // The running editor does not answer: this one works without the
        // channel rather than leave the user without an editor.
    }

    shell::TREMainForm editor(false);
    window = &editor;
    editor.show();
    return app.exec();
}
