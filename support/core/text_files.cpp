#include "text_files.h"

#include <QFile>
#include <QSaveFile>

#include <cerrno>

#ifdef Q_OS_UNIX
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#endif

namespace varnel {

namespace {

// The reason shown to the user: Chinese first, the system's own words after it.
QString Reason(int errorNumber, const QString& systemText) {
    QString chinese;
#ifdef Q_OS_UNIX
    switch (errorNumber) {
    case EACCES:
    case EPERM:
        chinese = QStringLiteral("没有写入权限");
        break;
    case ENOENT:
        chinese = QStringLiteral("文件夹不存在");
        break;
    case ENOTDIR:
        chinese = QStringLiteral("路径中有一部分不是文件夹");
        break;
    case EISDIR:
        chinese = QStringLiteral("这是一个文件夹，不是文件");
        break;
    case EROFS:
        chinese = QStringLiteral("磁盘是只读的");
        break;
    case ENOSPC:
    case EDQUOT:
        chinese = QStringLiteral("磁盘空间已满");
        break;
    case ENXIO:
        chinese = QStringLiteral("无法写入该设备或管道");
        break;
    case ENAMETOOLONG:
        chinese = QStringLiteral("文件名太长");
        break;
    default:
        break;
    }
#else
    Q_UNUSED(errorNumber);
#endif
    if (chinese.isEmpty())
        chinese = QStringLiteral("无法写入文件");
    return systemText.isEmpty() ? chinese : chinese + QStringLiteral("：") + systemText;
}

bool OpenForAppending(QFile& file, QString* error) {
#ifdef Q_OS_UNIX
    // Without O_NONBLOCK a named pipe that nobody reads would block the window in open() for
    // good; for files and devices the flag changes nothing.
    const int descriptor = ::open(QFile::encodeName(file.fileName()).constData(),
                                  O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);
    if (descriptor < 0) {
        const int errorNumber = errno;
        if (error)
            *error = Reason(errorNumber, QString::fromLocal8Bit(std::strerror(errorNumber)));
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
        *error = Reason(0, file.errorString());
    return false;
}
} // namespace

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

bool AppendAnsiLine(const QString& path, const QString& line, QString* error) {
    if (path.isEmpty()) {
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
    QFile file(path);
    if (!OpenForAppending(file, error))
        return false;
    const QByteArray bytes = EncodeAnsi(line) + "\r\n";
    errno = 0;
    const bool written = file.write(bytes) == bytes.size() && file.flush();
    const int errorNumber = errno;
    if (!written && error)
        *error = Reason(errorNumber, file.errorString());
    file.close();
    if (written && file.error() != QFileDevice::NoError) {
        if (error)
            *error = Reason(errno, file.errorString());
        return false;
    }
    return written;
}

} // namespace varnel
