#include "protect.h"
#include "protect_platform.h"

// dpapi.h uses the types windows.h declares.
#include <windows.h>

#include <dpapi.h>

namespace varnel {

namespace {

// User scope (no CRYPTPROTECT_LOCAL_MACHINE): only this Windows user can unprotect.
std::optional<QByteArray> Transform(const QByteArray& input, bool protect) {
    DATA_BLOB in{};
    in.pbData = reinterpret_cast<BYTE*>(const_cast<char*>(input.constData()));
    in.cbData = static_cast<DWORD>(input.size());
    DATA_BLOB out{};
    const BOOL ok = protect ? CryptProtectData(&in, L"Varnel", nullptr, nullptr, nullptr,
                                               CRYPTPROTECT_UI_FORBIDDEN, &out)
                            : CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr,
                                                 CRYPTPROTECT_UI_FORBIDDEN, &out);
    if (!ok)
        return std::nullopt;
    QByteArray result(reinterpret_cast<const char*>(out.pbData),
                      static_cast<qsizetype>(out.cbData));
    SecureZeroMemory(out.pbData, out.cbData);
    LocalFree(out.pbData);
    return result;
}

} // namespace

std::optional<QByteArray> ProtectForUser(const QByteArray& plain) {
    return Transform(plain, true);
}

std::optional<QByteArray> UnprotectForUser(const QByteArray& protectedBytes) {
    if (protectedBytes.isEmpty())
        return std::nullopt;
    return Transform(protectedBytes, false);
}

QString SystemProtectionKeyFolder() {
    return QString(); // the data-protection API keeps no key of ours
}

bool RemoveProtectionKey() {
    return true;
}

// The password stays in the file, protected by the data-protection API.
bool StorePasswordInKeyring(const QString&, const QByteArray&) {
    return false;
}
std::optional<QByteArray> PasswordFromKeyring(const QString&) {
    return std::nullopt;
}
bool RemovePasswordFromKeyring(const QString&) {
    return true;
}

} // namespace varnel
