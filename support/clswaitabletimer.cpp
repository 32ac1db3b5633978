#include "clswaitabletimer.h"

namespace varnel {
clswaitabletimer::~clswaitabletimer() = default;
void clswaitabletimer::Wait(int) {}
} // namespace varnel
