// The saved-login line: reading any file content (Base64 and unprotect included) never changes
// anything on disk and agrees with reading the same bytes in memory; a written line reads back.
#include "fuzz_check.h"

#include "protect.h"
#include "protect_seam.h"
#include "saved_login.h"
#include "saved_login_seam.h"
#include "text_files.h"
#include "user_data_folder_seam.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace {

// A fixed test key, so seeds can hold passwords protected under it.
constexpr unsigned char kTestKey[32] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11,
                                        12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22,
                                        23, 24, 25, 26, 27, 28, 29, 30, 31, 32};

struct Folders {
    QTemporaryDir root;
    QString besideExecutable = root.filePath(QStringLiteral("program"));
    QString userData = root.filePath(QStringLiteral("data"));
    QString keyFolder = root.filePath(QStringLiteral("key"));

    Folders() {
        // A keyring line asks the session bus: never the user's.
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/varnel-no-bus");
        FUZZ_CHECK(QDir().mkpath(besideExecutable) && QDir().mkpath(keyFolder));
        FUZZ_CHECK(::chmod(QFile::encodeName(keyFolder).constData(), 0700) == 0);
        QFile key(QDir(keyFolder).filePath(QStringLiteral("login.key")));
        FUZZ_CHECK(key.open(QIODevice::WriteOnly));
        FUZZ_CHECK(key.write(reinterpret_cast<const char*>(kTestKey), sizeof kTestKey) ==
                   sizeof kTestKey);
        key.close();
        FUZZ_CHECK(key.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        varnel::saved_login_seam::OverrideExecutableFolder(besideExecutable);
        varnel::user_data_folder_seam::Override(userData);
        varnel::protect_seam::OverrideKeyFolder(keyFolder);
    }
};

// Every file below the root with its size, time and content.
QStringList Snapshot(const QString& root) {
    QStringList entries;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info(path);
        QString entry = path + u' ' + QString::number(info.size()) + u' ' +
                        QString::number(info.lastModified().toMSecsSinceEpoch()) + u' ' +
                        QString::number(static_cast<int>(info.permissions()));
        if (info.isFile()) {
            QFile file(path);
            if (file.open(QIODevice::ReadOnly))
                entry += u' ' + QString::fromLatin1(file.readAll().toHex());
        }
        entries << entry;
    }
    entries.sort();
    return entries;
}

bool SameLogin(const std::optional<varnel::SavedLogin>& a,
               const std::optional<varnel::SavedLogin>& b) {
    if (a.has_value() != b.has_value())
        return false;
    return !a || (a->MobileNumber == b->MobileNumber && a->Password == b->Password);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Folders folders;
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));

    const std::optional<varnel::SavedLogin> inMemory = varnel::ReadSavedLoginContent(bytes);
    qsizetype lineEnd = bytes.size();
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\r' || bytes[i] == '\n') {
            lineEnd = i;
            break;
        }
    }
    const QString line = varnel::DecodeAnsi(bytes.left(lineEnd));
    FUZZ_CHECK(inMemory.has_value() == line.contains(u'|'));
    if (inMemory) {
        FUZZ_CHECK(inMemory->MobileNumber == line.section(u'|', 0, 0));
        const QString field = line.section(u'|', 1, 1);
        // A password other than the field itself can only come from its Base64 text.
        if (inMemory->Password != field) {
            bool ascii = true;
            for (const QChar c : field)
                ascii = ascii && c.unicode() < 0x80;
            FUZZ_CHECK(ascii && QByteArray::fromBase64Encoding(
                                    field.toLatin1(), QByteArray::AbortOnBase64DecodingErrors));
        }
    }

    {
        QFile file(QDir(folders.besideExecutable).filePath(QStringLiteral("login.kvr")));
        FUZZ_CHECK(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        FUZZ_CHECK(file.write(bytes) == bytes.size());
    }
    const QStringList before = Snapshot(folders.root.path());
    const std::optional<varnel::SavedLogin> fromFile = varnel::ReadSavedLogin();
    FUZZ_CHECK(Snapshot(folders.root.path()) == before);
    if (bytes.size() > varnel::kMaxSavedLoginBytes)
        FUZZ_CHECK(!fromFile);
    else
        FUZZ_CHECK(SameLogin(fromFile, inMemory));

    // Writing the read login back and reading it again gives the same login, when the mobile
    // number survives code page 936 and holds no "|" or line end.
    if (inMemory) {
        const QByteArray written =
            varnel::SavedLoginContent(true, inMemory->MobileNumber, inMemory->Password);
        const std::optional<varnel::SavedLogin> again = varnel::ReadSavedLoginContent(written);
        FUZZ_CHECK(again.has_value());
        if (varnel::DecodeAnsi(varnel::EncodeAnsi(inMemory->MobileNumber)) ==
            inMemory->MobileNumber)
            FUZZ_CHECK(again->MobileNumber == inMemory->MobileNumber);
        if (QString::fromUtf8(inMemory->Password.toUtf8()) == inMemory->Password)
            FUZZ_CHECK(again->Password == inMemory->Password);
    }
    return 0;
}
