#pragma once

class QWidget;

namespace varnel {

// Enter on a focused push button of the window presses it, as on Windows; Enter anywhere else is
// left to the window (its default button, where it has one).
void EnterPressesFocusedButton(QWidget* window);

// Shift+F10 opens the widget's context menu at its text cursor, as the Menu key does, on Linux
// as on Windows.
void ShiftF10OpensContextMenu(QWidget* widget);

} // namespace varnel
