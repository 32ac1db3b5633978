#include "ansi_codepage.h"
#include "ansi_codepage_platform.h"

#include <QStringDecoder>
#include <QStringEncoder>

namespace varnel {

namespace {
constexpr const char* kAnsiCodePage = "windows-936";
} // namespace

bool SystemHasAnsiCodePage() {
    // Qt knows code page 936 only through ICU; without it both converters are invalid.
    static const bool usable = [] {
        QStringDecoder decoder(kAnsiCodePage);
        QStringEncoder encoder(kAnsiCodePage);
        return decoder.isValid() && encoder.isValid() &&
               QByteArray(encoder.encode(QStringLiteral("中"))) == QByteArrayView("\xD6\xD0");
    }();
    return usable;
}

QString DecodeAnsi(QByteArrayView bytes) {
    QStringDecoder decoder(kAnsiCodePage);
    QString text = decoder.decode(bytes);
    // The decoder holds back a double-byte character cut off at the end and would drop it. A
    // line end is never part of a character, so one more LF flushes it as a replacement
    // character; the LF itself is taken off again.
    QString rest = decoder.decode(QByteArrayView("\n"));
    if (rest.endsWith(u'\n'))
        rest.chop(1);
    return text + rest;
}

QByteArray ansi_platform::EncodeBmp(QStringView text) {
    QStringEncoder encoder(kAnsiCodePage);
    return encoder.encode(text);
}

} // namespace varnel
