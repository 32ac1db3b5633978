// Systems whose taskbar shows no progress the program can set: the flash alone (the urgency
// hint, from QApplication::alert).
#include "taskbar_platform.h"

namespace varnel::platform {

bool TaskbarShowsProgress() {
    return false;
}

std::unique_ptr<TaskbarButton> TaskbarButtonOf(QWidget*) {
    return nullptr;
}

} // namespace varnel::platform
