/*
 * Seals small secrets with libsodium's secret box under a random key kept in a file in the user's
 * configuration folder. ProtectForUser and UnprotectForUser both get the key through LoadKey, but
 * only protecting may create the folder and the key. The key is read from disk for each call and
 * held in a SecretKey on the stack. Removing or replacing the key file makes everything sealed
 * with it unreadable, so a key file that looks wrong is refused, not overwritten.
 */
#include "protect.h"
#include "protect_platform.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

namespace varnel {

namespace {

constexpr char kKeyFileName[] = "login.key";

// The key lives as long as one call; wiped before its memory is given back.
struct SecretKey {
    unsigned char bytes[crypto_secretbox_KEYBYTES];
    SecretKey() = default;
    SecretKey(const SecretKey&) = delete;
    SecretKey& operator=(const SecretKey&) = delete;
    // sodium_memzero is used because a plain memset just before the object's end may be optimized
    // away.
    ~SecretKey() { sodium_memzero(bytes, sizeof bytes); }
};

// Continues after short writes and signals; a write of 0 bytes counts as failure, so the loop
// cannot spin forever.
bool WriteAll(int fd, const unsigned char* data, size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        size -= static_cast<size_t>(written);
    }
    return true;
}

// True only when all size bytes arrived; end of file before that is a failure.
bool ReadAll(int fd, unsigned char* data, size_t size) {
    while (size > 0) {
        const ssize_t got = ::read(fd, data, size);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        data += got;
        size -= static_cast<size_t>(got);
    }
    return true;
}

// The private folder: created 0700 (parents as needed, for a home that is new and empty);
// an existing one must be a folder of this user.
bool EnsurePrivateFolder(const QString& folder) {
    const QByteArray path = QFile::encodeName(folder);
    bool made = ::mkdir(path.constData(), 0700) == 0;
    // Only a missing parent leads here: mkpath makes the parents, and the last folder is again
    // made by mkdir so that it gets mode 0700.
    if (!made && errno == ENOENT && QDir().mkpath(QFileInfo(folder).absolutePath()))
        made = ::mkdir(path.constData(), 0700) == 0;
    if (!made && errno != EEXIST)
        return false;
    // lstat does not follow a symbolic link, so a link in the folder's place is refused even if it
    // points to a folder of this user.
    struct stat info {};
    return ::lstat(path.constData(), &info) == 0 && S_ISDIR(info.st_mode) &&
           info.st_uid == ::geteuid();
}

enum class KeyRead { Found, Missing, Unusable };

// Missing is the one answer that lets LoadKey create a key. Anything else wrong, such as a link,
// another owner or a wrong size, is Unusable. The checks use the open descriptor, so they concern
// the very file the key is read from.
KeyRead ReadKey(const QByteArray& keyPath, SecretKey& key) {
    const int fd = ::open(keyPath.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT ? KeyRead::Missing : KeyRead::Unusable;
    struct stat info {};
    const bool usable = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) &&
                        info.st_uid == ::geteuid() &&
                        info.st_size == static_cast<off_t>(sizeof key.bytes) &&
                        ReadAll(fd, key.bytes, sizeof key.bytes);
    ::close(fd);
    return usable ? KeyRead::Found : KeyRead::Unusable;
}

// Owner-only from the moment the file exists, before a byte of the key is in it.
bool CreateKey(const QByteArray& keyPath, SecretKey& key) {
    // O_EXCL lets just one of several instances create the file; the others fail with EEXIST and
    // LoadKey reads the winner's key.
    const int fd = ::open(keyPath.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                          S_IRUSR | S_IWUSR);
    if (fd < 0)
        return false;
    randombytes_buf(key.bytes, sizeof key.bytes);
    // The umask can take bits away from the mode given to open, so fchmod sets it exactly. fsync
    // puts the key on disk before anything sealed with it is handed out.
    const bool written = ::fchmod(fd, S_IRUSR | S_IWUSR) == 0 &&
                         WriteAll(fd, key.bytes, sizeof key.bytes) && ::fsync(fd) == 0;
    const bool closed = ::close(fd) == 0;
    if (!written || !closed) {
        // A half-written key would make every later protection fail; let the next use retry.
        ::unlink(keyPath.constData());
        return false;
    }
    return true;
}

bool LoadKey(bool createWhenMissing, SecretKey& key) {
    if (sodium_init() < 0)
        return false;
    const QString folder = ProtectionKeyFolder();
    if (folder.isEmpty())
        return false;
    const QByteArray keyPath =
        QFile::encodeName(QDir(folder).filePath(QLatin1String(kKeyFileName)));
    // Reading never creates anything: without a key nothing can have been protected.
    if (!createWhenMissing)
        return ReadKey(keyPath, key) == KeyRead::Found;
    if (!EnsurePrivateFolder(folder))
        return false;
    switch (ReadKey(keyPath, key)) {
    case KeyRead::Found:
        return true;
    case KeyRead::Unusable:
        return false;
    case KeyRead::Missing:
        break;
    }
    if (CreateKey(keyPath, key))
        return true;
    // Another instance may have created it a moment ago.
    return errno == EEXIST && ReadKey(keyPath, key) == KeyRead::Found;
}

} // namespace

QString SystemProtectionKeyFolder() {
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (config.isEmpty())
        return QString();
    return QDir(config).filePath(QStringLiteral("Varnel"));
}

bool RemoveProtectionKey() {
    const QString folder = ProtectionKeyFolder();
    if (folder.isEmpty())
        return true;
    const QByteArray keyPath =
        QFile::encodeName(QDir(folder).filePath(QLatin1String(kKeyFileName)));
    // A key that was already gone counts as removed.
    return ::unlink(keyPath.constData()) == 0 || errno == ENOENT;
}

// Layout: nonce, then the secret box (authenticator and cipher text).
std::optional<QByteArray> ProtectForUser(const QByteArray& plain) {
    SecretKey key;
    if (!LoadKey(true, key))
        return std::nullopt;
    // Room for a 24-byte nonce, a 16-byte authenticator and the text: an 8-byte password gives 48
    // bytes.
    QByteArray sealed(
        static_cast<qsizetype>(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES) +
            plain.size(),
        Qt::Uninitialized);
    auto* nonce = reinterpret_cast<unsigned char*>(sealed.data());
    // The key is used again and again, so each sealing needs a fresh nonce; it is not secret and
    // travels in front of the box.
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    if (crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES,
                              reinterpret_cast<const unsigned char*>(plain.constData()),
                              static_cast<unsigned long long>(plain.size()), nonce, key.bytes) != 0)
        return std::nullopt;
    return sealed;
}

std::optional<QByteArray> UnprotectForUser(const QByteArray& protectedBytes) {
    constexpr qsizetype kOverhead = crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES;
    // Shorter input would give plain a negative size below; exactly 40 bytes is a sealed empty
    // text.
    if (protectedBytes.size() < kOverhead)
        return std::nullopt;
    SecretKey key;
    if (!LoadKey(false, key))
        return std::nullopt;
    const auto* nonce = reinterpret_cast<const unsigned char*>(protectedBytes.constData());
    QByteArray plain(protectedBytes.size() - kOverhead, Qt::Uninitialized);
    // The authenticator is checked first, so altered bytes or another key give none instead of
    // garbage. The length passed leaves out the nonce but includes the authenticator.
    if (crypto_secretbox_open_easy(
            reinterpret_cast<unsigned char*>(plain.data()), nonce + crypto_secretbox_NONCEBYTES,
            static_cast<unsigned long long>(protectedBytes.size() - crypto_secretbox_NONCEBYTES),
            nonce, key.bytes) != 0)
        return std::nullopt;
    return plain;
}

} // namespace varnel
