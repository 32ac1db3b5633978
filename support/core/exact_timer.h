#pragma once

#include <QObject>

#include <chrono>
#include <functional>
#include <memory>

namespace varnel {

// A one-shot timer due at a point of the monotonic clock (steady_clock's), exact to what the
// system offers. Qt's own timers are rounded up to whole milliseconds each time the event loop
// goes back to sleep, so a pause whose first events took 0.8 ms would end 0.8 ms late.
// onDue runs on the calling thread through its event loop. Gives null where the system has no
// such timer; the caller then falls back to Qt's precise timer.
std::unique_ptr<QObject> CreateExactTimer(std::chrono::steady_clock::time_point due,
                                          std::function<void()> onDue);

} // namespace varnel
