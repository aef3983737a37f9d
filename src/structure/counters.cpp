#include "structure/counters.h"

#include "platform/errors.h"

#include <QLocale>
#include <QString>

namespace structure {

std::int32_t CheckedCount(std::int64_t n, std::int32_t cap)
{
    if (n > cap)
        throw platform::EOverflow(
            QStringLiteral("Zu viele Verwendungen: ein Zähler kann höchstens %1 erreichen.")
                .arg(QLocale(QLocale::German).toString(cap)));
    return n < 0 ? 0 : std::int32_t(n);
}

std::int32_t MovedCount(std::int32_t current, std::int64_t delta, std::int32_t cap)
{
    // In 64 bits: current and delta both come from the int32 range.
    return CheckedCount(std::int64_t(current) + delta, cap);
}

} // namespace structure
