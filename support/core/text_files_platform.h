#pragma once

// The system side of appending to a text file, one file per platform.
#include <QFile>
#include <QString>

namespace varnel::text_files_platform {

// Opens the file for appending, creating it; on failure a reason in *error (when given).
bool OpenForAppending(QFile& file, QString* error);
// The system's last error number, and clearing it before a call whose failure it tells.
int LastError();
void ClearLastError();
// The reason shown to the user: ours in Chinese where we have words for the error, otherwise a
// general Chinese one followed by the system's own words (WithSystemText).
QString Reason(int errorNumber, const QString& systemText);
inline QString WithSystemText(const QString& chinese, const QString& systemText) {
    return systemText.isEmpty() ? chinese : chinese + QStringLiteral("：") + systemText;
}

} // namespace varnel::text_files_platform
