#pragma once

#include <QWidget>

class QMessageBox;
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

// The same for a message box whose text is taller than the screen's available area (a service's
// error page): the text scrolls, the buttons stay in view, the box within that area. A box that
// fits is left as it is. Call before it is shown.
void FitToScreen(QMessageBox* box);

// The scroll area that holds such a box's text; null while it fits.
QScrollArea* MessageFitArea(const QMessageBox* box);

// A resizable window that lays itself out (Qt's file chooser): made no larger than the screen's
// available area and placed within it when it is shown.
void FitResizableToScreen(QWidget* window);

} // namespace varnel
