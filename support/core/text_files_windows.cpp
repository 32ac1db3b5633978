/*
 * Opens text files for appending with CreateFileW and turns Win32 error codes into the program's
 * own failure terms. Ownership moves in steps: the raw handle goes into a C runtime descriptor,
 * and that into the QFile, which closes it in the end. A step that fails closes what the step
 * before it made.
 */
#include "text_files_platform.h"

#include <QDir>

#include <fcntl.h>
#include <io.h>
#include <windows.h>

namespace varnel::text_files_platform {

FileFailure FailureFor(int errorNumber) {
    switch (errorNumber) {
    case ERROR_ACCESS_DENIED:
        return FileFailure::NoPermission;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
        return FileFailure::NoFolder;
    case ERROR_WRITE_PROTECT:
        return FileFailure::ReadOnlyDisk;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return FileFailure::DiskFull;
    // Another program has the file open without sharing it, or has locked part of it.
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        return FileFailure::InUse;
    case ERROR_FILENAME_EXCED_RANGE:
        return FileFailure::NameTooLong;
    default:
        return FileFailure::Other;
    }
}

int LastError() {
    return static_cast<int>(GetLastError());
}

void ClearLastError() {
    SetLastError(ERROR_SUCCESS);
}

bool OpenForAppending(QFile& file, QString* error) {
    // Append-only access: every write lands at the file's end as it is then, as with O_APPEND,
    // even when another program (varnel-batch) appends to the same file meanwhile.
    const QString path = QDir::toNativeSeparators(file.fileName());
    // The share flags let others read, write, rename or delete the file while it is open here.
    // OPEN_ALWAYS creates a missing file and keeps the content of an existing one.
    HANDLE handle = CreateFileW(reinterpret_cast<const wchar_t*>(path.utf16()), FILE_APPEND_DATA,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        // Copied first, since building the message may change the last error.
        const int errorNumber = LastError();
        if (error)
            *error = Reason(errorNumber, qt_error_string(errorNumber));
        return false;
    }
    // From here the descriptor owns the handle. _O_BINARY keeps the runtime from changing line
    // ends: the CR LF that is written stays as it is.
    const int descriptor =
        _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_APPEND | _O_BINARY);
    if (descriptor < 0) {
        CloseHandle(handle);
        if (error)
            *error = Reason(0, QString());
        return false;
    }
    if (file.open(descriptor, QIODevice::WriteOnly | QIODevice::Append,
                  QFileDevice::AutoCloseHandle))
        return true;
    // Closes the handle as well; a CloseHandle after it would close it twice.
    _close(descriptor);
    if (error)
        *error = Reason(0, file.errorString());
    return false;
}

} // namespace varnel::text_files_platform
