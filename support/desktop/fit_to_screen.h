#pragma once

#include <QWidget>

class QScrollArea;

namespace varnel {

// Keeps a fixed-size window whole on a screen whose available area cannot hold it (a laptop at
// 125-200 % scaling): the window then takes that area and its form scrolls inside it, following
// the keyboard focus. Where the form fits, the window keeps its fixed size and has no scroll bar.
// Either way it opens within the available area of its screen, and it fits again when it moves
// to another screen or the screen changes. Call once the window's controls are placed and its
// fixed size is set.
void FitToScreen(QWidget* window);

// The scroll area that holds the form while the window is smaller than it; null while it fits.
QScrollArea* ScreenFitArea(const QWidget* window);

} // namespace varnel
