#pragma once

// For tests: how a cell's text is cut. No result file reaches the cut with a character outside
// the basic plane (code page 936 has none), so the rule is shown on the text itself.
#include <QString>

namespace varnel {

// At most Excel's 32,767 characters in a cell, never half a surrogate pair.
QString WorkbookCellText(const QString& text);

} // namespace varnel
