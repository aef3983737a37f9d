#include "shell/localchannel.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QPointer>
#include <QStandardPaths>
#include <QTimer>
#include <QtEndian>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace shell {

namespace {

// A client that connects and then sends nothing is dropped after this time,
// so it cannot hold a connection open for ever.
constexpr int kIdleMs = 5000;

QByteArray Frame(const QByteArray& message)
{
    QByteArray framed(4, '\0');
    qToBigEndian<quint32>(quint32(message.size()), framed.data());
    return framed + message;
}

enum class FrameState { Incomplete, Complete, Invalid };

// Looks at the bytes received so far.
FrameState CheckFrame(const QByteArray& buffer)
{
    if (buffer.size() < 4)
        return FrameState::Incomplete;
    const quint32 length = qFromBigEndian<quint32>(buffer.constData());
    if (length > kMaxChannelMessage || buffer.size() > 4 + qint64(length))
        return FrameState::Invalid;
    return buffer.size() == 4 + qint64(length) ? FrameState::Complete : FrameState::Incomplete;
}

// The lock that makes "is anybody listening? then listen myself" one step.
QString LockPath(const QString& name)
{
    const QFileInfo info(name);
    if (info.isAbsolute())
        return name + QStringLiteral(".lock");
    return QDir(QDir::tempPath()).filePath(name + QStringLiteral(".lock"));
}

} // namespace

QString UserChannelName(const QString& program)
{
    const QString base = QStringLiteral("Tivaro-") + program;
#ifdef Q_OS_UNIX
    // The runtime folder belongs to the user alone (Qt checks it is 0700).
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (!runtime.isEmpty())
        return QDir(runtime).filePath(base + QStringLiteral(".channel"));
    return base + QLatin1Char('-') + QString::number(::getuid());
#else
    // Pipe names are global: the user's name keeps users apart, the socket
    // options let only the owner connect.
    QString user = qEnvironmentVariable("USERNAME");
    user.replace(QLatin1Char('\\'), QLatin1Char('_'));
    return base + QLatin1Char('-') + user;
#endif
}

std::optional<QByteArray> AskChannel(const QString& name, const QByteArray& request, int timeoutMs)
{
    if (request.size() > kMaxChannelMessage)
        return std::nullopt;
    const QDeadlineTimer deadline(timeoutMs);
    auto remaining = [&deadline] { return int(qMax<qint64>(0, deadline.remainingTime())); };

    QLocalSocket socket;
    socket.connectToServer(name);
    if (!socket.waitForConnected(remaining()))
        return std::nullopt;
    socket.write(Frame(request));
    while (socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(remaining()))
            return std::nullopt;
    }
    QByteArray buffer;
    for (;;) {
        buffer += socket.readAll();
        switch (CheckFrame(buffer)) {
        case FrameState::Complete:
            return buffer.mid(4);
        case FrameState::Invalid:
            return std::nullopt;
        case FrameState::Incomplete:
            break;
        }
        // False on time-out and when the server hung up; what it sent before
        // hanging up is still read above once more.
        if (!socket.waitForReadyRead(remaining())) {
            buffer += socket.readAll();
            if (CheckFrame(buffer) == FrameState::Complete)
                return buffer.mid(4);
            return std::nullopt;
        }
    }
}

bool ChannelListening(const QString& name, int timeoutMs)
{
    QLocalSocket socket;
    socket.connectToServer(name);
    const bool listening = socket.waitForConnected(timeoutMs);
    socket.abort();
    return listening;
}

TLocalChannel::TLocalChannel(Handler handler, QObject* parent)
    : QObject(parent)
    , m_handler(std::move(handler))
    , m_server(std::make_unique<QLocalServer>())
{
    connect(m_server.get(), &QLocalServer::newConnection, this, &TLocalChannel::Accept);
}

TLocalChannel::~TLocalChannel() = default;

bool TLocalChannel::Listen(const QString& name)
{
    m_server->close();
    QLockFile lock(LockPath(name));
    // Without the lock (an unwritable folder) the check below still holds
    // but for two processes starting in the same instant.
    lock.tryLock(3000);
    if (ChannelListening(name))
        return false;
    // Nobody answers under the name: what lies there is a socket of an
    // instance that did not end cleanly.
    QLocalServer::removeServer(name);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    return m_server->listen(name);
}

bool TLocalChannel::IsListening() const
{
    return m_server->isListening();
}

QString TLocalChannel::Name() const
{
    return m_server->fullServerName();
}

void TLocalChannel::Accept()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection())
        Serve(socket);
}

void TLocalChannel::Serve(QLocalSocket* socket)
{
    // The socket is a child of the server and goes when the peer hangs up.
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    auto* idle = new QTimer(socket);
    idle->setSingleShot(true);
    connect(idle, &QTimer::timeout, socket, &QLocalSocket::abort);
    idle->start(kIdleMs);

    auto buffer = std::make_shared<QByteArray>();
    auto read = [this, socket, idle, buffer] {
        if (!idle->isActive())
            return; // answered already, or given up
        buffer->append(socket->readAll());
        switch (CheckFrame(*buffer)) {
        case FrameState::Incomplete:
            return;
        case FrameState::Invalid:
            idle->stop();
            socket->abort();
            return;
        case FrameState::Complete:
            break;
        }
        idle->stop();
        const QByteArray request = buffer->mid(4);
        buffer->clear();
        // The handler may run an event loop (a message box) in which the
        // client hangs up and the socket goes.
        const QPointer<QLocalSocket> alive(socket);
        const QByteArray answer = m_handler ? m_handler(request) : QByteArray();
        if (!alive)
            return;
        socket->write(Frame(answer));
        socket->disconnectFromServer(); // after the answer has been written
    };
    connect(socket, &QLocalSocket::readyRead, socket, read);
    if (socket->bytesAvailable() > 0)
        read();
}

} // namespace shell
