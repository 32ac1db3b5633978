/*
 * Shapes text for the progress line: Draw() uses the width FitColumns reports to blank out the
 * tail of a longer earlier line, and Duration turns LeftText()'s seconds into clock form.
 */
#include "progress.h"

#include "plain_text.h"

#include <QList>

#include <cmath>

namespace varnel::batch {

// Controls shown as blanks, so the progress line never wraps (a wrapped line could not be
// redrawn in place).
QString FitColumns(const QString& text, int columns, int* used) {
    QString fitted;
    int width = 0;
    for (const char32_t c : text.toUcs4()) {
        const char32_t shown = c < 0x20 ? U' ' : c;
        const int w = CharacterColumns(shown);
        // A character that would overstep is left out whole, so *used may stay below columns.
        if (width + w > columns)
            break;
        fitted += QString::fromUcs4(&shown, 1);
        width += w;
    }
    *used = width;
    return fitted;
}

QString Duration(double seconds) {
    // Rounded before the split, so 59.6 gives 1:00 and not 0:60; 3725 gives 1:02:05.
    const long long total = std::llround(std::max(seconds, 0.0));
    const long long hours = total / 3600;
    const long long minutes = total / 60 % 60;
    const long long rest = total % 60;
    const QString mmss = QStringLiteral("%1:%2").arg(minutes).arg(rest, 2, 10, QLatin1Char('0'));
    return hours > 0 ? QStringLiteral("%1:%2:%3")
                           .arg(hours)
                           .arg(minutes, 2, 10, QLatin1Char('0'))
                           .arg(rest, 2, 10, QLatin1Char('0'))
                     : mmss;
}

} // namespace varnel::batch
