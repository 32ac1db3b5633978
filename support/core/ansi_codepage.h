#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

namespace varnel {

// Code page 936 (GBK), the encoding of every text file the program reads or writes. One file
// per platform: the ICU-backed Qt converter on Linux, the system's code-page calls on Windows.

// False when this system cannot convert code page 936 at all; the program checks it once at
// start, since every text file would otherwise be read as empty and written as bare line ends.
bool AnsiCodePageUsable();
// What the platform's converter says of itself (AnsiCodePageUsable asks it).
bool SystemHasAnsiCodePage();

// Invalid bytes, and a double-byte character cut off at the end, become U+FFFD.
QString DecodeAnsi(QByteArrayView bytes);
// Characters code page 936 cannot hold become "?".
QByteArray EncodeAnsi(QStringView text);

} // namespace varnel
