#pragma once
// A per-user local channel: one program of this user listens under a name,
// other processes of the same user send it a request and get one answer.
// TvrEdit keeps one running instance with it (a second start hands its file
// over), and Tivaro4 uses it to reach a running TvrEdit.
//
// The name is a socket in the user's private runtime folder (mode 0700), and
// the socket itself is made accessible to its owner only, so no process of
// another user can reach a program through it.
//
// On the wire every message is framed: a 32-bit length, big-endian, then that
// many bytes. One connection carries one request and one answer; a request
// longer than kMaxChannelMessage closes the connection unanswered.
//
//     shell::TLocalChannel channel([&](const QByteArray& request) { ...; return answer; });
//     if (!channel.Listen(shell::UserChannelName(QStringLiteral("TvrEdit"))))
//         ... another instance listens: ask it with AskChannel instead
//
//     std::optional<QByteArray> answer = shell::AskChannel(name, request);

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QLocalServer;
class QLocalSocket;

namespace shell {

constexpr qint64 kMaxChannelMessage = 64 * 1024;

// The channel name of a program for the current user, the same in every
// process of this user.
QString UserChannelName(const QString& program);

// Sends one request and waits for its answer; nullopt when nobody listens,
// the connection breaks or no whole answer comes within the time.
std::optional<QByteArray> AskChannel(const QString& name, const QByteArray& request, int timeoutMs = 3000);

// True when a process listens under the name (a connection is made and
// dropped again, nothing is sent).
bool ChannelListening(const QString& name, int timeoutMs = 1000);

class TLocalChannel : public QObject {
    Q_OBJECT
public:
    // Answers one request. It runs in the listening thread's event loop and
    // should answer at once; longer work belongs after the answer (queued).
    using Handler = std::function<QByteArray(const QByteArray& request)>;

    explicit TLocalChannel(Handler handler, QObject* parent = nullptr);
    ~TLocalChannel() override;

    // Starts listening. False when another process listens under the name
    // already, or when the name cannot be taken. A socket left behind by a
    // process that ended without closing it is taken over. The check and the
    // take-over happen under a lock, so of two processes starting at once
    // exactly one listens.
    bool Listen(const QString& name);
    bool IsListening() const;
    QString Name() const;

private:
    void Accept();
    void Serve(QLocalSocket* socket);

    Handler m_handler;
    std::unique_ptr<QLocalServer> m_server;
};

} // namespace shell
