#pragma once

class QLabel;

namespace varnel {

// A label that tells a count or a progress is read by a screen reader as its text alone, and
// as nothing while it is empty (Qt would read an empty label by the title of its frame).
void ReadAsItsText(QLabel* label);

} // namespace varnel
