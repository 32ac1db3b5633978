#include "text_files.h"

#include <QFile>
#include <QStringDecoder>
#include <QStringEncoder>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace varnel {

namespace {
constexpr const char* kAnsiCodePage = "windows-936";

bool OpenForAppending(QFile& file, QString* error) {
#ifdef Q_OS_UNIX
    // Without O_NONBLOCK a named pipe that nobody reads would block the window in open() for
    // good; for files and devices the flag changes nothing.
    const int descriptor = ::open(QFile::encodeName(file.fileName()).constData(),
                                  O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);
    if (descriptor < 0) {
        if (error)
            *error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    if (file.open(descriptor, QIODevice::WriteOnly | QIODevice::Append,
                  QFileDevice::AutoCloseHandle))
        return true;
    ::close(descriptor);
#else
    if (file.open(QIODevice::WriteOnly | QIODevice::Append))
        return true;
#endif
    if (error)
        *error = file.errorString();
    return false;
}
} // namespace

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
    if (!OpenForAppending(file, error))
        return false;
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
