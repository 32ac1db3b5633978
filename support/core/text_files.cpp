#include "text_files.h"
#include "text_files_platform.h"

#include <QFile>
#include <QSaveFile>

namespace varnel {

using text_files_platform::ClearLastError;
using text_files_platform::LastError;
using text_files_platform::OpenForAppending;
using text_files_platform::Reason;

bool WriteWholeFile(const QString& path, const QByteArray& content, bool directFallback) {
    if (path.isEmpty())
        return false;
    QSaveFile file(path);
    file.setDirectWriteFallback(directFallback);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(content) != content.size()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

QString AnsiCodePageMissingMessage() {
    return QStringLiteral("无法使用 GBK（代码页 936）编码，程序无法读写文本文件。");
}

namespace {
bool OpenAnsiForAppending(QFile& file, QString* error) {
    if (file.fileName().isEmpty()) {
        if (error)
            *error = QStringLiteral("没有指定文件");
        return false;
    }
    // Without the converter the line would go out as a bare line end, reported as written.
    if (!AnsiCodePageUsable()) {
        if (error)
            *error = QStringLiteral("无法使用 GBK（代码页 936）编码");
        return false;
    }
    return OpenForAppending(file, error);
}
} // namespace

bool CanAppendTo(const QString& path, QString* error) {
    QFile file(path);
    if (!OpenAnsiForAppending(file, error))
        return false;
    file.close();
    return true;
}

bool AppendAnsiLine(const QString& path, const QString& line, QString* error) {
    QFile file(path);
    if (!OpenAnsiForAppending(file, error))
        return false;
    const QByteArray bytes = EncodeAnsi(line) + "\r\n";
    ClearLastError();
    const bool written = file.write(bytes) == bytes.size() && file.flush();
    const int errorNumber = LastError();
    if (!written && error)
        *error = Reason(errorNumber, file.errorString());
    file.close();
    if (written && file.error() != QFileDevice::NoError) {
        if (error)
            *error = Reason(LastError(), file.errorString());
        return false;
    }
    return written;
}

} // namespace varnel
