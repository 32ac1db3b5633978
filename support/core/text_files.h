#pragma once

#include "ansi_codepage.h"

#include <QString>

namespace varnel {

// Text files of the program are in code page 936 with CR LF line ends (ansi_codepage.h).

// Opens the file for appending (creating it), writes the line and CR LF, closes it.
// On failure returns false and puts a short reason in *error (when given).
bool AppendAnsiLine(const QString& path, const QString& line, QString* error = nullptr);

// What the program says, and then ends, when code page 936 cannot be used here.
QString AnsiCodePageMissingMessage();

} // namespace varnel
