#include "saved_login.h"
#include "saved_login_seam.h"
#include "seam_registry.h"

#include "protect.h"
#include "text_files.h"
#include "user_data_folder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace varnel {

namespace {

QString& ExecutableFolderOverride() {
    static QString folder;
    return folder;
}

// Set by the build (CMake option VARNEL_PACKAGED), never guessed from where the program lies.
constexpr bool kBuiltForAPackage = VARNEL_PACKAGED != 0;
std::optional<bool>& PackagedOverride() {
    static std::optional<bool> packaged;
    return packaged;
}
bool Packaged() {
    return PackagedOverride().value_or(kBuiltForAPackage);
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

QString PasswordFrom(const QString& field) {
    bool ascii = true;
    for (const QChar c : field)
        ascii = ascii && c.unicode() < 0x80;
    if (ascii) {
        const auto decoded = QByteArray::fromBase64Encoding(
            field.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (decoded) {
            if (const auto plain = UnprotectForUser(*decoded))
                return QString::fromUtf8(*plain);
        }
    }
    // Anything else (an older plain layout, another user's file, damage) is the password itself.
    return field;
}

} // namespace

QString SavedLoginPathBesideExecutable() {
    // An installed program's folder is the system's (/usr/bin, Program Files): a file there would
    // be one user's login shown to every other, and left behind by the removal.
    if (Packaged())
        return QString();
    const QString folder = ExecutableFolderOverride().isEmpty()
                               ? QCoreApplication::applicationDirPath()
                               : ExecutableFolderOverride();
    return FileIn(folder);
}

QString SavedLoginPathInUserData() {
    return FileIn(SavedLoginUserFolder());
}

std::optional<SavedLogin> ReadSavedLoginContent(const QByteArray& content) {
    qsizetype end = content.size();
    for (qsizetype i = 0; i < content.size(); ++i) {
        if (content[i] == '\r' || content[i] == '\n') {
            end = i;
            break;
        }
    }
    const QString line = DecodeAnsi(content.left(end));
    if (!line.contains(u'|'))
        return std::nullopt;
    const QStringList pieces = line.split(u'|');
    return SavedLogin{pieces.at(0), PasswordFrom(pieces.at(1))};
}

QByteArray SavedLoginContent(bool remember, const QString& mobileNumber, const QString& password) {
    if (!remember)
        return QByteArrayLiteral("no\r\n");
    // Without protection the password is not kept at all rather than kept in clear.
    const auto sealed = ProtectForUser(password.toUtf8());
    const QByteArray field = sealed ? sealed->toBase64() : QByteArray();
    return EncodeAnsi(mobileNumber) + '|' + field + "\r\n";
}

std::optional<SavedLogin> ReadSavedLogin() {
    const QString beside = SavedLoginPathBesideExecutable();
    const QString path =
        !beside.isEmpty() && QFileInfo::exists(beside) ? beside : SavedLoginPathInUserData();
    const auto content = ReadWhole(path);
    if (!content)
        return std::nullopt;
    return ReadSavedLoginContent(*content);
}

bool WriteSavedLogin(bool Remember, const QString& MobileNumber, const QString& Password) {
    const QByteArray content = SavedLoginContent(Remember, MobileNumber, Password);
    const QString beside = SavedLoginPathBesideExecutable();
    if (!beside.isEmpty() && WriteWhole(beside, content))
        return true;
    const QString folder = SavedLoginUserFolder();
    return !folder.isEmpty() && QDir().mkpath(folder) && WriteWhole(FileIn(folder), content);
}

namespace saved_login_seam {
void OverrideExecutableFolder(const QString& folder) {
    ExecutableFolderOverride() = folder;
}
void SetPackaged(std::optional<bool> packaged) {
    PackagedOverride() = packaged;
}
namespace {
[[maybe_unused]] const bool kSeamRegistered = seam_registry::Register([] {
    OverrideExecutableFolder(QString());
    SetPackaged(std::nullopt);
});
}
} // namespace saved_login_seam

} // namespace varnel
