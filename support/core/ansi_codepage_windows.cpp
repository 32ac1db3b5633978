#include "ansi_codepage.h"

#include <windows.h>

namespace varnel {

namespace {
constexpr UINT kAnsiCodePage = 936;
} // namespace

bool SystemHasAnsiCodePage() {
    return IsValidCodePage(kAnsiCodePage) != 0;
}

QString DecodeAnsi(QByteArrayView bytes) {
    if (bytes.isEmpty())
        return QString();
    const int size = static_cast<int>(bytes.size());
    const int length = MultiByteToWideChar(kAnsiCodePage, 0, bytes.data(), size, nullptr, 0);
    if (length <= 0)
        return QString();
    QString text(length, Qt::Uninitialized);
    MultiByteToWideChar(kAnsiCodePage, 0, bytes.data(), size,
                        reinterpret_cast<wchar_t*>(text.data()), length);
    return text;
}

QByteArray EncodeAnsi(QStringView text) {
    if (text.isEmpty())
        return QByteArray();
    const auto* wide = reinterpret_cast<const wchar_t*>(text.utf16());
    const int size = static_cast<int>(text.size());
    const int length =
        WideCharToMultiByte(kAnsiCodePage, 0, wide, size, nullptr, 0, "?", nullptr);
    if (length <= 0)
        return QByteArray();
    QByteArray bytes(length, Qt::Uninitialized);
    WideCharToMultiByte(kAnsiCodePage, 0, wide, size, bytes.data(), length, "?", nullptr);
    return bytes;
}

} // namespace varnel
