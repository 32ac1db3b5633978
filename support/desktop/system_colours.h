#pragma once

#include <QColor>
#include <QPalette>

namespace varnel {

// The desktop's colour of an active window's border (for the main window's line). Where the
// desktop has no such colour, the palette's nearest frame tone.
QColor ActiveBorderColour(const QPalette& palette);

} // namespace varnel
