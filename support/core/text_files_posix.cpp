#include "text_files_platform.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace varnel::text_files_platform {

QString Reason(int errorNumber, const QString& systemText) {
    QString chinese;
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
        chinese = QStringLiteral("无法写入文件");
        break;
    }
    return WithSystemText(chinese, systemText);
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
