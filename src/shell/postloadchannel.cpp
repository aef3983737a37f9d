/*
 * Carries a one-byte action from another process to the project object: SendPostLoadAction asks,
 * and the handler built in the constructor passes the byte to PostLoadAction and answers OK.
 */
#include "shell/postloadchannel.h"

#include "shell/localchannel.h"
#include "shell/project.h"

namespace shell {

QString PostLoadChannelName()
{
    return UserChannelName(QStringLiteral("Tivaro4-PostLoad"));
}

TPostLoadChannel::TPostLoadChannel(TProjectFiles& files, const QString& name, QObject* parent) : QObject(parent)
{
    // The handler holds files by reference, so that object must outlive this channel.
    m_channel = std::make_unique<TLocalChannel>([&files](const QByteArray& request) -> QByteArray {
        if (request.size() != 1)
            return {};
        files.PostLoadAction(std::uint8_t(request.at(0)));
        return QByteArrayLiteral("OK");
    });
    m_channel->Listen(name.isEmpty() ? PostLoadChannelName() : name);
}

TPostLoadChannel::~TPostLoadChannel() = default;

bool TPostLoadChannel::Listening() const
{
    return m_channel->IsListening();
}

bool SendPostLoadAction(int action, const QString& name)
{
    // Only the low byte travels: 257 is sent as 1.
    const std::optional<QByteArray> answer =
        AskChannel(name.isEmpty() ? PostLoadChannelName() : name, QByteArray(1, char(action & 0xFF)));
    return answer && *answer == "OK";
}

} // namespace shell
