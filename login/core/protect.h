#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace varnel {

// Per-user protection of small secrets (the saved password). Only the same desktop user can
// turn protected bytes back: on Windows the data-protection API in user scope, elsewhere
// libsodium's secret box under a random key kept in the user's private configuration folder.
// Both fail rather than hand back bytes that are not what was protected.
std::optional<QByteArray> ProtectForUser(const QByteArray& plain);
std::optional<QByteArray> UnprotectForUser(const QByteArray& protectedBytes);

// Where the key lives (unused on Windows): "<user configuration folder>/Varnel".
QString ProtectionKeyFolder();
// Removes the key (when nothing protected with it is kept any more); true when none is left.
bool RemoveProtectionKey();

// The desktop's keyring (on Linux the Secret Service: GNOME Keyring, KWallet, KeePassXC), which
// keeps the saved password apart from the file, under the mobile number. A keyring that is
// absent, locked and not unlocked, refusing or not answering in time gives false or none, and
// the caller keeps the file's own protection; on Windows there is none (DPAPI serves).
bool StorePasswordInKeyring(const QString& mobileNumber, const QByteArray& password);
std::optional<QByteArray> PasswordFromKeyring(const QString& mobileNumber);
// True when the keyring holds no password for the number any more.
bool RemovePasswordFromKeyring(const QString& mobileNumber);

} // namespace varnel
