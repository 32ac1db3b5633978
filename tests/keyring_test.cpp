// The saved password in the desktop's keyring: a real GNOME Keyring on a session bus of the test's
// own (keyring_session.sh starts both), and the file's own protection when the keyring is locked,
// absent or silent.
#include "batch_cli.h"
#include "protect.h"
#include "saved_login.h"
#include "test_support_core.h"

#include <QProcess>
#include <QProcessEnvironment>

#include <filesystem>

namespace varnel {
namespace {

using namespace varnel::test;

const QString kMobile = QStringLiteral("13800138000");
const QString kPassword = QStringLiteral("demo 密码|1234");
const QString kLabel = QStringLiteral("Varnel 登录密码");

struct ToolRun {
    int exitCode = -1;
    QString out;
};

// secret-tool, on the test's bus: what the keyring holds, seen from outside the program.
ToolRun SecretTool(const QStringList& arguments) {
    QProcess tool;
    // secret-tool prints labels in the locale's character set: "?" for Chinese in the C locale.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    tool.setProcessEnvironment(environment);
    tool.start(QStringLiteral("secret-tool"), arguments);
    if (!tool.waitForFinished(30000))
        return {};
    return {tool.exitCode(),
            QString::fromUtf8(tool.readAllStandardOutput() + tool.readAllStandardError())};
}

QStringList ItemOf(const QString& mobile) {
    return {QStringLiteral("application"), QStringLiteral("varnel"), QStringLiteral("mobile"),
            mobile};
}

// The items of the program the keyring holds: label, secret and attributes as secret-tool shows.
QString Items() {
    return SecretTool(QStringList{QStringLiteral("search"), QStringLiteral("--all"),
                                  QStringLiteral("application"), QStringLiteral("varnel")})
        .out;
}

std::optional<QString> KeyringPassword(const QString& mobile) {
    const ToolRun run = SecretTool(QStringList{QStringLiteral("lookup")} + ItemOf(mobile));
    if (run.exitCode != 0)
        return std::nullopt;
    return run.out;
}

// How a copy of the program from before the keyring reads a saved login: the first line's second
// piece is the password field, the Base64 of bytes UnprotectForUser accepts or else the password
// itself; further pieces are ignored.
std::optional<SavedLogin> OlderReader(const QByteArray& content) {
    const qsizetype end = content.indexOf('\r');
    const QString line = DecodeAnsi(end < 0 ? content : content.left(end));
    if (!line.contains(u'|'))
        return std::nullopt;
    const QStringList pieces = line.split(u'|');
    const QString field = pieces.at(1);
    const auto decoded =
        QByteArray::fromBase64Encoding(field.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (decoded) {
        if (const auto plain = UnprotectForUser(*decoded))
            return SavedLogin{pieces.at(0), QString::fromUtf8(*plain)};
    }
    return SavedLogin{pieces.at(0), field};
}

class KeyringTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(qgetenv("VARNEL_KEYRING_MODE"), QByteArray("unlocked"))
            << "run by keyring_session.sh unlocked";
        folders_.MakeExecutableFolder();
        SecretTool(QStringList{QStringLiteral("clear"), QStringLiteral("application"),
                               QStringLiteral("varnel")});
    }
    QString KeyFile() const { return folders_.KeyFolder() + QStringLiteral("/login.key"); }

    CoreSeams seams_;
    SavedLoginFolders folders_{seams_};
};

TEST_F(KeyringTest, SavesInTheKeyringReadsItBackAndUntickingRemovesIt) {
    ASSERT_TRUE(WriteSavedLogin(true, kMobile, kPassword));
    EXPECT_EQ(ReadBytes(folders_.SavedFile()), QByteArray("13800138000||keyring\r\n"));
    EXPECT_EQ(KeyringPassword(kMobile), kPassword);
    const QString items = Items();
    EXPECT_TRUE(items.contains(QStringLiteral("label = ") + kLabel)) << items.toStdString();
    EXPECT_TRUE(items.contains(QStringLiteral("attribute.mobile = 13800138000")));
    // Nothing of the file's own protection is made.
    EXPECT_FALSE(QFileInfo::exists(KeyFile()));

    const auto read = ReadSavedLogin();
    ASSERT_TRUE(read);
    EXPECT_EQ(read->MobileNumber, kMobile);
    EXPECT_EQ(read->Password, kPassword);

    // Another number saved: the earlier one's password leaves the keyring.
    ASSERT_TRUE(WriteSavedLogin(true, QStringLiteral("13900139000"), QStringLiteral("other")));
    EXPECT_FALSE(KeyringPassword(kMobile));
    EXPECT_EQ(KeyringPassword(QStringLiteral("13900139000")), QStringLiteral("other"));

    const SavedLoginWrite unticked =
        WriteSavedLogin(false, QStringLiteral("13900139000"), QStringLiteral("other"));
    ASSERT_TRUE(unticked);
    EXPECT_FALSE(unticked.keyringPasswordLeft);
    EXPECT_EQ(ReadBytes(folders_.SavedFile()), QByteArray("no\r\n"));
    EXPECT_FALSE(KeyringPassword(QStringLiteral("13900139000")));
    EXPECT_FALSE(Items().contains(kLabel));
}

TEST_F(KeyringTest, AnOlderCopyReadsTheNumberWithNoSavedPassword) {
    ASSERT_TRUE(WriteSavedLogin(true, kMobile, kPassword));
    const auto older = OlderReader(ReadBytes(folders_.SavedFile()));
    ASSERT_TRUE(older);
    EXPECT_EQ(older->MobileNumber, kMobile);
    EXPECT_EQ(older->Password, QString());

    // This one reads the same once the keyring has lost the item.
    SecretTool(QStringList{QStringLiteral("clear")} + ItemOf(kMobile));
    const auto read = ReadSavedLogin();
    ASSERT_TRUE(read);
    EXPECT_EQ(read->MobileNumber, kMobile);
    EXPECT_EQ(read->Password, QString());
}

TEST_F(KeyringTest, ALibsodiumLoginMovesIntoTheKeyringAndItsKeyGoesWhenNothingElseNeedsIt) {
    const struct {
        const char* label;
        bool otherSealedLogin; // the user's data folder holds one sealed with the same key
    } cases[] = {{"only this login", false}, {"another sealed login in the user's folder", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        QFile::remove(KeyFile());
        QFile::remove(folders_.UserDataFile());
        SecretTool(QStringList{QStringLiteral("clear")} + ItemOf(kMobile));
        const QByteArray sealed = SavedLoginContent(true, kMobile, kPassword);
        ASSERT_TRUE(QFileInfo::exists(KeyFile()));
        WriteBytes(folders_.SavedFile(), sealed);
        if (c.otherSealedLogin) {
            ASSERT_TRUE(QDir().mkpath(folders_.UserData()));
            WriteBytes(folders_.UserDataFile(),
                       SavedLoginContent(true, QStringLiteral("13900139000"), QStringLiteral("x")));
        }
        // Read as before, and reading moves nothing.
        const auto before = ReadSavedLogin();
        ASSERT_TRUE(before);
        EXPECT_EQ(before->Password, kPassword);
        EXPECT_FALSE(KeyringPassword(kMobile));
        EXPECT_EQ(ReadBytes(folders_.SavedFile()), sealed);

        ASSERT_TRUE(WriteSavedLogin(true, kMobile, kPassword));
        EXPECT_EQ(ReadBytes(folders_.SavedFile()), QByteArray("13800138000||keyring\r\n"));
        EXPECT_EQ(KeyringPassword(kMobile), kPassword);
        EXPECT_EQ(QFileInfo::exists(KeyFile()), c.otherSealedLogin);
        if (c.otherSealedLogin) {
            const auto other = ReadSavedLoginContent(ReadBytes(folders_.UserDataFile()));
            ASSERT_TRUE(other);
            EXPECT_EQ(other->Password, QStringLiteral("x"));
        }
        EXPECT_EQ(ReadSavedLogin()->Password, kPassword);
    }
}

// varnel-batch reads the saved login through the same core: the keyring's password logs it in.
class KeyringBatchTest : public LocalServiceSuite {};

TEST_F(KeyringBatchTest, VarnelBatchLogsInWithThePasswordInTheKeyring) {
    ASSERT_EQ(qgetenv("VARNEL_KEYRING_MODE"), QByteArray("unlocked"));
    QTemporaryDir root;
    const QString bin = root.filePath(QStringLiteral("bin"));
    ASSERT_TRUE(QDir().mkpath(bin));
    const QString program = bin + QStringLiteral("/varnel-batch-testing");
    ASSERT_TRUE(std::filesystem::copy_file(VARNEL_BATCH_TESTING_PROGRAM, program.toStdString()));
    saved_login_seam::OverrideExecutableFolder(bin);
    ASSERT_TRUE(WriteSavedLogin(true, QString::fromLatin1(local::kDemoMobile),
                                QString::fromLatin1(local::kDemoPassword)));
    ASSERT_EQ(ReadBytes(bin + QStringLiteral("/login.kvr")),
              QByteArray(local::kDemoMobile) + "||keyring\r\n");

    const QString import = root.filePath(QStringLiteral("import.txt"));
    WriteBytes(import, "8.8.8.8\r\n");
    QProcess batch;
    batch.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
    batch.start(program, {QStringLiteral("--service-url"), Utf8(service_->BaseUrl()), import,
                          root.filePath(QStringLiteral("result.txt"))});
    ASSERT_TRUE(batch.waitForStarted(10000));
    batch.closeWriteChannel();
    ASSERT_TRUE(batch.waitForFinished(60000));
    const QString err = QString::fromUtf8(batch.readAllStandardError());
    EXPECT_EQ(batch.exitCode(), batch::kAllDone) << err.toStdString();
    EXPECT_TRUE(err.contains(QStringLiteral("已登录：演示用户"))) << err.toStdString();
    SecretTool(QStringList{QStringLiteral("clear")} +
               ItemOf(QString::fromLatin1(local::kDemoMobile)));
}

// Locked (the unlock prompt cannot be shown), absent or silent: the file's own protection as
// before, saved without a word; a keyring line reads as the number with no password.
class KeyringFallbackTest : public ::testing::Test {
protected:
    void SetUp() override {
        const QByteArray mode = qgetenv("VARNEL_KEYRING_MODE");
        ASSERT_TRUE(mode == "locked" || mode == "absent" || mode == "silent")
            << "run by keyring_session.sh locked, absent or silent";
        folders_.MakeExecutableFolder();
    }
    CoreSeams seams_;
    SavedLoginFolders folders_{seams_};
};

TEST_F(KeyringFallbackTest, SavesWithTheFilesOwnProtectionAndReadsAKeyringLineWithoutPassword) {
    ASSERT_TRUE(WriteSavedLogin(true, kMobile, kPassword));
    const QByteArray content = ReadBytes(folders_.SavedFile());
    EXPECT_TRUE(content.startsWith("13800138000|")) << content.toStdString();
    EXPECT_FALSE(content.contains("keyring"));
    EXPECT_TRUE(QFileInfo::exists(folders_.KeyFolder() + QStringLiteral("/login.key")));
    // Sealed (in clear, the "|" in the password would cut it), and an older copy reads it so.
    EXPECT_EQ(OlderReader(content)->Password, kPassword);
    const auto read = ReadSavedLogin();
    ASSERT_TRUE(read);
    EXPECT_EQ(read->Password, kPassword);

    WriteBytes(folders_.SavedFile(), SavedLoginKeyringContent(kMobile));
    const auto keyringLine = ReadSavedLogin();
    ASSERT_TRUE(keyringLine);
    EXPECT_EQ(keyringLine->MobileNumber, kMobile);
    EXPECT_EQ(keyringLine->Password, QString());
    // Unticking still writes "no", and tells that the keyring could not be asked to forget.
    const SavedLoginWrite unticked = WriteSavedLogin(false, kMobile, QString());
    ASSERT_TRUE(unticked);
    EXPECT_TRUE(unticked.keyringPasswordLeft);
    EXPECT_EQ(ReadBytes(folders_.SavedFile()), QByteArray("no\r\n"));
    // Nothing to forget: nothing said.
    EXPECT_FALSE(WriteSavedLogin(false, kMobile, QString()).keyringPasswordLeft);
}

} // namespace
} // namespace varnel
