#pragma once

#include <QRect>
#include <cmath>

namespace varnel {

// Layouts are designed in twips; 15 twips make one device-independent pixel.
constexpr int Twips(int twips) {
    return static_cast<int>((twips + 7) / 15);
}

inline QRect TwipsRect(int left, int top, int width, int height) {
    return QRect(Twips(left), Twips(top), Twips(width), Twips(height));
}

} // namespace varnel
