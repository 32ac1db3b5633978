#pragma once

// What each platform's converter of code page 936 provides (ansi_codepage_icu.cpp,
// ansi_codepage_windows.cpp); ansi_codepage.cpp builds the public calls on it.
#include <QByteArray>
#include <QStringView>

namespace varnel::ansi_platform {

// Text without surrogates (every character in the 16-bit range) as code page 936 bytes; a
// character the code page lacks is "?", never a look-alike.
QByteArray EncodeBmp(QStringView text);

} // namespace varnel::ansi_platform
