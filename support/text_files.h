#pragma once

#include <QByteArray>
#include <QString>

namespace varnel {

// Text files of the program are in code page 936 with CR LF line ends.
QString DecodeAnsi(const QByteArray& bytes);
// Characters code page 936 cannot hold become "?".
QByteArray EncodeAnsi(const QString& text);

// Opens the file for appending (creating it), writes the line and CR LF, closes it.
// On failure returns false and puts a short reason in *error (when given).
bool AppendAnsiLine(const QString& path, const QString& line, QString* error = nullptr);

} // namespace varnel
