#include "text_files.h"

#include <QFile>
#include <QStringDecoder>
#include <QStringEncoder>

namespace varnel {

namespace {
constexpr const char* kAnsiCodePage = "windows-936";
}

QString DecodeAnsi(const QByteArray& bytes) {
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

QByteArray EncodeAnsi(const QString& text) {
    QStringEncoder encoder(kAnsiCodePage);
    return encoder.encode(text);
}

bool AppendAnsiLine(const QString& path, const QString& line, QString* error) {
    if (path.isEmpty()) {
        if (error)
            *error = QStringLiteral("没有指定文件");
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    const QByteArray bytes = EncodeAnsi(line) + "\r\n";
    const bool written = file.write(bytes) == bytes.size() && file.flush();
    if (!written && error)
        *error = file.errorString();
    file.close();
    if (written && file.error() != QFileDevice::NoError) {
        if (error)
            *error = file.errorString();
        return false;
    }
    return written;
}

} // namespace varnel
