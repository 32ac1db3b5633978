#include "progress.h"

#include <QList>

#include <cmath>

namespace varnel::batch {

namespace {

// Columns a character takes in a terminal: East Asian wide characters two, controls none.
int CharacterColumns(char32_t c) {
    if (c < 0x20 || (c >= 0x7f && c < 0xa0))
        return 0;
    if ((c >= 0x0300 && c <= 0x036f) || (c >= 0x200b && c <= 0x200f))
        return 0;
    const bool wide = (c >= 0x1100 && c <= 0x115f) || (c >= 0x2e80 && c <= 0x303e) ||
                      (c >= 0x3041 && c <= 0xa4cf) || (c >= 0xac00 && c <= 0xd7a3) ||
                      (c >= 0xf900 && c <= 0xfaff) || (c >= 0xfe30 && c <= 0xfe4f) ||
                      (c >= 0xff00 && c <= 0xff60) || (c >= 0xffe0 && c <= 0xffe6) ||
                      (c >= 0x1f300 && c <= 0x1f64f) || (c >= 0x1f900 && c <= 0x1f9ff) ||
                      (c >= 0x20000 && c <= 0x3fffd);
    return wide ? 2 : 1;
}

} // namespace

int TextColumns(const QString& text) {
    int width = 0;
    for (const char32_t c : text.toUcs4())
        width += CharacterColumns(c);
    return width;
}

// Controls shown as blanks, so the progress line never wraps (a wrapped line could not be
// redrawn in place).
QString FitColumns(const QString& text, int columns, int* used) {
    QString fitted;
    int width = 0;
    for (const char32_t c : text.toUcs4()) {
        const char32_t shown = c < 0x20 ? U' ' : c;
        const int w = CharacterColumns(shown);
        if (width + w > columns)
            break;
        fitted += QString::fromUcs4(&shown, 1);
        width += w;
    }
    *used = width;
    return fitted;
}

QString Duration(double seconds) {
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
