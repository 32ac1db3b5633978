#include "text_files_platform.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace varnel::text_files_platform {

QString Reason(int errorNumber, const QString& systemText) {
    switch (errorNumber) {
    case EACCES:
    case EPERM:
        return QStringLiteral("没有写入权限");
    case ENOENT:
        return QStringLiteral("文件夹不存在");
    case ENOTDIR:
        return QStringLiteral("路径中有一部分不是文件夹");
    case EISDIR:
        return QStringLiteral("这是一个文件夹，不是文件");
    case EROFS:
        return QStringLiteral("磁盘是只读的");
    case ENOSPC:
    case EDQUOT:
        return QStringLiteral("磁盘空间已满");
    case ENXIO:
        return QStringLiteral("无法写入该设备或管道");
    case ENAMETOOLONG:
        return QStringLiteral("文件名太长");
    default:
        // No words of ours for it: the system's own tell what happened.
        return WithSystemText(QStringLiteral("无法写入文件"), systemText);
    }
}

int LastError() {
    return errno;
}

void ClearLastError() {
    errno = 0;
}

bool OpenForAppending(QFile& file, QString* error) {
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
    if (error)
        *error = Reason(0, file.errorString());
    return false;
}

} // namespace varnel::text_files_platform
