// varnel-batch: the login, and the password kept out of every output.
#include "cli_harness.h"

using namespace varnel;
using namespace varnel::test;

namespace {

// Covers where the login password may come from and where it must not turn up. The first test runs
// a table of logins, with a saved file beside the executable, with --mobile and standard input, or
// with something missing, and checks the exit code, the message and the account named in the login
// request. The second sends one distinctive password through an accepted run and three refused
// ones, then searches their output and the files in the run's temporary folder for it.
TEST_F(CliTest, LogsInWithTheSavedLoginOrAPasswordFromStandardInputOnly) {
    const QString import = ImportFile({QStringLiteral("8.8.8.8")});
    const QString result = File(QStringLiteral("结果.txt"));
    // A second account, so that a row can tell the saved login, which holds the demo mobile, from
    // one chosen with --mobile.
    service_->AddAccount("13000001111", "other pw", "别的用户", 5);
    // The key where the program, with this HOME, looks for it.
    coreSeams_.KeyIn(ConfigHome() + QStringLiteral("/Varnel"));
    const QByteArray savedDemo =
        SavedLoginContent(true, kDemoMobile, QString::fromLatin1(local::kDemoPassword));
    const struct {
        const char* label;
        QByteArray saved; // beside the executable; empty: none
        QStringList arguments;
        QByteArray input;
        int exitCode;
        QString says;
        std::string loggedInAs; // empty: no login request
    } cases[] = {
        {"saved login, its own mobile",
         savedDemo,
         {},
         {},
         batch::kAllDone,
         QStringLiteral("已登录：演示用户"),
         local::kDemoMobile},
        {"saved login for another mobile, password on stdin",
         savedDemo,
         {QStringLiteral("--mobile"), QStringLiteral("13000001111"),
          QStringLiteral("--password-stdin")},
         "other pw\n",
         batch::kAllDone,
         QStringLiteral("已登录：别的用户"),
         "13000001111"},
        {"saved login for another mobile, no way to ask",
         savedDemo,
         {QStringLiteral("--mobile"), QStringLiteral("13000001111")},
         {},
         batch::kUsageOrInput,
         QStringLiteral("没有保存手机号 13000001111 的登录密码"),
         {}},
        {"nothing saved, no mobile",
         {},
         {},
         {},
         batch::kUsageOrInput,
         QStringLiteral("没有保存的登录信息，请用 --mobile"),
         {}},
        {"not a mobile number",
         {},
         {QStringLiteral("--mobile"), QStringLiteral("1380013800x")},
         {},
         batch::kUsageOrInput,
         QStringLiteral("登录手机号只能是11位数字"),
         {}},
        {"empty standard input",
         {},
         DemoLogin(),
         {},
         batch::kUsageOrInput,
         QStringLiteral("标准输入中没有登录密码"),
         {}},
    };
    const QString savedFile = Bin() + QStringLiteral("/login.kvr");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Each row starts without a saved login and then gets its own. The file left by the third
        // row would otherwise log the "nothing saved, no mobile" row in.
        QFile::remove(savedFile);
        QFile::remove(result); // else the batch is one finished into it
        if (!c.saved.isEmpty())
            WriteBytes(savedFile, c.saved);
        service_->ClearRequests();
        const Finished run = Run(c.arguments + QStringList{import, result}, c.input);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.Err().toStdString();
        EXPECT_TRUE(run.Err().contains(c.says)) << run.Err().toStdString();
        const auto logins = service_->RequestsTo("/pcbatch/pclogin.php");
        // For a refusal the message alone is not enough: the program has to notice the missing
        // password or bad mobile before it sends a login.
        if (c.loggedInAs.empty()) {
            EXPECT_TRUE(logins.empty());
        } else {
            // Must stop the test here, because the next line reads logins[0].
            ASSERT_EQ(logins.size(), 1u);
            // Looks for text such as user=13000001111 in the request, so the account is checked by
            // what was sent and not only by the greeting.
            EXPECT_NE(logins[0].body.find("user=" + c.loggedInAs), std::string::npos);
        }
        // Reading only: the window's saved login stays as it was.
        EXPECT_EQ(ReadBytes(savedFile), c.saved);
    }
}

TEST_F(CliTest, APasswordNeverShowsInOutputMessagesOrFiles) {
    // Letters, a # and Chinese characters together, so that the encodings searched for below
    // differ from one another and a chance match is unlikely.
    const QString password = QStringLiteral("Zq7#秘密-pass");
    service_->AddAccount("13000001111", password.toStdString(), "秘密用户", 5);
    const QString import = ImportFile({QStringLiteral("8.8.8.8"), QStringLiteral("1.1.1.1")});
    const QStringList login{QStringLiteral("--mobile"), QStringLiteral("13000001111"),
                            QStringLiteral("--password-stdin")};

    const Finished accepted = Run(login + QStringList{import, File(QStringLiteral("结果.txt"))},
                                  password.toUtf8() + '\n');
    EXPECT_EQ(accepted.exitCode, batch::kAllDone) << accepted.Err().toStdString();
    // Given as an argument it is refused without being shown back.
    const Finished asArgument =
        Run({QStringLiteral("--password=") + password, import, File(QStringLiteral("x.txt"))});
    EXPECT_EQ(asArgument.exitCode, batch::kUsageOrInput);
    EXPECT_TRUE(asArgument.Err().contains(QStringLiteral("--password-stdin")));
    // The short form with the value attached is a case of its own: a message that quotes the
    // unknown option would quote the password with it.
    const Finished asShortOption =
        Run({QStringLiteral("-p") + password, import, File(QStringLiteral("x.txt"))});
    EXPECT_EQ(asShortOption.exitCode, batch::kUsageOrInput);
    // A wrong one: the service's refusal, not the password.
    const Finished refused =
        Run(login + QStringList{import, File(QStringLiteral("y.txt"))}, password.toUtf8() + "x\n");
    // The wrong password is the right one with an x added, so if it were shown as text, the search
    // for the right one would find it.
    EXPECT_EQ(refused.exitCode, batch::kLoginRefused);

    // The forms a leak could take: UTF-8 as typed, the ANSI code page, raw UTF-16 and Base64. The
    // UTF-16 length is size() * 2 because size() counts code units of two bytes.
    const QList<QByteArray> forms{
        password.toUtf8(), EncodeAnsi(password),
        QByteArray(reinterpret_cast<const char*>(password.utf16()), password.size() * 2),
        password.toUtf8().toBase64()};
    for (const Finished* run : {&accepted, &asArgument, &asShortOption, &refused}) {
        for (const QByteArray& form : forms) {
            EXPECT_FALSE(run->out.contains(form));
            EXPECT_FALSE(run->err.contains(form)) << run->Err().toStdString();
        }
    }
    QStringList scanned;
    // The run's own temporary folder (the test's files among them), not the shared one.
    const QString runFolder = QDir::tempPath();
    // These two checks pin down the folder before it is walked. The test's own files must lie
    // inside it, and its name must carry the run's prefix, or the search would cover the wrong
    // files.
    ASSERT_TRUE(root_.path().startsWith(runFolder + u'/')) << root_.path().toStdString();
    ASSERT_TRUE(QFileInfo(runFolder).fileName().startsWith(QStringLiteral("varnel-test-run-")))
        << runFolder.toStdString();
    // Without the Hidden flag, files whose names start with a dot would be passed over.
    QDirIterator files(runFolder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QFileInfo file(files.next());
        // 4 << 20 is 4194304 bytes: a file of exactly that size is still read, one byte more and
        // it is skipped.
        if (file.size() > (4 << 20) || !file.isReadable() ||
            file.fileName() == QStringLiteral("varnel-batch-testing"))
            continue;
        scanned << file.filePath();
        const QByteArray bytes = ReadBytes(file.filePath());
        for (const QByteArray& form : forms)
            EXPECT_FALSE(bytes.contains(form)) << file.filePath().toStdString();
    }
    // Shows that the loop really reached the test's files; with nothing found, the checks inside
    // it would pass too.
    EXPECT_TRUE(scanned.contains(File(QStringLiteral("结果.txt"))));
    // A password taken from standard input is used for the one login and not saved beside the
    // executable.
    EXPECT_FALSE(QFile::exists(Bin() + QStringLiteral("/login.kvr")));
}

} // namespace
