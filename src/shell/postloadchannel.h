#pragma once
// The per-user channel of post-load actions: another program of the same user
// asks the running Tivaro4 to end the load under way with a save. It takes
// the place of a window message that any process of the desktop could send:
// the channel (localchannel.h) lives in the user's private runtime folder and
// its socket is open to its owner only.
//
// Request: one byte, the action a (the low byte of what was sent). The
// project object's post-load field becomes a + 1; a load clears the field
// when it starts, so only a request that arrives while a load pumps events
// has an effect: a = 1 or 2 makes that load end with a save. Answer "OK", or
// nothing for a request of another length.
//
// The main window makes one TPostLoadChannel after its project object and
// keeps it until exit; a second running instance finds the name taken and
// has no channel (Listening() false).

#include <QByteArray>
#include <QObject>
#include <QString>

#include <memory>

namespace shell {

class TLocalChannel;
class TProjectFiles;

// The channel's name for the current user.
QString PostLoadChannelName();

class TPostLoadChannel : public QObject {
    Q_OBJECT
public:
    // Listens under name (PostLoadChannelName() when empty).
    explicit TPostLoadChannel(TProjectFiles& files, const QString& name = QString(), QObject* parent = nullptr);
    ~TPostLoadChannel() override;
    bool Listening() const;

private:
    std::unique_ptr<TLocalChannel> m_channel;
};

// Sends the action to the program listening under name; false when nobody
// listens or no answer came.
bool SendPostLoadAction(int action, const QString& name = QString());

} // namespace shell
