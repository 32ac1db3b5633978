#pragma once

class QWidget;

namespace varnel {

// Enter on a focused push button of the window presses it, as on Windows; Enter anywhere else is
// left to the window (its default button, where it has one).
void EnterPressesFocusedButton(QWidget* window);

// Shift+F10 opens the widget's context menu, as the Menu key does (Windows does this itself).
void ShiftF10OpensContextMenu(QWidget* widget);

} // namespace varnel
