/*
 * Opens text files for appending with the POSIX open call and turns errno values into the
 * program's own failure terms. OpenForAppending makes the descriptor itself and hands it to the
 * QFile, which then closes it; its failures are worded by Reason, which sorts them through
 * FailureFor. ClearLastError and LastError work on errno, so nothing else may run between a failed
 * call and the reading of its number.
 */
#include "text_files_platform.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace varnel::text_files_platform {

FileFailure FailureFor(int errorNumber) {
    switch (errorNumber) {
    case EACCES:
    case EPERM:
        return FileFailure::NoPermission;
    // A missing file is created, so this number points to a missing folder on the way to it.
    case ENOENT:
        return FileFailure::NoFolder;
    case ENOTDIR:
        return FileFailure::NotAFolder;
    case EISDIR:
        return FileFailure::IsAFolder;
    case EROFS:
        return FileFailure::ReadOnlyDisk;
    case ENOSPC:
    case EDQUOT:
        return FileFailure::DiskFull;
    // A named pipe without a reader gives this number when it is opened for writing with
    // O_NONBLOCK.
    case ENXIO:
        return FileFailure::DeviceOrPipe;
    case ENAMETOOLONG:
        return FileFailure::NameTooLong;
    default:
        return FileFailure::Other;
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
        // Copied first, since building the message may change errno.
        const int errorNumber = errno;
        if (error)
            *error = Reason(errorNumber, QString::fromLocal8Bit(std::strerror(errorNumber)));
        return false;
    }
    if (file.open(descriptor, QIODevice::WriteOnly | QIODevice::Append,
                  QFileDevice::AutoCloseHandle))
        return true;
    ::close(descriptor);
    // Number 0 falls under Other, so the general words are followed by the QFile's own text.
    if (error)
        *error = Reason(0, file.errorString());
    return false;
}

} // namespace varnel::text_files_platform
