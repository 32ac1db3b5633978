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


} // namespace varnel
