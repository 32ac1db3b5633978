#pragma once

// The system side of appending to a text file, one file per platform.
#include "text_files.h"

#include <QFile>
#include <QString>

namespace varnel::text_files_platform {

// Opens the file for appending, creating it; on failure a reason in *error (when given).
bool OpenForAppending(QFile& file, QString* error);
// The system's last error number, and clearing it before a call whose failure it tells.
int LastError();
void ClearLastError();
// Each platform maps its error numbers to the program's own terms (text_files.h).
FileFailure FailureFor(int errorNumber); // per platform

// The reason shown to the user (text_files.cpp): ours in Chinese where we have words for the
// failure, otherwise a general Chinese one followed by the system's own words.
QString Reason(int errorNumber, const QString& systemText);

} // namespace varnel::text_files_platform
