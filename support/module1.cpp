#include "module1.h"

#include "clswaitabletimer.h"

namespace varnel {
void DelayMs(int milliseconds) {
    clswaitabletimer timer;
    timer.Wait(milliseconds);
}
} // namespace varnel
