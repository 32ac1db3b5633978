#include "ansi_codepage.h"
#include "ansi_codepage_platform.h"

#include <windows.h>

namespace varnel {

namespace {
constexpr UINT kAnsiCodePage = 936;

bool IsLeadByte(unsigned char byte) {
    return byte >= 0x81 && byte <= 0xFE;
}
bool IsTrailByte(unsigned char byte) {
    return (byte >= 0x40 && byte <= 0x7E) || (byte >= 0x80 && byte <= 0xFE);
}

// Appends the converted run; false, with nothing appended, when it holds a byte pair the code
// page does not assign.
bool AppendStrict(QString& text, const char* bytes, int size) {
    if (size == 0)
        return true;
    const int length =
        MultiByteToWideChar(kAnsiCodePage, MB_ERR_INVALID_CHARS, bytes, size, nullptr, 0);
    if (length <= 0)
        return false;
    const qsizetype at = text.size();
    text.resize(at + length);
    MultiByteToWideChar(kAnsiCodePage, MB_ERR_INVALID_CHARS, bytes, size,
                        reinterpret_cast<wchar_t*>(text.data() + at), length);
    return true;
}

// One character (one byte or a lead and a trail byte) at a time, U+FFFD for each the code
// page lacks: the slow road, for runs the whole-run call refused.
void AppendEachCharacter(QString& text, const unsigned char* bytes, int size) {
    for (int i = 0; i < size;) {
        const int width = IsLeadByte(bytes[i]) && i + 1 < size ? 2 : 1;
        if (!AppendStrict(text, reinterpret_cast<const char*>(bytes + i), width))
            text += QChar::ReplacementCharacter;
        i += width;
    }
}
} // namespace

bool SystemHasAnsiCodePage() {
    return IsValidCodePage(kAnsiCodePage) != 0;
}

// Invalid bytes decode as ICU's converter does on Linux: a lead byte without a trail byte after
// it (also one cut off at the end) is one U+FFFD and the next byte stands on its own; an
// unassigned pair is one U+FFFD. Windows alone would drop or replace them otherwise.
QString DecodeAnsi(QByteArrayView bytes) {
    QString text;
    text.reserve(bytes.size());
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    const int size = static_cast<int>(bytes.size());
    int runStart = 0;
    const auto flushRun = [&](int end) {
        if (!AppendStrict(text, reinterpret_cast<const char*>(data + runStart), end - runStart))
            AppendEachCharacter(text, data + runStart, end - runStart);
    };
    for (int i = 0; i < size;) {
        if (data[i] == 0xFF) {
            // Microsoft's table gives the lone byte 0xFF as U+F8F5, as ICU does; Wine's lacks it.
            flushRun(i);
            text += QChar(0xF8F5);
            runStart = ++i;
        } else if (!IsLeadByte(data[i])) {
            ++i;
        } else if (i + 1 < size && IsTrailByte(data[i + 1])) {
            i += 2;
        } else {
            flushRun(i);
            text += QChar::ReplacementCharacter;
            runStart = ++i;
        }
    }
    flushRun(size);
    return text;
}

// No best-fit look-alikes: a character the code page lacks is "?".
QByteArray ansi_platform::EncodeBmp(QStringView text) {
    if (text.isEmpty())
        return QByteArray();
    const auto* wide = reinterpret_cast<const wchar_t*>(text.utf16());
    const int size = static_cast<int>(text.size());
    const int length = WideCharToMultiByte(kAnsiCodePage, WC_NO_BEST_FIT_CHARS, wide, size, nullptr,
                                           0, "?", nullptr);
    if (length <= 0)
        return QByteArray();
    QByteArray bytes(length, Qt::Uninitialized);
    WideCharToMultiByte(kAnsiCodePage, WC_NO_BEST_FIT_CHARS, wide, size, bytes.data(), length, "?",
                        nullptr);
    return bytes;
}

} // namespace varnel
