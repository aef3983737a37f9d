#pragma once
// Event pumps for work whose steps grow with the model.

#include <QtGlobal>

namespace platform {

// Pumps events (UiServices::ProcessEvents) for work that calls it at each of
// its steps, however many there are: at the first step, then once
// kPacedPumpIntervalMs have passed since the last pump, so that the pumps
// follow the time the work takes rather than the size of the model.
// Installing a user interface (SetUi) starts afresh. User-interface thread
// only.
inline constexpr qint64 kPacedPumpIntervalMs = 50;
void PumpEventsByClock();

// What SetUi calls: the next PumpEventsByClock pumps.
void RestartPumpClock();

} // namespace platform
