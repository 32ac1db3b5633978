#pragma once

// Test seams of KeepAwake.
#include "keep_awake.h"

#include <functional>

namespace varnel {

namespace keep_awake_seam {
// Told when a KeepAwake is made (true) and when it goes (false), whatever the system granted.
void SetObserver(std::function<void(bool held)> observer);
// For the test programs, once and for good: logind is asked on the session bus, never the
// system's (under dbus-run-session a stand-in answers there; elsewhere nothing does).
void NeverSystemBus();
bool SystemBusBarred();
} // namespace keep_awake_seam

} // namespace varnel
