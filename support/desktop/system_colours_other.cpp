/*
 * Takes the palette's Mid role, so the result follows the caller's palette.
 */
#include "system_colours.h"

namespace varnel {

QColor ActiveBorderColour(const QPalette& palette) {
    return palette.color(QPalette::Mid);
}

} // namespace varnel
