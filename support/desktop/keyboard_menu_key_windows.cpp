#include "keyboard.h"

namespace varnel {

// Windows turns Shift+F10 into the context menu message itself.
void ShiftF10OpensContextMenu(QWidget*) {}

} // namespace varnel
