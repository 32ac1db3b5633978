#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace varnel {

// The saved login: the mobile number and the password of the last ticked login. In memory the
// password is plain; on disk it is protected for the current user (protect.h).
struct SavedLogin {
    QString MobileNumber;
    QString Password;
};

// "login.kvr" beside the executable; when that folder cannot be written, the same name in the
// user's application-data folder. Reading looks beside the executable first. A build for an
// installed package (VARNEL_PACKAGED) uses the user's folder alone and never looks beside the
// executable. A missing, empty, unreadable or oversized file reads as none; reading never
// changes anything on disk.
std::optional<SavedLogin> ReadSavedLogin();
// What a write did: true when the file holds the new content; keyringPasswordLeft when the
// earlier password should have left the keyring (unticked, another number) and the keyring could
// not be asked to remove it.
struct SavedLoginWrite {
    bool written = false;
    bool keyringPasswordLeft = false;
    explicit operator bool() const { return written; }
};

// Rewrites the file whole: "no" CR LF, or (Remember) the password in the desktop's keyring and
// the keyring's line (below), or, without a keyring that takes it, mobile "|" Base64(protected
// password) CR LF. Unticked, the earlier password leaves the keyring; moved into the keyring,
// the file protection's key goes when no saved login here needs it. Not written when neither
// place could be.
SavedLoginWrite WriteSavedLogin(bool Remember, const QString& MobileNumber,
                                const QString& Password);

// The reading and the line of the two calls above, apart from the file (code page 936 bytes).
// SavedLoginContent seals the password with the file's own protection (protect.h).
std::optional<SavedLogin> ReadSavedLoginContent(const QByteArray& content);
QByteArray SavedLoginContent(bool remember, const QString& mobileNumber, const QString& password);
// The line of a password kept in the desktop's keyring (Linux: the Secret Service): mobile "||"
// marker CR LF. An older copy of the program reads it as the number with no saved password.
QByteArray SavedLoginKeyringContent(const QString& mobileNumber);
inline constexpr char kSavedLoginKeyringMarker[] = "keyring";

inline constexpr char kSavedLoginFileName[] = "login.kvr";
// A saved login is one short line; anything larger is not one.
inline constexpr qint64 kMaxSavedLoginBytes = 64 * 1024;

// The two places, in the order reading tries them; the first is empty in a packaged build.
QString SavedLoginPathBesideExecutable();
QString SavedLoginPathInUserData();
// The one of the two that reading takes.
QString SavedLoginPathRead();

} // namespace varnel
