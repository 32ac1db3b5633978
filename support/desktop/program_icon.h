#pragma once

#include <QIcon>

namespace varnel {

// The program's icon for every window: the hand-drawn 16 and 32 px pictures and the 256 px
// rendering of varnel.svg, from the resources compiled into the program.
QIcon ProgramIcon();

} // namespace varnel
