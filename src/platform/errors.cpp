#include "platform/errors.h"

namespace platform {

Exception::Exception(QString message)
    : m_message(std::move(message)), m_utf8(m_message.toStdString())
{
}

} // namespace platform
