#include "platform/eventpump.h"

#include "platform/uiservices.h"

#include <QElapsedTimer>

namespace platform {

namespace {

// When PumpEventsByClock last pumped; invalid until it first does.
QElapsedTimer& LastPump()
{
    static QElapsedTimer timer;
    return timer;
}

} // namespace

void PumpEventsByClock()
{
    QElapsedTimer& last = LastPump();
    if (last.isValid() && !last.hasExpired(kPacedPumpIntervalMs))
        return;
    last.start();
    Ui().ProcessEvents();
}

void RestartPumpClock()
{
    LastPump().invalidate();
}

} // namespace platform
