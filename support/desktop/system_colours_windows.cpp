/*
 * Asks Windows for the colour and unpacks the COLORREF's channels, ignoring the palette.
 */
#include "system_colours.h"

#include <windows.h>

namespace varnel {

QColor ActiveBorderColour(const QPalette&) {
    const COLORREF colour = GetSysColor(COLOR_ACTIVEBORDER);
    return QColor(GetRValue(colour), GetGValue(colour), GetBValue(colour));
}

} // namespace varnel
