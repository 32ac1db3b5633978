#pragma once

#include "ansi_codepage.h"

#include <QString>

namespace varnel {

// Text files of the program are in code page 936 with CR LF line ends (ansi_codepage.h).

// Why a file cannot be written, in the program's own terms.
enum class FileFailure {
    NoFileGiven, // an empty path
    NoPermission,
    NoFolder,
    NotAFolder,
    IsAFolder,
    ReadOnlyDisk,
    DiskFull,
    DeviceOrPipe,
    InUse,
    NameTooLong,
    Other,
};
// The words every message of the program gives for it ("磁盘空间已满").
QString FileFailureReason(FileFailure failure);

// Opens the file for appending (creating it), writes the line and CR LF, closes it.
// On failure returns false and puts a short reason in *error (when given); a line written in
// part (a full disk) is cut off again, so the file ends with the last whole line.
bool AppendAnsiLine(const QString& path, const QString& line, QString* error = nullptr);
// Opens the file for appending as AppendAnsiLine does (creating it) and closes it again,
// writing nothing: whether a line could be kept there, asked before anything is paid for.
bool CanAppendTo(const QString& path, QString* error = nullptr);

// Writes the file whole: beside it first, then put in its place, so a crash or a full disk
// leaves the old content or the new one, never half. `directFallback`: where no file can be
// made beside it (a folder the user may not write in), write the file itself. On failure a
// short reason in *error (when given).
bool WriteWholeFile(const QString& path, const QByteArray& content, bool directFallback = false,
                    QString* error = nullptr);

// What the program says, and then ends, when code page 936 cannot be used here.
QString AnsiCodePageMissingMessage();

} // namespace varnel
