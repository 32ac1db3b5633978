#include "ansi_codepage.h"
#include "ansi_codepage_platform.h"
#include "ansi_codepage_seam.h"
#include "seam.h"

#include <algorithm>

#include <atomic>

namespace varnel {

namespace {
Seam<bool> g_simulateMissing("ansi_codepage");
} // namespace

// Code page 936 has nothing beyond the 16-bit range: each such character (a surrogate pair)
// is one "?", and so is a surrogate without its other half, wherever it stands (a converter
// left to itself holds back a high surrogate at the very end, waiting for more, and drops it).
QByteArray EncodeAnsi(QStringView text) {
    if (std::none_of(text.begin(), text.end(), [](QChar c) { return c.isSurrogate(); }))
        return ansi_platform::EncodeBmp(text);
    QString bmpOnly;
    bmpOnly.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!text[i].isSurrogate()) {
            bmpOnly += text[i];
            continue;
        }
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
        bmpOnly += u'?';
    }
    return ansi_platform::EncodeBmp(bmpOnly);
}

bool AnsiCodePageUsable() {
    return !g_simulateMissing.Get() && SystemHasAnsiCodePage();
}

namespace ansi_codepage_seam {
void SimulateMissing(bool missing) {
    g_simulateMissing.Set(missing);
}
} // namespace ansi_codepage_seam

} // namespace varnel
