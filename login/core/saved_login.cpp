#include "saved_login.h"
#include "saved_login_seam.h"
#include "seam.h"

#include "plain_text.h"
#include "protect.h"
#include "text_files.h"
#include "user_data_folder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace varnel {

namespace {

Seam<QString> g_executableFolderOverride("saved_login.executable_folder");

// Set by the build (CMake option VARNEL_PACKAGED), never guessed from where the program lies.
constexpr bool kBuiltForAPackage = VARNEL_PACKAGED != 0;
Seam<std::optional<bool>> g_packagedOverride("saved_login.packaged");
bool Packaged() {
    return g_packagedOverride.Get().value_or(kBuiltForAPackage);
}

// An installed program keeps the login in the user's data folder. A copy that is not installed
// (the portable zip, a plain build) keeps it beside itself, and where its folder cannot be
// written in a folder of its own there: never in the installed program's file, which such a
// copy must neither show nor overwrite.
QString SavedLoginUserFolder() {
    const QString folder = UserDataFolder();
    if (Packaged() || folder.isEmpty())
        return folder;
    return QDir(folder).filePath(QStringLiteral("portable"));
}

QString FileIn(const QString& folder) {
    return folder.isEmpty() ? QString() : QDir(folder).filePath(QLatin1String(kSavedLoginFileName));
}

std::optional<QByteArray> ReadWhole(const QString& path) {
    if (path.isEmpty())
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Read one byte past the limit rather than trusting size(): the file may be a pipe.
    QByteArray content = file.read(kMaxSavedLoginBytes + 1);
    if (content.size() > kMaxSavedLoginBytes)
        return QByteArray();
    return content;
}

bool WriteWhole(const QString& path, const QByteArray& content) {
    return WriteWholeFile(path, content, true);
}

// The password a field holds sealed by the file's own protection; none for any other field.
std::optional<QByteArray> Unsealed(const QString& field) {
    bool ascii = true;
    for (const QChar c : field)
        ascii = ascii && c.unicode() < 0x80;
    if (!ascii)
        return std::nullopt;
    const auto decoded =
        QByteArray::fromBase64Encoding(field.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    return decoded ? UnprotectForUser(*decoded) : std::nullopt;
}

// mobile "|" "|" marker: the password field is empty, so a program that knows no keyring reads
// the mobile number with no saved password.
bool InKeyring(const QStringList& pieces) {
    return pieces.size() == 3 && pieces.at(1).isEmpty() &&
           pieces.at(2) == QLatin1String(kSavedLoginKeyringMarker);
}

QStringList FirstLinePieces(const QByteArray& content) {
    const QString line = DecodeAnsi(SplitLines(QByteArrayView(content)).value(0));
    if (!line.contains(u'|'))
        return {};
    return line.split(u'|');
}

// The saved logins this program knows of (beside it and in the user's folder), first lines split.
// The installed program's counts too for a copy that is not installed: they share the key and
// the keyring, so neither may take what the other's login still needs.
QList<QStringList> KnownSavedLogins() {
    QList<QStringList> logins;
    QStringList paths{SavedLoginPathBesideExecutable(), SavedLoginPathInUserData()};
    const QString installed = FileIn(UserDataFolder());
    if (!paths.contains(installed))
        paths << installed;
    for (const QString& path : paths) {
        if (const auto content = ReadWhole(path)) {
            const QStringList pieces = FirstLinePieces(*content);
            if (!pieces.isEmpty())
                logins << pieces;
        }
    }
    return logins;
}

bool KnownSavedLoginInKeyring(const QString& mobileNumber) {
    for (const QStringList& pieces : KnownSavedLogins()) {
        if (InKeyring(pieces) && pieces.at(0) == mobileNumber)
            return true;
    }
    return false;
}

bool KnownSavedLoginNeedsTheKey() {
    for (const QStringList& pieces : KnownSavedLogins()) {
        if (Unsealed(pieces.at(1)))
            return true;
    }
    return false;
}

// The keyring finds the item by the number the file gives back: one that the line or the code
// page would change stays in the file.
bool KeyringCanHold(const QString& mobileNumber) {
    return !mobileNumber.contains(u'|') && !mobileNumber.contains(u'\r') &&
           !mobileNumber.contains(u'\n') && DecodeAnsi(EncodeAnsi(mobileNumber)) == mobileNumber;
}

// The mobile number whose password the saved login now read keeps in the keyring.
std::optional<QString> CurrentKeyringMobile(const QString& path) {
    const auto content = ReadWhole(path);
    if (!content)
        return std::nullopt;
    const QStringList pieces = FirstLinePieces(*content);
    if (!InKeyring(pieces))
        return std::nullopt;
    return pieces.at(0);
}

QString PasswordFrom(const QString& field) {
    if (const auto plain = Unsealed(field))
        return QString::fromUtf8(*plain);
    // Anything else (an older plain layout, another user's file, damage) is the password itself.
    return field;
}

} // namespace

QString SavedLoginPathBesideExecutable() {
    // An installed program's folder is the system's (/usr/bin, Program Files): a file there would
    // be one user's login shown to every other, and left behind by the removal.
    if (Packaged())
        return QString();
    return FileIn(OverriddenOr(g_executableFolderOverride, QCoreApplication::applicationDirPath));
}

QString SavedLoginPathInUserData() {
    return FileIn(SavedLoginUserFolder());
}

std::optional<SavedLogin> ReadSavedLoginContent(const QByteArray& content) {
    const QStringList pieces = FirstLinePieces(content);
    if (pieces.isEmpty())
        return std::nullopt;
    if (InKeyring(pieces)) {
        // A keyring that is gone, locked or refusing leaves the number without a password.
        const auto password = PasswordFromKeyring(pieces.at(0));
        return SavedLogin{pieces.at(0), password ? QString::fromUtf8(*password) : QString()};
    }
    return SavedLogin{pieces.at(0), PasswordFrom(pieces.at(1))};
}

QByteArray SavedLoginKeyringContent(const QString& mobileNumber) {
    return EncodeAnsi(mobileNumber) + "||" + kSavedLoginKeyringMarker + "\r\n";
}

QByteArray SavedLoginContent(bool remember, const QString& mobileNumber, const QString& password) {
    if (!remember)
        return QByteArrayLiteral("no\r\n");
    // Without protection the password is not kept at all rather than kept in clear.
    const auto sealed = ProtectForUser(password.toUtf8());
    const QByteArray field = sealed ? sealed->toBase64() : QByteArray();
    return EncodeAnsi(mobileNumber) + '|' + field + "\r\n";
}

QString SavedLoginPathRead() {
    const QString beside = SavedLoginPathBesideExecutable();
    return !beside.isEmpty() && QFileInfo::exists(beside) ? beside : SavedLoginPathInUserData();
}

std::optional<SavedLogin> ReadSavedLogin() {
    const auto content = ReadWhole(SavedLoginPathRead());
    if (!content)
        return std::nullopt;
    return ReadSavedLoginContent(*content);
}

SavedLoginWrite WriteSavedLogin(bool Remember, const QString& MobileNumber,
                                const QString& Password) {
    const std::optional<QString> before = CurrentKeyringMobile(SavedLoginPathRead());
    // The keyring first; without one (or refused) the file's own protection, as before.
    const bool inKeyring = Remember && KeyringCanHold(MobileNumber) &&
                           StorePasswordInKeyring(MobileNumber, Password.toUtf8());
    const QByteArray content = inKeyring ? SavedLoginKeyringContent(MobileNumber)
                                         : SavedLoginContent(Remember, MobileNumber, Password);
    const QString beside = SavedLoginPathBesideExecutable();
    bool written = !beside.isEmpty() && WriteWhole(beside, content);
    if (!written) {
        const QString folder = SavedLoginUserFolder();
        written = !folder.isEmpty() && QDir().mkpath(folder) && WriteWhole(FileIn(folder), content);
    }
    if (!written)
        return {};
    SavedLoginWrite result{true, false};
    // Unticked, or another number saved: the earlier password leaves the keyring once no saved
    // login names it. A keyring that just refused the new one is not asked again.
    if (before && (!Remember || inKeyring) && !KnownSavedLoginInKeyring(*before))
        result.keyringPasswordLeft = !RemovePasswordFromKeyring(*before);
    // Moved into the keyring: the file's key goes once nothing sealed with it is kept.
    if (inKeyring && !KnownSavedLoginNeedsTheKey())
        RemoveProtectionKey();
    return result;
}

namespace saved_login_seam {
void OverrideExecutableFolder(const QString& folder) {
    g_executableFolderOverride.Set(folder);
}
void SetPackaged(std::optional<bool> packaged) {
    g_packagedOverride.Set(packaged);
}
} // namespace saved_login_seam

} // namespace varnel
