// varnel-batch as a user or a script runs it: the test build of the program as a child process
// against the local query service, with no display in its environment.
#include "batch_cli.h"
#include "batch_run.h"
#include "import.h"
#include "import_fixtures.h"
#include "list_run_host.h"
#include "options.h"
#include "saved_login.h"
#include "test_support_core.h"
#include "xlsx_reader.h"

#include <QDateTime>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#ifdef Q_OS_WIN
#include <windows.h>

#include <iostream>
#else
#include <csignal>
#include <fcntl.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <unistd.h>
#endif

using namespace varnel;
using namespace varnel::test;
using local::Fault;

namespace {

using Clock = std::chrono::steady_clock;

// Used both as the account that logs in and as a value to look up. Several expectations spell it
// out as 13800138000 in messages and prompts, so a change of the service's constant must be
// followed there.
const QString kDemoMobile = QString::fromLatin1(local::kDemoMobile);
// The newline ends the password in both ways of giving it: as one line on standard input with
// --password-stdin, and as the Enter key when the same bytes are typed into the pseudo terminal.
const QByteArray kDemoPasswordLine = QByteArray(local::kDemoPassword) + '\n';

// The endpoint of a kind in the string type that the service's request log and queued replies work
// with.
std::string PathOf(LookupKind kind) {
    return InfoFor(kind).endpointPath.toStdString();
}

// What is left of a child once it has ended. The exit code has a meaning only while crashed is
// false: a process killed by a signal gives no code of its own, which is why the SIGKILL rows
// below carry -1 and are checked through crashed instead.
struct Finished {
    int exitCode = -1;
    bool crashed = false;
    QByteArray out;
    QByteArray err;
    // Messages are compared as text, so the bytes are decoded here. The program prints UTF-8 on
    // both streams, while its result file is in the ANSI code page and goes through DecodeAnsi.
    QString Err() const { return QString::fromUtf8(err); }
};

// Gives each test a folder tree of its own with the program, a home and the lists and results in
// it, next to the service that the suite shares. A test usually writes a list with ImportFile,
// starts the child with Run (or Start and Collect when it must act meanwhile), and then compares
// the exit code, standard error, the service's request log and the result file's bytes.
class CliTest : public LocalServiceSuite {
protected:
    // The service is shared by the suite's tests, so what one leaves behind would change the next
    // one's counts: faults, queued replies, sessions and the request log are emptied. The 100000
    // points are far more than a test uses, so a run stops for lack of points only where a test
    // lowers them.
    void SetUp() override {
        LocalServiceSuite::SetUp();
        ASSERT_TRUE(root_.isValid());
        service_->ClearFault();
        service_->ClearQueuedReplies();
        service_->ClearSessions();
        service_->SetPoints(local::kDemoMobile, 100000);
        service_->ClearRequests();
        // The folders must exist before the child starts, and bin before the link below is made in
        // it.
        for (const QString& folder : {Bin(), Home(), DataHome(), ConfigHome()})
            ASSERT_TRUE(QDir().mkpath(folder));
        // A link of its own, so the saved login beside the executable is this test's.
        const std::filesystem::path from = VARNEL_BATCH_TESTING_PROGRAM;
        // A hard link is a name with equal rights, so the running program finds itself in this
        // test's bin folder. A symbolic link would be resolved to the shared build folder, and
        // tests would then read and write the same login.kvr.
        const std::filesystem::path to = Program().toStdString();
        std::error_code error;
        // With the error_code overload a refused link does not throw. Linking fails, for example,
        // when the temporary folder is on another file system than the build; then a copy takes
        // its place, and a failure of that copy does throw and ends the test.
        std::filesystem::create_hard_link(from, to, error);
        if (error)
            std::filesystem::copy_file(from, to);
    }

    // Holds the linked program and login.kvr, the saved login that is looked for beside the
    // executable.
    QString Bin() const { return root_.filePath(QStringLiteral("bin")); }
    QString Home() const { return root_.filePath(QStringLiteral("home")); }
    // The data and configuration folders sit where they would by default below this home, so the
    // child finds the same places through HOME as through the XDG variables.
    QString DataHome() const { return root_.filePath(QStringLiteral("home/.local/share")); }
    QString ConfigHome() const { return root_.filePath(QStringLiteral("home/.config")); }
    QString Program() const { return Bin() + QStringLiteral("/varnel-batch-testing"); }
    // A full path in the test's root for a list, result or workbook. The name may hold non-ASCII
    // characters, which most tests use on purpose so that paths with them are exercised on the
    // command line too.
    QString File(const QString& name) const { return root_.filePath(name); }

    // Starts from the environment of the test process, so that library paths and the like stay,
    // and then changes what must differ. Tests that do not go through Start set it themselves, and
    // the export test adds TMPDIR to the copy it gets.
    QProcessEnvironment ChildEnvironment() const {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Nothing of a desktop: the program must not need one.
        for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
            environment.remove(QString::fromLatin1(name));
        // Without these three the child would look into the home of whoever runs the tests, find a
        // real key or settings there and leave its own files behind.
        environment.insert(QStringLiteral("HOME"), Home());
        environment.insert(QStringLiteral("XDG_DATA_HOME"), DataHome());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), ConfigHome());
        // Set only on request, since a positive value changes how long a retry second lasts. With
        // 5, a wait announced as 60 seconds takes 300 ms, while the message still says 60.
        if (retrySecondMs_ > 0)
            environment.insert(QStringLiteral("VARNEL_TESTING_RETRY_SECOND_MS"),
                               QString::number(retrySecondMs_));
        return environment;
    }

    // Puts the service's address first, so it stays an option even when the arguments that follow
    // end in file names. Commands that a run printed for continuing are started without this
    // helper, because they have to carry the address themselves.
    QStringList WithService(const QStringList& arguments) const {
        return QStringList{QStringLiteral("--service-url"), Utf8(service_->BaseUrl())} + arguments;
    }

    // Starts the child, gives it the whole input and closes its standard input, without waiting
    // for the end. Callers that need a signal in mid-run use this and then Collect. An ASSERT in
    // here leaves only this helper, not the test that called it.
    void Start(QProcess& process, const QStringList& arguments, const QByteArray& input) const {
        process.setProcessEnvironment(ChildEnvironment());
        // Relative paths on the command line are resolved from here: "./bin/../结果.xlsx" is the
        // same file as File("结果.xlsx"), which one of the workbook tests depends on.
        process.setWorkingDirectory(root_.path());
        process.start(Program(), WithService(arguments));
        ASSERT_TRUE(process.waitForStarted(10000)) << process.errorString().toStdString();
        // With no input the child meets the end of standard input at once. That is how the case of
        // a missing password on standard input is made.
        if (!input.isEmpty()) {
            process.write(input);
            process.waitForBytesWritten(10000);
        }
        // The end of input has to be seen by the child: a list read from standard input with "-"
        // has no other end, and the child would wait for more until Collect gives up.
        process.closeWriteChannel();
    }

    // Waits for the end first and reads afterwards, since QProcess keeps what arrives meanwhile.
    // What a caller has already taken from the process, as WaitForLines does, is not in the result
    // and must be joined to it. When the time runs out the test is marked failed and the code goes
    // on with what is there.
    static Finished Collect(QProcess& process, int timeoutMs = 60000) {
        EXPECT_TRUE(process.waitForFinished(timeoutMs)) << "the program did not end";
        Finished finished;
        // On Unix a child that a signal killed counts as CrashExit. A child that catches SIGINT
        // and leaves with 130 is a normal exit, so the two kinds of ending can be told apart.
        finished.crashed = process.exitStatus() != QProcess::NormalExit;
        finished.exitCode = process.exitCode();
        finished.out = process.readAllStandardOutput();
        finished.err = process.readAllStandardError();
        return finished;
    }

    // The blocking form for runs that need nothing done meanwhile. Each call is a new process, so
    // what one run passes on to the next has to be on disk, such as the result file and the record
    // of the batch.
    Finished Run(const QStringList& arguments, const QByteArray& input = {}) const {
        QProcess process;
        Start(process, arguments, input);
        return Collect(process);
    }

    // The demo account, password on standard input.
    static QStringList DemoLogin() {
        // The matching input is kDemoPasswordLine. A run that gets these words without it ends
        // with a usage error, because standard input is then empty.
        return {QStringLiteral("--mobile"), kDemoMobile, QStringLiteral("--password-stdin")};
    }

    // Writes one value a line, each ended by CR LF, so an empty string becomes an empty line and
    // still counts as a value. The default name is the same for each call: a second list in one
    // test replaces the first unless it gets a name.
    QString ImportFile(const QStringList& values, const QString& name = QStringLiteral("导入.txt"),
                       bool utf8 = false) const {
        // The byte order mark tells the reader that the file is UTF-8 and not ANSI text. The form
        // is needed for values that the ANSI code page cannot hold, such as the emoji among the
        // card numbers.
        QByteArray bytes = utf8 ? QByteArray("\xEF\xBB\xBF") : QByteArray();
        for (const QString& value : values)
            bytes += (utf8 ? value.toUtf8() : EncodeAnsi(value)) + "\r\n";
        const QString path = File(name);
        WriteBytes(path, bytes);
        return path;
    }

    std::vector<std::string> LookupBodies() const {
        std::vector<std::string> bodies;
        for (const auto& request : service_->LookupRequests())
            bodies.push_back(request.path + " " + request.body);
        return bodies;
    }
    // Counts lookups that reached the service, whatever was answered. A lookup refused because the
    // points are at 0 counts as one, and an attempt while nothing listens counts as none.
    std::size_t Lookups() const { return LookupBodies().size(); }

    // Removed with everything in it when the test's fixture goes, so results and saved logins do
    // not pass from one test to the next.
    QTemporaryDir root_;
    int retrySecondMs_ = 0; // of the child's retry waits; 0: a real second
};

// The lines a result file holds, decoded.
QStringList ResultLines(const QString& path) {
    // The piece after the last CR LF is empty and is dropped, so two ended lines give a list of
    // two. The line of an empty value is not lost by this, as it still has its separator and
    // message. A file that is not there gives an empty list, which the tables use as 0 lines.
    return DecodeAnsi(ReadBytes(path)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
}

// ---- Same batch as the window -------------------------------------------------------------

TEST_F(CliTest, GivesTheWindowsResultFileByteForByteForEveryKind) {
    // Runs the same 20 values twice for each kind: once in this process through RunBatch, the way
    // the window does it, and once through the program. The expected bytes and requests are taken
    // from the first run instead of being written out, so this shows that both agree and not that
    // either is right; the next test pins the bytes.
    const struct {
        LookupKind kind;
        QStringList values;
        // True for the cards only, because their list has a character outside the ANSI code page.
        bool utf8;
    } cases[] = {
        {LookupKind::card,
         {"6222020200112233445",
          "6228480011223344556",
          "6217000011223344",
          "4367420011223344",
          "6225880011223344551",
          "6216610011223344",
          "9999990011223344",
          "12345",
          "62220a",
          "",
          "😀",
          "6222020200112233440",
          "6228480011223344",
          "621700001122334455",
          "436742001122334455",
          "622588001122",
          "6216610011223344556",
          "1234567890123",
          "6222020200112233",
          " 6222020200112233"},
         true},
        {LookupKind::mob,
         {"13800138000", "13900001111",  "13000002222",  "18600003333",
          "13300004444", "18900005555",  "13812345678",  "13912345678",
          "13012345678", "18612345678",  "13312345678",  "18912345678",
          "15000000000", "1380013800",   "138001380001", "",
          "abcdefghijk", "13800138000 ", "17700001111",  "13800138001"},
         false},
        {LookupKind::uid,
         {"110101",  "310101", "440305", "330106", "510104", "999999",    "11010",
          "1101011", "",       "abcdef", "110102", "310104", "440300",    "330100",
          "510100",  "110101", "310101", "440305", "330106", "中文区划码"},
         false},
        {LookupKind::ip,
         {"8.8.8.8",       "114.114.114.114", "223.5.5.5", "127.0.0.1", "192.168.1.1", "10.0.0.1",
          "1.2.3.4",       "300.1.1.1",       "abc",       "",          "::1",         "8.8.4.4",
          "192.168.0.255", "10.255.255.255",  "1.1.1.1",   "8.8.8",     "8.8.8.8.8",   " 8.8.8.8",
          "223.5.5.5",     "114.114.114.114"},
         false},
    };
    // The login of this process, needed by RunBatch below. The child does not share it and logs in
    // for itself with DemoLogin.
    LogIn();
    for (const auto& c : cases) {
        const QString name = InfoFor(c.kind).name;
        SCOPED_TRACE(name.toStdString());
        // The progress text expected below says 20/20, so a list that grows or shrinks has to fail
        // here first with a clearer message.
        ASSERT_EQ(c.values.size(), 20);
        const QString importPath = ImportFile(c.values, name + QStringLiteral(".txt"), c.utf8);
        // The window's run gets the values by the same reader that the program uses, so both start
        // from the same lines, including blanks at either end and empty ones.
        const ImportReading reading = ReadImportLines(importPath);
        ASSERT_TRUE(reading.ok());

        const QString windowResult = File(QStringLiteral("窗口_") + name + QStringLiteral(".txt"));
        // The log is emptied before either run and copied between them. Without the copy, the
        // requests of the second run could not be compared with those of the first.
        service_->ClearRequests();
        ListRunHost host(reading.lines, windowResult);
        ASSERT_EQ(RunBatch(c.kind, host).end, RunEnd::Finished);
        const auto windowRequests = LookupBodies();

        const QString cliResult = File(QStringLiteral("命令行_") + name + QStringLiteral(".txt"));
        service_->ClearRequests();
        // The delay is the smallest that is accepted, 10 ms, so that 20 values for four kinds stay
        // quick.
        const Finished run = Run(QStringList{QStringLiteral("--kind"), name,
                                             QStringLiteral("--delay"), QStringLiteral("10")} +
                                     DemoLogin() + QStringList{importPath, cliResult},
                                 kDemoPasswordLine);
        // Values that are malformed or unknown do not change the exit code: "12345" gets its
        // message as a line, the batch goes on, and the end is still kAllDone.
        EXPECT_EQ(run.exitCode, batch::kAllDone) << run.Err().toStdString();
        // Not just the number: a value that one side sends and the other settles by itself, or
        // sends trimmed, would show up here.
        EXPECT_EQ(LookupBodies(), windowRequests);

        const QByteArray expected = ReadBytes(windowResult);
        EXPECT_EQ(ResultLines(windowResult).size(), 20);
        EXPECT_EQ(ReadBytes(cliResult), expected);
        // Standard output: the lines as the file holds them, and nothing else.
        EXPECT_EQ(QString::fromUtf8(run.out), DecodeAnsi(expected).replace(u'\r', QString()));
        // Standard error is a pipe here, so the progress comes as ordinary lines. The last one has
        // to reach the full count.
        EXPECT_TRUE(run.Err().contains(QStringLiteral("进度 20/20（100%）")))
            << run.Err().toStdString();
        EXPECT_TRUE(run.Err().contains(QStringLiteral("本次批量查询结束")));
    }
}

// The result file's bytes for each kind, written out here (code page 936, CR LF): a success, a
// failure that goes on, and one more; a changed piece of a line fails this.
TEST_F(CliTest, WritesEachKindsLinesAsTheseBytes) {
    const struct {
        LookupKind kind;
        QStringList values;
        // Null leaves the service to answer as it normally does. A text here is given for the ip
        // endpoint only, so a row of another kind must leave it null.
        const char* ipReply; // queued for the first lookup, if any
        // Some literals are split in the middle of a word for a reason: a hexadecimal escape takes
        // as many hex digits as follow it. In "\xB2" "DNS" the D would otherwise join the escape,
        // and in "\xDA" "12-19" the digits would. Keep the split where a letter from A to F or a
        // digit comes next.
        QByteArray bytes;
    } cases[] = {
        {LookupKind::card,
         {"6222020200112233445", "12345", "62220a", "9999990011223344"},
         nullptr,
         // 6222020200112233445-中国工商银行-借记卡-北京-北京-Luhn校验:未通过
         "6222020200112233445-\xD6\xD0\xB9\xFA\xB9\xA4\xC9\xCC\xD2\xF8\xD0\xD0-\xBD\xE8\xBC\xC7"
         "\xBF\xA8-\xB1\xB1\xBE\xA9-\xB1\xB1\xBE\xA9-Luhn\xD0\xA3\xD1\xE9:\xCE\xB4\xCD\xA8\xB9\xFD"
         "\r\n"
         // 12345-输入的卡号长度在12-19位
         "12345-\xCA\xE4\xC8\xEB\xB5\xC4\xBF\xA8\xBA\xC5\xB3\xA4\xB6\xC8\xD4\xDA"
         "12-19\xCE\xBB\r\n"
         // 62220a-卡号只能为数字
         "62220a-\xBF\xA8\xBA\xC5\xD6\xBB\xC4\xDC\xCE\xAA\xCA\xFD\xD7\xD6\r\n"
         // 9999990011223344-银行卡识别失败
         "9999990011223344-\xD2\xF8\xD0\xD0\xBF\xA8\xCA\xB6\xB1\xF0\xCA\xA7\xB0\xDC\r\n"},
        {LookupKind::mob,
         {"13800138000", "1380013800", "17700001111"},
         nullptr,
         // 13800138000-中国移动-北京-北京
         "13800138000-\xD6\xD0\xB9\xFA\xD2\xC6\xB6\xAF-\xB1\xB1\xBE\xA9-\xB1\xB1\xBE\xA9\r\n"
         // 1380013800-手机号码格式不正确
         "1380013800-\xCA\xD6\xBB\xFA\xBA\xC5\xC2\xEB\xB8\xF1\xCA\xBD\xB2\xBB\xD5\xFD\xC8\xB7\r\n"
         // 17700001111-未查询到该号码的归属地
         "17700001111-\xCE\xB4\xB2\xE9\xD1\xAF\xB5\xBD\xB8\xC3\xBA\xC5\xC2\xEB\xB5\xC4\xB9\xE9"
         "\xCA\xF4\xB5\xD8\r\n"},
        {LookupKind::uid,
         {"110101", "999999", "中文区划码"},
         nullptr,
         // 110101-北京市东城区
         "110101-\xB1\xB1\xBE\xA9\xCA\xD0\xB6\xAB\xB3\xC7\xC7\xF8\r\n"
         // 999999-身份证行政区划代码不存在
         "999999-\xC9\xED\xB7\xDD\xD6\xA4\xD0\xD0\xD5\xFE\xC7\xF8\xBB\xAE\xB4\xFA\xC2\xEB\xB2\xBB"
         "\xB4\xE6\xD4\xDA\r\n"
         // 中文区划码-身份证行政区划代码不存在
         "\xD6\xD0\xCE\xC4\xC7\xF8\xBB\xAE\xC2\xEB-\xC9\xED\xB7\xDD\xD6\xA4\xD0\xD0\xD5\xFE\xC7\xF8"
         "\xBB\xAE\xB4\xFA\xC2\xEB\xB2\xBB\xB4\xE6\xD4\xDA\r\n"},
        {LookupKind::ip,
         {"8.8.8.8", "300.1.1.1", "127.0.0.1"},
         nullptr,
         // 8.8.8.8 - 美国 Google公共DNS
         "8.8.8.8 - \xC3\xC0\xB9\xFA Google\xB9\xAB\xB9\xB2"
         "DNS\r\n"
         // 300.1.1.1 - IP地址格式不正确
         "300.1.1.1 - IP\xB5\xD8\xD6\xB7\xB8\xF1\xCA\xBD\xB2\xBB\xD5\xFD\xC8\xB7\r\n"
         // 127.0.0.1 - 本机地址
         "127.0.0.1 - \xB1\xBE\xBB\xFA\xB5\xD8\xD6\xB7\r\n"},
        // A reply member that ends in half a surrogate pair keeps its last character, as "?".
        {LookupKind::ip, {"1.1.1.1"}, R"({"RESULT":"1","ipjg":"x\ud800"})", "1.1.1.1 - x?\r\n"},
    };
    for (const auto& c : cases) {
        const QString name = InfoFor(c.kind).name;
        SCOPED_TRACE(name.toStdString());
        // A reply that an earlier row queued and that was not used would be given to this row's
        // first ip lookup.
        service_->ClearQueuedReplies();
        if (c.ipReply)
            service_->EnqueueReply(PathOf(LookupKind::ip), c.ipReply);
        const QString result = File(QStringLiteral("结果_") + name + QStringLiteral(".txt"));
        // The name comes from the kind, and ip has two rows. Results are added at the end of an
        // existing file, so the second row would otherwise find the first row's three lines before
        // its own.
        QFile::remove(result);
        const Finished run = Run(QStringList{QStringLiteral("--kind"), name,
                                             QStringLiteral("--delay"), QStringLiteral("10")} +
                                     DemoLogin() + QStringList{ImportFile(c.values), result},
                                 kDemoPasswordLine);
        EXPECT_EQ(run.exitCode, batch::kAllDone) << run.Err().toStdString();
        // The complete file is compared, so a missing CR LF at the end or an extra byte at the
        // start fails as well.
        EXPECT_EQ(ReadBytes(result), c.bytes);
    }
}

// ---- Exit codes ---------------------------------------------------------------------------

TEST_F(CliTest, EachWayOfEndingHasItsExitCodeAndSaysWhy) {
    // Two values are enough to see where a run stopped: one lookup means that it ended at the
    // first value, two that it went on.
    const QString values = ImportFile({kDemoMobile, QStringLiteral("13900001111")});
    const QString result = File(QStringLiteral("结果.txt"));
    const struct {
        const char* label;
        // Called after the service has been reset and just before the child starts. The functions
        // capture nothing and still reach service_, which works because it is a static member.
        std::function<void()> arrange;
        QStringList arguments;
        QByteArray input;
        int exitCode;
        // A part of the expected message. It is looked for anywhere in standard error, among
        // progress and other lines.
        QString says;
        // Lookups and lines differ where no usable reply comes. With 0 points the refusal is
        // itself a result, so one lookup gives one line; with the service answering by an error
        // page the one lookup leaves none.
        std::size_t lookups;
        int lines; // in the result file afterwards
    } cases[] = {
        {"all done", [] {}, DemoLogin() + QStringList{values, result}, kDemoPasswordLine,
         batch::kAllDone, QStringLiteral("本次批量查询结束"), 2, 2},
        {"usage",
         [] {},
         {QStringLiteral("--frobnicate"), values, result},
         {},
         batch::kUsageOrInput,
         QStringLiteral("未知的选项：--frobnicate"),
         0,
         0},
        {"import file missing", [] {},
         DemoLogin() + QStringList{File(QStringLiteral("没有.txt")), result}, kDemoPasswordLine,
         batch::kUsageOrInput, QStringLiteral("无法打开导入文件"), 0, 0},
        {"stopped by the service", [] { service_->SetPoints(local::kDemoMobile, 0); },
         DemoLogin() + QStringList{values, result}, kDemoPasswordLine, batch::kStoppedByService,
         QStringLiteral("当前用户剩余查询次数为0\n查询已在第 1 个数据（共 2 个）后停止。"), 1, 1},
        {"no JSON object", [] { service_->SetFault(Fault::Error500, "/pcbatch/query_"); },
         DemoLogin() + QStringList{values, result}, kDemoPasswordLine, batch::kNoReply,
         QStringLiteral("第 1 个数据“13800138000”查询失败"), 1, 0},
        // Found before the first request: no point is paid for a line with no place.
        {"result file unwritable", [] {}, DemoLogin() + QStringList{values, root_.path()},
         kDemoPasswordLine, batch::kResultFileFailed, QStringLiteral("无法写入查询结果文件"), 0, 0},
        {"result folder missing", [] {},
         DemoLogin() + QStringList{values, File(QStringLiteral("没有/w.txt"))}, kDemoPasswordLine,
         batch::kResultFileFailed,
         QStringLiteral("无法写入查询结果文件“") + File(QStringLiteral("没有/w.txt")) +
             QStringLiteral("”（文件夹不存在），查询已停止，没有查询任何数据。"),
         0, 0},
        {"login refused", [] {}, DemoLogin() + QStringList{values, result}, "wrong\n",
         batch::kLoginRefused, QStringLiteral("登录失败：手机号或密码错误"), 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        QFile::remove(result);
        // The resets come before arrange, since they would undo what it sets up. They also take
        // away what the row before arranged, such as the points at 0.
        service_->ClearFault();
        service_->SetPoints(local::kDemoMobile, 100000);
        service_->ClearRequests();
        c.arrange();
        const Finished run = Run(c.arguments, c.input);
        EXPECT_FALSE(run.crashed);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.Err().toStdString();
        EXPECT_TRUE(run.Err().contains(c.says)) << run.Err().toStdString();
        EXPECT_EQ(Lookups(), c.lookups);
        // For rows that name another result path this looks at a file the run should not have
        // touched, which was removed above and so has 0 lines.
        EXPECT_EQ(ResultLines(result).size(), c.lines);
        // For these endings not even the login may have been sent. The other endings are held only
        // to their number of lookups, as a refused login, for one, is a request too.
        if (c.exitCode == batch::kUsageOrInput)
            EXPECT_TRUE(service_->Requests().empty()) << "bad input is refused before the login";
    }
#ifndef Q_OS_WIN
    // Opens but takes no line: the paid line is on standard output, and the message says so.
    service_->ClearRequests();
    // Opening /dev/full succeeds, but each write to it fails as on a full disk. So the check
    // before the first request finds nothing wrong, and the failure comes with the first line: one
    // lookup of the two, and then the stop.
    const Finished full =
        Run(DemoLogin() + QStringList{values, QStringLiteral("/dev/full")}, kDemoPasswordLine);
    EXPECT_EQ(full.exitCode, batch::kResultFileFailed);
    EXPECT_EQ(Lookups(), 1u);
    EXPECT_TRUE(full.Err().contains(QStringLiteral("的结果只在标准输出中")))
        << full.Err().toStdString();
    // The wording must suit a command line. A text that sends the user to the result box would
    // speak of something that is not on the screen here.
    EXPECT_FALSE(full.Err().contains(QStringLiteral("查询结果框")));
    EXPECT_TRUE(full.out.startsWith(kDemoMobile.toUtf8() + '-'));
#endif
}

// Nothing listens from the first lookup's pause on: back after a while, or never.
TEST_F(CliTest, ANetworkDropIsWaitedOutOnTheProgressLineUnlessNoRetry) {
    // Makes a retry second last 5 ms. The first wait, announced as 5 seconds, then takes 25 ms and
    // the twelfth, announced as 60, takes 300 ms, so giving up can be tested without minutes of
    // waiting.
    retrySecondMs_ = 5;
    const QString values =
        ImportFile({kDemoMobile, QStringLiteral("13900001111"), QStringLiteral("13700001111")});
    const struct {
        const char* label;
        QStringList options;
        bool comesBack;
        int exitCode;
        std::size_t lookups;
        // A negative number means at least one. How many attempts fit into the outage depends on
        // timing when the network returns, but when it stays away the program gives up after
        // exactly 12.
        int waits; // lines saying a wait
    } cases[] = {
        {"back after a while", {}, true, batch::kAllDone, 3, -1},
        {"gone for good", {}, false, batch::kNoReply, 1, 12},
        {"--no-retry", {QStringLiteral("--no-retry")}, false, batch::kNoReply, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        service_->ClearRequests();
        const QString result = File(QString::fromLatin1(c.label) + QStringLiteral(".txt"));
        // Ends the thread's first loop when the program ended without a lookup. Without it the
        // join below would wait for a request that no longer comes.
        std::atomic<bool> done{false};
        // Plays the network: it waits until the first lookup is in the log and then lets nothing
        // connect any more. The pause of 300 ms after that value leaves time for this before the
        // second value is sent.
        std::thread network([&] {
            while (!done && service_->LookupRequests().empty())
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            // From here on attempts do not reach the service and are not logged. That is why the
            // rows without a return expect 1 lookup although the second value was tried.
            service_->RefuseConnections();
            if (!c.comesBack)
                return;
            // Past the pause (300 ms), so the next value finds nothing listening.
            std::this_thread::sleep_for(std::chrono::milliseconds(600));
            service_->AcceptConnections();
        });
        const Finished finished =
            Run(DemoLogin() + c.options +
                    QStringList{QStringLiteral("--delay"), QStringLiteral("300"), values, result},
                kDemoPasswordLine);
        // Set before the join, so that a thread still looking for a first lookup can leave its
        // loop.
        done = true;
        network.join();
        // The service is shared, so it has to listen again before the next row or test, also where
        // the thread did not bring it back.
        ASSERT_TRUE(service_->AcceptConnections());

        EXPECT_EQ(finished.exitCode, c.exitCode) << finished.Err().toStdString();
        EXPECT_EQ(Lookups(), c.lookups);
        // A value whose lookup failed for lack of a connection gets no line. The file therefore
        // has as many lines as there were lookups that arrived.
        EXPECT_EQ(ResultLines(result).size(), static_cast<qsizetype>(c.lookups));
        const QString err = finished.Err();
        // Counts the messages of a wait by their common start. The final failure is worded
        // differently and is not counted.
        const qsizetype waits = err.count(QStringLiteral("网络连接失败，"));
        if (c.waits >= 0)
            EXPECT_EQ(waits, c.waits) << err.toStdString();
        else
            EXPECT_GE(waits, 1) << err.toStdString();
        if (waits > 0)
            EXPECT_TRUE(err.contains(QStringLiteral("网络连接失败，5 秒后重试（第 1 次）\n")));
        // The first and the last message together fix both ends of the waiting: 5 seconds at
        // attempt 1 and 60 at attempt 12.
        if (c.waits == 12)
            EXPECT_TRUE(err.contains(QStringLiteral("网络连接失败，60 秒后重试（第 12 次）\n")));
        if (c.exitCode == batch::kNoReply)
            EXPECT_TRUE(err.contains(QStringLiteral("第 2 个数据“13900001111”查询失败")));
    }
}

// Neither files nor an account are given, and standard input is empty, so any step that needs one
// of them would change the exit code. Standard output is compared in full, which lets scripts read
// the version from it.
TEST_F(CliTest, VersionIsPrintedWithoutFilesOrALogin) {
    const Finished run = Run({QStringLiteral("--version")});
    EXPECT_EQ(run.exitCode, batch::kAllDone) << run.Err().toStdString();
    EXPECT_EQ(run.out, QByteArray("varnel-batch " VARNEL_PROJECT_VERSION "\n"));
    EXPECT_TRUE(service_->Requests().empty());
}

// Refused before anything is read or sent: the reason, the usage line, exit code 1.
TEST_F(CliTest, RefusesBadOptionsWithTheirReasonBeforeAnyRequest) {
    const QString import = ImportFile({QStringLiteral("8.8.8.8")});
    const QString result = File(QStringLiteral("结果.txt"));
    // The files are good in most rows, so the refusal comes from the option alone.
    const QStringList files{import, result};
    // The value as typed follows this text. For an empty value nothing follows, and the message
    // ends with the colon. The rows take the nearest values outside the range, 9 and 32768, and
    // some that are not whole numbers.
    const QString delayRange = QStringLiteral("--delay 需要 10 到 32767 之间的整数毫秒数：");
    // The same text for all three spellings, and it does not repeat what was typed, since that
    // would put the password on the screen or into a log.
    const QString noPassword = QStringLiteral(
        "不接受命令行参数中的密码：请用 --password-stdin 从标准输入提供密码，或在终端中输入。");
    const struct {
        QStringList arguments;
        QString says;
    } cases[] = {
        {QStringList{"--delay", "9"} + files, delayRange + "9"},
        {QStringList{"--delay", "32768"} + files, delayRange + "32768"},
        {QStringList{"--delay", "-10"} + files, delayRange + "-10"},
        {QStringList{"--delay=abc"} + files, delayRange + "abc"},
        {QStringList{"--delay", "10.5"} + files, delayRange + "10.5"},
        {QStringList{"--delay", ""} + files, delayRange},
        {QStringList{import, result, "--delay"}, QStringLiteral("选项 --delay 需要一个值。")},
        {QStringList{"--kind", "tel"} + files,
         QStringLiteral("--kind 的值只能是 card、mob、uid、ip 或 auto：tel")},
        {QStringList{"--mobile"}, QStringLiteral("选项 --mobile 需要一个值。")},
        {QStringList{"--password", "x"} + files, noPassword},
        {QStringList{"--password=x"} + files, noPassword},
        {QStringList{"-px"} + files, noPassword},
        {QStringList{"--frobnicate"} + files, QStringLiteral("未知的选项：--frobnicate")},
        {QStringList{"-x"} + files, QStringLiteral("未知的选项：-x")},
        {QStringList{"--password-stdin=yes"} + files,
         QStringLiteral("选项 --password-stdin 不带值。")},
        {QStringList{"--continue", "--restart"} + files,
         QStringLiteral("--continue 和 --restart 只能选一个。")},
        {QStringList{import}, QStringLiteral("需要两个参数：导入文件和结果文件。")},
        {QStringList{}, QStringLiteral("需要两个参数：导入文件和结果文件。")},
        {files + QStringList{File(QStringLiteral("第三个.txt"))},
         QStringLiteral("需要两个参数：导入文件和结果文件。")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.join(u' ').toStdString());
        QFile::remove(result);
        service_->ClearRequests();
        // The arguments of the row come after a complete login, so a row that ends in "--mobile"
        // has an option with nothing after it, and one with a single file is one file short.
        const Finished run = Run(DemoLogin() + c.arguments, kDemoPasswordLine);
        EXPECT_FALSE(run.crashed);
        EXPECT_EQ(run.exitCode, batch::kUsageOrInput);
        // An exact comparison of standard error: a further message, for instance a warning from a
        // library that misses a display, fails this too.
        EXPECT_EQ(run.Err(),
                  c.says + QStringLiteral("\n用法：varnel-batch [选项] 导入文件 结果文件（--help "
                                          "显示说明）\n"));
        EXPECT_TRUE(run.out.isEmpty());
        EXPECT_TRUE(service_->Requests().empty());
        // Refused options must not leave an empty result file, which a later run would find in its
        // place.
        EXPECT_FALSE(QFile::exists(result));
    }
}

// ---- Kind detection -----------------------------------------------------------------------

TEST_F(CliTest, AutoKindFollowsTheFirstValueAndRefusesToGuessWithoutOne) {
    // The rows go along the borders between kinds. A point is enough for ip, and so is an empty
    // value; six characters make uid even when they are letters; 11 digits make mob; 16 and 19
    // digits make card. A trailing blank, 20 digits or an address with colons fit none, and then
    // the program does not choose.
    const struct {
        QString first;
        std::optional<LookupKind> kind;
    } cases[] = {
        {QStringLiteral("192.168.1.1"), LookupKind::ip},
        {QStringLiteral("1.5"), LookupKind::ip},
        {QString(), LookupKind::ip},
        {QStringLiteral("110101"), LookupKind::uid},
        {QStringLiteral("abcdef"), LookupKind::uid},
        {QStringLiteral("13800138000"), LookupKind::mob},
        {QStringLiteral("6222020200112233"), LookupKind::card},
        {QStringLiteral("6222020200112233445"), LookupKind::card},
        {QStringLiteral("::1"), std::nullopt},
        {QStringLiteral("13800138000 "), std::nullopt},
        {QStringLiteral("62220202001122334455"), std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first.toStdString());
        service_->ClearRequests();
        // Only the first value counts: the second would say otherwise.
        const QString import = ImportFile({c.first, QStringLiteral("8.8.8.8")});
        const Finished run =
            Run(QStringList{QStringLiteral("--delay"), QStringLiteral("10")} + DemoLogin() +
                    QStringList{import, File(QStringLiteral("结果.txt"))},
                kDemoPasswordLine);
        // No kind means a refusal before the login, with the option that settles it named in the
        // message. The checks below have no kind to look at, so the row ends here.
        if (!c.kind) {
            EXPECT_EQ(run.exitCode, batch::kUsageOrInput);
            EXPECT_TRUE(run.Err().contains(QStringLiteral("无法判断导入数据所属查询，请用 --kind")))
                << run.Err().toStdString();
            EXPECT_TRUE(service_->Requests().empty());
            continue;
        }
        EXPECT_EQ(run.exitCode, batch::kAllDone) << run.Err().toStdString();
        EXPECT_TRUE(run.Err().contains(QStringLiteral("当前程序判断是") + InfoFor(*c.kind).caption +
                                       QStringLiteral("查询（--kind ") + InfoFor(*c.kind).name))
            << run.Err().toStdString();
        // Both values must have gone to the endpoint of the first one's kind, although the second
        // is an IP address. This also shows that an empty first value is sent like any other.
        const auto lookups = service_->RequestsTo(PathOf(*c.kind));
        EXPECT_EQ(lookups.size(), 2u);
    }
}

// ---- Login --------------------------------------------------------------------------------

TEST_F(CliTest, LogsInWithTheSavedLoginOrAPasswordFromStandardInputOnly) {
    const QString import = ImportFile({QStringLiteral("8.8.8.8")});
    const QString result = File(QStringLiteral("结果.txt"));
    // A second account, so that a login by the number on the command line can be told from one by
    // the saved login: the two greet with different names.
    service_->AddAccount("13000001111", "other pw", "别的用户", 5);
    // The key where the program, with this HOME, looks for it.
    coreSeams_.KeyIn(ConfigHome() + QStringLiteral("/Varnel"));
    // Made after KeyIn, so that the content belongs to the key which the child will find in its
    // configuration folder.
    const QByteArray savedDemo =
        SavedLoginContent(true, kDemoMobile, QString::fromLatin1(local::kDemoPassword));
    const struct {
        const char* label;
        // For an empty entry no file is written at all.
        QByteArray saved; // beside the executable; empty: none
        QStringList arguments;
        QByteArray input;
        int exitCode;
        QString says;
        // The number expected in the one login request. When empty, the run must have ended before
        // asking the service anything about the account.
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
    // Beside the linked program in this test's bin folder, which is the reason why each test has a
    // link of its own.
    const QString savedFile = Bin() + QStringLiteral("/login.kvr");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // A row without a saved login must not find the one of the row before.
        QFile::remove(savedFile);
        QFile::remove(result); // else the batch is one finished into it
        if (!c.saved.isEmpty())
            WriteBytes(savedFile, c.saved);
        service_->ClearRequests();
        // No password is added for the rows: what is neither saved nor in the row's input cannot
        // be had, because standard input is a pipe and there is no terminal to ask on.
        const Finished run = Run(c.arguments + QStringList{import, result}, c.input);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.Err().toStdString();
        EXPECT_TRUE(run.Err().contains(c.says)) << run.Err().toStdString();
        const auto logins = service_->RequestsTo("/pcbatch/pclogin.php");
        if (c.loggedInAs.empty()) {
            EXPECT_TRUE(logins.empty());
        } else {
            // Must hold before logins[0] is used; an ASSERT leaves the test here instead of
            // reading past the end of an empty list.
            ASSERT_EQ(logins.size(), 1u);
            EXPECT_NE(logins[0].body.find("user=" + c.loggedInAs), std::string::npos);
        }
        // Reading only: the window's saved login stays as it was.
        EXPECT_EQ(ReadBytes(savedFile), c.saved);
    }
}

TEST_F(CliTest, APasswordNeverShowsInOutputMessagesOrFiles) {
    // Mixes ASCII with characters whose bytes differ between UTF-8, the ANSI code page and UTF-16.
    // A leak in one encoding would not be found by looking for another.
    const QString password = QStringLiteral("Zq7#秘密-pass");
    service_->AddAccount("13000001111", password.toStdString(), "秘密用户", 5);
    // One second early, since a file system may keep coarser times than the clock here; a file
    // written right at the start would otherwise seem older than the test.
    const QDateTime started = QDateTime::currentDateTime().addSecs(-1);
    const QString import = ImportFile({QStringLiteral("8.8.8.8"), QStringLiteral("1.1.1.1")});
    const QStringList login{QStringLiteral("--mobile"), QStringLiteral("13000001111"),
                            QStringLiteral("--password-stdin")};

    // The run with the right password also provides files to search: its result, and whatever the
    // program keeps about the batch.
    const Finished accepted = Run(login + QStringList{import, File(QStringLiteral("结果.txt"))},
                                  password.toUtf8() + '\n');
    EXPECT_EQ(accepted.exitCode, batch::kAllDone) << accepted.Err().toStdString();
    // Given as an argument it is refused without being shown back.
    const Finished asArgument =
        Run({QStringLiteral("--password=") + password, import, File(QStringLiteral("x.txt"))});
    EXPECT_EQ(asArgument.exitCode, batch::kUsageOrInput);
    EXPECT_TRUE(asArgument.Err().contains(QStringLiteral("--password-stdin")));
    const Finished asShortOption =
        Run({QStringLiteral("-p") + password, import, File(QStringLiteral("x.txt"))});
    EXPECT_EQ(asShortOption.exitCode, batch::kUsageOrInput);
    // A wrong one: the service's refusal, not the password.
    const Finished refused =
        Run(login + QStringList{import, File(QStringLiteral("y.txt"))}, password.toUtf8() + "x\n");
    EXPECT_EQ(refused.exitCode, batch::kLoginRefused);

    // UTF-8, ANSI, the raw UTF-16 units at two bytes each, and Base64. The password has 15 bytes
    // in UTF-8, which Base64 turns into 20 characters without padding, so the encoded form of the
    // password with the x after it starts with the same 20 characters and is found as well.
    const QList<QByteArray> forms{
        password.toUtf8(), EncodeAnsi(password),
        QByteArray(reinterpret_cast<const char*>(password.utf16()), password.size() * 2),
        password.toUtf8().toBase64()};
    // Pointers, so that the four results are not copied, and so that one loop covers accepted,
    // refused and rejected runs on both streams.
    for (const Finished* run : {&accepted, &asArgument, &asShortOption, &refused}) {
        for (const QByteArray& form : forms) {
            EXPECT_FALSE(run->out.contains(form));
            EXPECT_FALSE(run->err.contains(form)) << run->Err().toStdString();
        }
    }
    // Keeps the names that were really searched, so that a scan which skipped everything cannot
    // pass for a good one.
    QStringList scanned;
    // Looks for each form in the files below a folder, hidden ones included. Skipped are files
    // over 4 MiB, files that cannot be read and the program itself; with recentOnly also those
    // last changed before the test began.
    const auto scan = [&](const QString& folder, bool recentOnly) {
        QDirIterator files(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QFileInfo file(files.next());
            if ((recentOnly && file.lastModified() < started) || file.size() > (4 << 20) ||
                !file.isReadable() || file.fileName() == QStringLiteral("varnel-batch-testing"))
                continue;
            scanned << file.filePath();
            const QByteArray bytes = ReadBytes(file.filePath());
            for (const QByteArray& form : forms)
                EXPECT_FALSE(bytes.contains(form)) << file.filePath().toStdString();
        }
    };
    // The test's own root is searched completely. The system's temporary folder also holds files
    // of other programs, so there only those changed since the start are looked at.
    scan(root_.path(), false);
    scan(QDir::tempPath(), true);
    // The result file is known to be there, so its name in the list proves that the scan worked.
    EXPECT_TRUE(scanned.contains(File(QStringLiteral("结果.txt"))));
    EXPECT_FALSE(QFile::exists(Bin() + QStringLiteral("/login.kvr")));
}

// ---- Interrupts ---------------------------------------------------------------------------

bool WaitForLookups(const local::LocalQueryService& service, std::size_t count) {
    // Polls the service's log every 5 ms and gives up after 30 seconds. A request is in the log as
    // soon as it arrives, even while a slowed reply is still held back, so a caller can act in the
    // middle of a request.
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 30000) {
        if (service.LookupRequests().size() >= count)
            return true;
        QThread::msleep(5);
    }
    return false;
}

QStringList TenAddresses() {
    QStringList values;
    for (int i = 1; i <= 10; ++i)
        values << QStringLiteral("10.0.0.%1").arg(i);
    return values;
}

#ifndef Q_OS_WIN

// Reads standard output until it holds `lines` lines; false when the program ended first.
bool WaitForLines(QProcess& process, int lines, QByteArray& out) {
    // What is read is added to the caller's `out` and is gone from the process. A test that
    // compares the whole output has to put `out` before what Collect returns.
    QElapsedTimer waited;
    waited.start();
    while (out.count('\n') < lines && waited.elapsed() < 30000) {
        if (process.state() == QProcess::NotRunning)
            return false;
        // Waits at most 100 ms at a time, so the loop gets back to the time limit and to the check
        // whether the program still runs.
        process.waitForReadyRead(100);
        out += process.readAllStandardOutput();
    }
    return out.count('\n') >= lines;
}

// In the pause the interrupt must end the waiting at once. In a request it must let the reply come
// in and be written, since that lookup has been made. Either way k values have k lines afterwards
// and no further request goes out.
TEST_F(CliTest, AnInterruptStopsAfterTheCurrentLineAndTellsHowToContinue) {
    const QString import = ImportFile(TenAddresses());
    const struct {
        const char* label;
        int signal;
        bool duringRequest; // the k-th value's request, else the pause after the k-th value
        int k;
        int exitCode;
    } cases[] = {
        {"SIGINT in the pause", SIGINT, false, 1, 130},
        {"SIGTERM in the pause", SIGTERM, false, 1, 143},
        {"SIGINT in a request", SIGINT, true, 3, 130},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Numbered by the row's place in the table, so no row finds the result of another and is
        // taken for its continuation.
        const QString result = File(QStringLiteral("结果%1.txt").arg(&c - cases));
        service_->ClearFault();
        service_->ClearRequests();
        if (c.duringRequest) {
            // The held-back reply leaves 1500 ms in which the signal certainly meets an open
            // request.
            service_->SetSlowDelay(std::chrono::milliseconds(1500));
            // The last two numbers choose which lookups are slow: the first k - 1 pass, then one
            // is held back. For k = 3, two are answered quickly and the third is slow.
            service_->SetFault(Fault::Slow, "/pcbatch/query_", c.k - 1, 1);
        }
        // A pause far longer than the test waits: an interrupt must end it at once.
        const int delayMs = c.duringRequest ? 10 : 30000;
        QProcess process;
        Start(process,
              QStringList{QStringLiteral("--delay"), QString::number(delayMs)} + DemoLogin() +
                  QStringList{import, result},
              kDemoPasswordLine);
        QByteArray out;
        // Two different signs that the right moment has come: a logged request for the third
        // value, or the first value's line on standard output, after which the 30-second pause
        // begins.
        if (c.duringRequest)
            ASSERT_TRUE(WaitForLookups(*service_, c.k));
        else
            ASSERT_TRUE(WaitForLines(process, c.k, out));
        QElapsedTimer stopping;
        stopping.start();
        // Goes to the program's process alone. The terminal tests further down cover the signal
        // that a typed Ctrl-C makes.
        ASSERT_EQ(::kill(static_cast<pid_t>(process.processId()), c.signal), 0);
        Finished run = Collect(process);
        // Puts back the lines that WaitForLines took, so that the count of lines below covers the
        // whole run.
        run.out.prepend(out);

        EXPECT_FALSE(run.crashed);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.Err().toStdString();
        // The 5 seconds are well below the pause of 30, so a program that slept to the end of it
        // would fail. For a request the bound includes the 1500 ms of the slow reply.
        EXPECT_LT(stopping.elapsed(), c.duringRequest ? 10000 : 5000);
        const QStringList lines = ResultLines(result);
        ASSERT_EQ(lines.size(), c.k);
        for (int i = 0; i < c.k; ++i)
            EXPECT_TRUE(lines[i].startsWith(QStringLiteral("10.0.0.%1 - ").arg(i + 1)));
        EXPECT_EQ(Lookups(), static_cast<std::size_t>(c.k)) << "a request after the interrupt";
        EXPECT_EQ(run.out.count('\n'), c.k);
        EXPECT_TRUE(run.Err().contains(
            QStringLiteral("已中断：第 %1 个数据（共 10 个）的结果已写入").arg(c.k)))
            << run.Err().toStdString();
        // The printed command names the files after "--", which ends the options, so a file name
        // beginning with a dash would still be taken as a file.
        EXPECT_TRUE(run.Err().contains(QStringLiteral("--continue -- ") + import + u' ' + result))
            << run.Err().toStdString();
    }
}

// Stopped in the pause after the last value, however: the batch is finished. The next start
// is refused without --restart, with --continue as with neither option, and nothing is paid.
TEST_F(CliTest, AStopInTheLastPauseLeavesAFinishedBatchThatIsNotRunAgain) {
    // Three values, because the stop has to come after the last of them; the pause also follows
    // the last value.
    const QStringList values = TenAddresses().mid(0, 3);
    const QString import = ImportFile(values);
    const struct {
        const char* label;
        int signal;
        int exitCode;
    } cases[] = {
        {"SIGINT", SIGINT, 130},
        {"SIGTERM", SIGTERM, 143},
        {"SIGKILL", SIGKILL, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const QString result = File(QStringLiteral("结果_%1.txt").arg(QLatin1String(c.label)));
        const QStringList files{import, result};
        service_->ClearRequests();
        // A pause of 2 seconds gives time to see the third line, check the file and send the
        // signal before the batch ends by itself.
        QProcess process;
        Start(process,
              QStringList{QStringLiteral("--delay"), QStringLiteral("2000")} + DemoLogin() + files,
              kDemoPasswordLine);
        QByteArray out;
        ASSERT_TRUE(WaitForLines(process, 3, out));
        // Must hold before the signal is sent: after SIGKILL the program cannot write anything
        // more, so the three lines have to be in the file by then.
        ASSERT_EQ(ResultLines(result).size(), 3);
        ASSERT_EQ(::kill(static_cast<pid_t>(process.processId()), c.signal), 0);
        const Finished stopped = Collect(process);
        // A killed program says nothing, so only the two signals that it handles have a message
        // and a code to check. What follows is the same for all three.
        if (c.exitCode >= 0) {
            EXPECT_EQ(stopped.exitCode, c.exitCode) << stopped.Err().toStdString();
            EXPECT_TRUE(stopped.Err().contains(
                QStringLiteral("已中断：本批全部 3 个数据的结果都已写入结果文件，无需继续查询。")))
                << stopped.Err().toStdString();
            EXPECT_FALSE(stopped.Err().contains(QStringLiteral("--continue")))
                << stopped.Err().toStdString();
        } else {
            EXPECT_TRUE(stopped.crashed);
        }
        EXPECT_EQ(Lookups(), 3u);
        // The state that the next two starts must leave byte for byte.
        const QByteArray lines = ReadBytes(result);

        for (const QStringList& options :
             {QStringList{QStringLiteral("--continue")}, QStringList{}}) {
            SCOPED_TRACE(options.join(u' ').toStdString());
            service_->ClearRequests();
            // Run without --delay, unlike the first start: the pause is not part of what makes it
            // the same batch, and the refusal still has to come.
            const Finished next = Run(options + DemoLogin() + files, kDemoPasswordLine);
            EXPECT_EQ(next.exitCode, batch::kUsageOrInput) << next.Err().toStdString();
            EXPECT_TRUE(next.Err().contains(
                QStringLiteral("结果文件中已有本批全部 3 个数据的查询结果，没有再次查询。")))
                << next.Err().toStdString();
            EXPECT_EQ(Lookups(), 0u);
            EXPECT_EQ(ReadBytes(result), lines);
        }
    }
}

// A disk that fills up inside the third line: the file keeps its whole lines, and --continue
// goes on after them without gluing a line to cut bytes.
TEST_F(CliTest, AFullDiskLeavesNoCutLineAndTheContinueGoesOnAfterTheWholeLines) {
    // The first two values fit on the disk, the third is cut, and the last two show that the
    // continued run goes on to the end.
    const QStringList values = Mobiles(5);
    const QString import = ImportFile(values);
    const QString result = File(QStringLiteral("结果.txt"));
    // Lines of an earlier use which must survive both runs. They also make the file 2400 bytes
    // long, 100 lines of 22 bytes and CR LF. The limit set below counts for each file that the
    // child writes, so this gives its other, smaller files room.
    const QByteArray earlier =
        AnsiLines(QStringList(100, QStringLiteral("早先的结果，留在文件里")));
    WriteBytes(result, earlier);
    // Room for the two lines and part of the third ("13800138003-" and half of "中").
    const auto limit =
        static_cast<rlim_t>(earlier.size() + AnsiLines(MobLines(values.mid(0, 2))).size() + 13);
    // The same words for both runs, so that the second is recognised as the same batch and needs
    // nothing but --continue before them.
    const QStringList start = QStringList{QStringLiteral("--delay"), QStringLiteral("10")} +
                              DemoLogin() + QStringList{import, result};
    QProcess process;
    // Runs in the child between fork and exec, so the limit does not touch the test process. An
    // ignored signal stays ignored through exec: with SIGXFSZ ignored, a write beyond the limit
    // fails with an error that the program can report, where the default would kill it.
    process.setChildProcessModifier([limit] {
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit bytes{};
        ::getrlimit(RLIMIT_FSIZE, &bytes);
        // Lowers the soft limit only. The hard limit is kept as read, because it could not be
        // raised again without privileges and does not matter here.
        bytes.rlim_cur = limit;
        ::setrlimit(RLIMIT_FSIZE, &bytes);
    });
    Start(process, start, kDemoPasswordLine);
    const Finished full = Collect(process);
    EXPECT_EQ(full.exitCode, batch::kResultFileFailed) << full.Err().toStdString();
    EXPECT_TRUE(full.Err().contains(QStringLiteral("的结果只在标准输出中")))
        << full.Err().toStdString();
    // The 13 bytes of the third line that did fit have been taken away again: the file ends with
    // the CR LF of the second line.
    EXPECT_EQ(ReadBytes(result), earlier + AnsiLines(MobLines(values.mid(0, 2))));

    service_->ClearRequests();
    // A new process without the modifier, so it has no limit and plays the disk with room again.
    const Finished continued =
        Run(QStringList{QStringLiteral("--continue")} + start, kDemoPasswordLine);
    EXPECT_EQ(continued.exitCode, batch::kAllDone) << continued.Err().toStdString();
    // Values 3, 4 and 5. The third is looked up a second time, since its first answer did not get
    // into the file.
    EXPECT_EQ(Lookups(), 3u);
    EXPECT_EQ(ReadBytes(result), earlier + AnsiLines(MobLines(values)));
}

// A result file that no longer holds what the batch's last run wrote there (here cut bytes
// after its lines) is never started again at value 1 unasked: only --restart does it.
TEST_F(CliTest, AResultFileThatDoesNotMatchItsRecordIsStartedAgainOnlyWithRestart) {
    // Five values and two points make a batch that is unfinished but has a record of what it
    // wrote, which is the starting point for all three rows.
    const QStringList values = Mobiles(5);
    const QString import = ImportFile(values);
    const QString result = File(QStringLiteral("结果.txt"));
    const QStringList start = QStringList{QStringLiteral("--delay"), QStringLiteral("10")} +
                              DemoLogin() + QStringList{import, result};
    service_->SetPoints(local::kDemoMobile, 2);
    ASSERT_EQ(Run(start, kDemoPasswordLine).exitCode, batch::kStoppedByService);
    // Enough points for the restart to look up all five values, so a refusal in the rows below
    // cannot come from the account.
    service_->SetPoints(local::kDemoMobile, 100);
    // Adds 13 bytes: the 12 of "13800138004-" and the first half of a two-byte character. This is
    // what a write cut in the middle would leave, and it makes the file longer than the record
    // says.
    WriteBytes(result, ReadBytes(result) + EncodeAnsi(QStringLiteral("13800138004-中")).left(13));
    const QByteArray changed = ReadBytes(result);
    // The whole message, since it has to say both that nothing was sent and that starting again
    // costs points.
    const QString refusal =
        QStringLiteral("结果文件与本批上次查询时写入的结果不符，无法从中断处继续，没有查询。"
                       "如需从第 1 个数据开始查询（会再次使用查询点数），请加上 --restart。");
    const struct {
        const char* label;
        QStringList options;
        int exitCode;
        std::size_t lookups;
        // For --restart the question is still printed with the answer taken from the option, so a
        // log shows what was decided and by what.
        QString says;
    } cases[] = {
        {"--continue", {"--continue"}, batch::kUsageOrInput, 0, refusal},
        {"neither, no terminal", {}, batch::kUsageOrInput, 0, refusal},
        {"--restart", {"--restart"}, batch::kAllDone, 5, QStringLiteral("→ 是（--restart）")},
    };
    // The row with --restart has to be the last, because it changes the file that the two before
    // it must leave alone.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        service_->ClearRequests();
        const Finished run = Run(c.options + start, kDemoPasswordLine);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.Err().toStdString();
        EXPECT_TRUE(run.Err().contains(c.says)) << run.Err().toStdString();
        EXPECT_EQ(Lookups(), c.lookups);
        // Refused rows are to have no effect at all: neither a changed file nor a request, not
        // even a login.
        if (c.lookups == 0) {
            EXPECT_EQ(ReadBytes(result), changed);
            EXPECT_TRUE(service_->Requests().empty()) << "refused after the login";
        }
    }
}

// Ctrl-C or SIGTERM while --export writes: it stops with the interrupt's exit code and the
// older workbook stays. A killed export's scratch folder is removed by the next export.
TEST_F(CliTest, AnExportStopsOnAnInterruptAndKeepsTheOlderWorkbook) {
    // Makes the older workbook quickly. Its content does not matter, only that an interrupted
    // export leaves its bytes as they are.
    const QString small = File(QStringLiteral("少.txt"));
    WriteBytes(small, AnsiLines({QStringLiteral("110101-北京市东城区")}));
    // Big enough for the export to take a while after its scratch folder is made.
    const QString big = File(QStringLiteral("多.txt"));
    QByteArray lines;
    // The number is padded to 8 digits, so the lines begin with 13800000000, 13800000001 and so
    // on, all with 11 digits as the result lines of the kind have. With 300000 of them the export
    // lasts long enough to be met by a signal.
    for (int i = 0; i < 300000; ++i)
        lines += EncodeAnsi(
            QStringLiteral("138%1-中国移动-广东-广州\r\n").arg(i, 8, 10, QLatin1Char('0')));
    WriteBytes(big, lines);
    const QString workbook = File(QStringLiteral("结果.xlsx"));
    // A temporary folder of its own, so that the scratch folders seen are those of this test's
    // exports and not of others on the machine.
    const QString temp = File(QStringLiteral("临时"));
    ASSERT_TRUE(QDir().mkpath(temp));
    // Reads the folder anew at each call. The name pattern is the sign that an export is working
    // or was killed.
    const auto scratchFolders = [&] {
        return QDir(temp).entryList({QStringLiteral("varnel-export-*")},
                                    QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    };
    // Returns once the export has made its scratch folder, which is the moment for the signal. It
    // also stops waiting when the program ends early or after 60 seconds, and the check at its end
    // then fails. No service address is given, as an export needs none.
    const auto exportBig = [&](QProcess& process) {
        QProcessEnvironment environment = ChildEnvironment();
        environment.insert(QStringLiteral("TMPDIR"), temp);
        process.setProcessEnvironment(environment);
        process.start(Program(), {QStringLiteral("--export"), big, workbook});
        ASSERT_TRUE(process.waitForStarted(10000));
        QElapsedTimer waited;
        waited.start();
        while (scratchFolders().isEmpty() && waited.elapsed() < 60000 &&
               process.state() == QProcess::Running)
            QThread::msleep(2);
        ASSERT_FALSE(scratchFolders().isEmpty()) << "no export under way";
    };
    const struct {
        const char* label;
        int signal;
        // Negative for SIGKILL, which has to stay last: the folder it leaves would make exportBig
        // in a following row return before that row's export had begun. The small export at the
        // start of a row does not clear it, since it runs without this TMPDIR.
        int exitCode;
    } cases[] = {{"SIGINT", SIGINT, 130}, {"SIGTERM", SIGTERM, 143}, {"SIGKILL", SIGKILL, -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Written again for each row, so the comparison does not rest on what the row before left.
        ASSERT_EQ(Run({QStringLiteral("--export"), small, workbook}).exitCode, batch::kAllDone);
        const QByteArray older = ReadBytes(workbook);
        QProcess process;
        exportBig(process);
        ASSERT_EQ(::kill(static_cast<pid_t>(process.processId()), c.signal), 0);
        const Finished stopped = Collect(process);
        // The same bytes also after SIGKILL, where the program has no chance to put anything back.
        // So the new workbook must be made elsewhere and take the old one's place only when it is
        // complete.
        EXPECT_EQ(ReadBytes(workbook), older);
        if (c.exitCode < 0) {
            EXPECT_TRUE(stopped.crashed);
            EXPECT_EQ(scratchFolders().size(), 1); // left behind
        } else {
            EXPECT_EQ(stopped.exitCode, c.exitCode) << stopped.Err().toStdString();
            EXPECT_TRUE(stopped.Err().contains(
                QStringLiteral("已中断，没有导出 Excel 表格，原有的文件保持不变。")))
                << stopped.Err().toStdString();
            EXPECT_TRUE(scratchFolders().isEmpty());
        }
    }
    // The next export takes the killed one's folder away, and leaves none of its own.
    QProcess process;
    // Needs the same TMPDIR as the killed export, since leftovers are looked for in the temporary
    // folder. The function is called on the spot to change a copy of the environment.
    process.setProcessEnvironment([&] {
        QProcessEnvironment environment = ChildEnvironment();
        environment.insert(QStringLiteral("TMPDIR"), temp);
        return environment;
    }());
    process.start(Program(), {QStringLiteral("--export"), small, workbook});
    ASSERT_TRUE(process.waitForStarted(10000));
    EXPECT_EQ(Collect(process).exitCode, batch::kAllDone);
    EXPECT_TRUE(scratchFolders().isEmpty()) << scratchFolders().join(u' ').toStdString();
}

// The first interrupt waits for the reply of the request that is out, and the second gives that
// up. The cost shows in the numbers: three lookups were sent but two lines were written, so a
// continued run would look up the third value again.
TEST_F(CliTest, ASecondInterruptAbandonsTheRequestAtOnceAndKeepsTheLinesBeforeIt) {
    const QString import = ImportFile(TenAddresses());
    const QString result = File(QStringLiteral("结果.txt"));
    // 20 seconds are far beyond the 5 allowed below, so a program that waits for the reply cannot
    // pass.
    service_->SetSlowDelay(std::chrono::milliseconds(20000));
    service_->SetFault(Fault::Slow, "/pcbatch/query_", 2, 1);
    QProcess process;
    Start(process,
          QStringList{QStringLiteral("--delay"), QStringLiteral("10")} + DemoLogin() +
              QStringList{import, result},
          kDemoPasswordLine);
    ASSERT_TRUE(WaitForLookups(*service_, 3));
    QElapsedTimer stopping;
    stopping.start();
    const auto pid = static_cast<pid_t>(process.processId());
    ASSERT_EQ(::kill(pid, SIGINT), 0);
    // Two signals of the same kind that are pending together are delivered as one. The 200 ms let
    // the program take the first before the second is sent, and they are short enough to find the
    // request still open.
    QThread::msleep(200);
    EXPECT_EQ(process.state(), QProcess::Running) << "the first interrupt waits for the reply";
    ASSERT_EQ(::kill(pid, SIGINT), 0);
    const Finished run = Collect(process);
    EXPECT_LT(stopping.elapsed(), 5000);
    EXPECT_EQ(run.exitCode, 130);
    EXPECT_TRUE(run.Err().contains(QStringLiteral("再次收到中断"))) << run.Err().toStdString();
    EXPECT_TRUE(run.Err().contains(QStringLiteral("--continue"))) << run.Err().toStdString();
    EXPECT_EQ(ResultLines(result).size(), 2);
    EXPECT_EQ(Lookups(), 3u);
    // The reply would stay slowed for whoever uses the shared service next.
    service_->ClearFault();
}

// Interrupted during the k-th value's request (counted over the whole list), then continued
// with the command it printed, interrupted again, and continued to the end: each run sends only
// the values after the last line, and each message names a value by its place in the list.
TEST_F(CliTest, AContinuedRunSendsOnlyTheValuesAfterTheLastLineAndNamesThemByTheirPlace) {
    const QStringList values = TenAddresses();
    const QString import = ImportFile(values);
    const QString result = File(QStringLiteral("结果.txt"));
    // Starts the program, interrupts it while the `slowLookup`-th request of this run is out
    // (none: lets it finish) and gives what it printed.
    const auto run = [&](const QStringList& words, std::optional<int> slowLookup) {
        service_->ClearFault();
        service_->ClearRequests();
        if (slowLookup) {
            service_->SetSlowDelay(std::chrono::milliseconds(1000));
            // Counts the requests of this run and not the places in the list. The 2nd request of a
            // run that continues after 4 lines is the 6th value.
            service_->SetFault(Fault::Slow, "/pcbatch/query_", *slowLookup - 1, 1);
        }
        QProcess process;
        process.setProcessEnvironment(ChildEnvironment());
        process.setWorkingDirectory(root_.path());
        process.start(Program(), words);
        EXPECT_TRUE(process.waitForStarted(10000));
        // Also for the continued runs: a password is not part of the printed command, so it must
        // ask for one on standard input again.
        process.write(kDemoPasswordLine);
        process.waitForBytesWritten(10000);
        process.closeWriteChannel();
        if (slowLookup) {
            // EXPECT and not ASSERT, because an ASSERT returns without a value and this function
            // has to return a Finished.
            EXPECT_TRUE(WaitForLookups(*service_, *slowLookup));
            EXPECT_EQ(::kill(static_cast<pid_t>(process.processId()), SIGINT), 0);
        }
        return Collect(process);
    };
    // The command a run printed, as printed, without the program.
    const auto continueWords = [&](const Finished& interrupted) {
        const QString err = interrupted.Err();
        const qsizetype at = err.indexOf(QStringLiteral("继续查询："));
        EXPECT_GE(at, 0) << err.toStdString();
        QStringList words = QProcess::splitCommand(err.mid(at + 5).section(u'\n', 0, 0));
        EXPECT_FALSE(words.isEmpty());
        EXPECT_EQ(words.value(0), Program());
        return words.mid(1);
    };
    const auto sent = [&](int from, int to) {
        std::vector<std::string> bodies;
        for (int i = from; i < to; ++i)
            bodies.push_back(PathOf(LookupKind::ip) + " ip=" + values[i].toStdString());
        return bodies;
    };
    const auto says = [](const Finished& run, const QString& text) {
        EXPECT_TRUE(run.Err().contains(text)) << run.Err().toStdString();
    };

    // Interrupted during the 4th request, whose line is still written, so the next run has to
    // begin with the 5th value.
    const Finished first =
        run(WithService(QStringList{QStringLiteral("--delay"), QStringLiteral("10")} + DemoLogin() +
                        QStringList{import, result}),
            4);
    ASSERT_EQ(first.exitCode, 130) << first.Err().toStdString();
    ASSERT_EQ(ResultLines(result).size(), 4) << first.Err().toStdString();
    EXPECT_EQ(LookupBodies(), sent(0, 4));
    says(first, QStringLiteral("已中断：第 4 个数据（共 10 个）的结果已写入结果文件"));

    // Asked whether to go on, with no terminal to answer: told how to choose, nothing sent.
    const Finished unanswered =
        run(WithService(QStringList{QStringLiteral("--delay"), QStringLiteral("10")} + DemoLogin() +
                        QStringList{import, result}),
            std::nullopt);
    EXPECT_EQ(unanswered.exitCode, batch::kUsageOrInput);
    says(unanswered,
         QStringLiteral("没有终端可以回答上面的问题。请加上 --continue 从中断处继续查询，"
                        "或加上 --restart 从第 1 个数据重新开始查询。"));
    // The question comes before any lookup, and with nobody to answer it the program neither
    // continues nor starts again by itself.
    EXPECT_TRUE(LookupBodies().empty());
    ASSERT_EQ(ResultLines(result).size(), 4);

    // Continued from the 5th value, interrupted during the 6th.
    const Finished second = run(continueWords(first), 2);
    ASSERT_EQ(second.exitCode, 130) << second.Err().toStdString();
    EXPECT_EQ(LookupBodies(), sent(4, 6));
    ASSERT_EQ(ResultLines(result).size(), 6);
    says(second, QStringLiteral("已中断：第 6 个数据（共 10 个）的结果已写入结果文件"));
    says(second, QStringLiteral("进度 6/10（60%）"));

    // The command comes from the second run and not the first, so a continued run must itself
    // print one that works.
    const Finished third = run(continueWords(second), std::nullopt);
    EXPECT_EQ(third.exitCode, batch::kAllDone) << third.Err().toStdString();
    EXPECT_EQ(LookupBodies(), sent(6, 10));
    says(third, QStringLiteral("进度 10/10（100%）"));
    const QStringList lines = ResultLines(result);
    ASSERT_EQ(lines.size(), values.size());
    // After three runs the file reads like that of a single one: each value has one line, in the
    // order of the list.
    for (int i = 0; i < values.size(); ++i)
        EXPECT_TRUE(lines[i].startsWith(values[i] + QStringLiteral(" - ")));
}

// ---- Repeated values and a finished batch ---------------------------------------------------

const QString kRepeatsQuestion =
    QStringLiteral("本批数据中有 1 个数据与前面的数据重复。是否每个数据只查询一次？"
                   "选“是”则重复的数据直接使用前面同一数据的查询结果，不再查询；"
                   "选“否”则每个数据都查询。");
// Three values of which the third repeats the first: 1 repeat in the question, 2 lookups when
// repeats are used again, and 3 when they are not.
const QStringList kRepeatedAddresses{"8.8.8.8", "223.5.5.5", "8.8.8.8"};
// The expected lines are the same for both answers, as a repeat gets its own line at its own
// place.
const QStringList kRepeatedAddressLines{QStringLiteral("8.8.8.8 - 美国 Google公共DNS"),
                                        QStringLiteral("223.5.5.5 - 浙江省杭州市 阿里云"),
                                        QStringLiteral("8.8.8.8 - 美国 Google公共DNS")};

TEST_F(CliTest, RepeatsAreLookedUpOnceOnlyWhenTold) {
    // The options have to be in the help at the start of a line, since the messages below send the
    // user to them.
    const Finished help = Run({QStringLiteral("--help")});
    EXPECT_EQ(help.exitCode, batch::kAllDone);
    for (const char* option : {"\n  --once ", "\n  --each "})
        EXPECT_TRUE(help.out.contains(option)) << option;

    const QString import = ImportFile(kRepeatedAddresses);
    const struct {
        const char* label;
        QStringList options;
        int exitCode;
        std::size_t lookups;
        QString says;
    } cases[] = {
        {"--once",
         {"--once"},
         batch::kAllDone,
         2,
         kRepeatsQuestion + QStringLiteral("\n→ 是（--once）")},
        {"--each",
         {"--each"},
         batch::kAllDone,
         3,
         kRepeatsQuestion + QStringLiteral("\n→ 否（--each）")},
        // A scheduled job: no terminal to ask on, every value as before.
        {"neither, no terminal",
         {},
         batch::kAllDone,
         3,
         kRepeatsQuestion + QStringLiteral("\n→ 否（没有终端可以回答")},
        {"both",
         {"--once", "--each"},
         batch::kUsageOrInput,
         0,
         QStringLiteral("--once 和 --each 只能选一个。")},
    };
    int run = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // A new file for each row. The list stays the same, so a second run into one file would be
        // refused as a finished batch before it came to the repeats.
        const QString result = File(QStringLiteral("结果%1.txt").arg(++run));
        service_->ClearRequests();
        const Finished finished = Run(QStringList{QStringLiteral("--delay"), QStringLiteral("10")} +
                                          c.options + DemoLogin() + QStringList{import, result},
                                      kDemoPasswordLine);
        EXPECT_EQ(finished.exitCode, c.exitCode) << finished.Err().toStdString();
        EXPECT_TRUE(finished.Err().contains(c.says)) << finished.Err().toStdString();
        EXPECT_EQ(Lookups(), c.lookups);
        // The row with both options is refused and has no result to look at.
        if (c.exitCode != batch::kAllDone)
            continue;
        // The same bytes either way: a repeat's line is its first occurrence's.
        EXPECT_EQ(ReadBytes(result), AnsiLines(kRepeatedAddressLines));
        // Standard output gets the line of a repeat too, so a script that reads it sees as many
        // lines as values.
        EXPECT_EQ(QString::fromUtf8(finished.out), kRepeatedAddressLines.join(u'\n') + u'\n');
        // For three lookups the text ends in a line break directly after the last word, so a
        // sentence about repeats that were used again may not follow there.
        const QString end =
            c.lookups == 2 ? QStringLiteral("本次批量查询结束。1 个重复的数据使用了前面的查询结果，"
                                            "没有再次查询。")
                           : QStringLiteral("本次批量查询结束\n");
        EXPECT_TRUE(finished.Err().contains(end)) << finished.Err().toStdString();
    }
}

TEST_F(CliTest, AFinishedBatchIsRunAgainOnlyWithRestart) {
    const QString import = ImportFile(TenAddresses().mid(0, 3));
    const QString result = File(QStringLiteral("结果.txt"));
    const QStringList start = QStringList{QStringLiteral("--delay"), QStringLiteral("10")} +
                              DemoLogin() + QStringList{import, result};
    // Has to finish completely; a batch that stopped early would lead to the question about
    // continuing instead.
    ASSERT_EQ(Run(start, kDemoPasswordLine).exitCode, batch::kAllDone);
    const QByteArray finished = ReadBytes(result);

    const struct {
        const char* label;
        QStringList options;
        int exitCode;
        std::size_t lookups;
        QString says;
    } cases[] = {
        {"neither",
         {},
         batch::kUsageOrInput,
         0,
         QStringLiteral("结果文件中已有本批全部 3 个数据的查询结果，没有再次查询。"
                        "如需重新查询（会再次使用查询点数），请加上 --restart。")},
        {"--continue", {"--continue"}, batch::kUsageOrInput, 0, QStringLiteral("请加上 --restart")},
        {"--restart",
         {"--restart"},
         batch::kAllDone,
         3,
         QStringLiteral("结果文件中已有本批全部 3 个数据的查询结果。是否重新查询？"
                        "重新查询会再次使用查询点数。\n→ 是（--restart）")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        service_->ClearRequests();
        const Finished run = Run(c.options + start, kDemoPasswordLine);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.Err().toStdString();
        EXPECT_TRUE(run.Err().contains(c.says)) << run.Err().toStdString();
        EXPECT_EQ(Lookups(), c.lookups);
        // A restart adds its lines after the old ones and does not replace them: the same three
        // answers again make the file exactly twice its content. That is also why --restart is the
        // last row, as the others compare with a single copy.
        EXPECT_EQ(ReadBytes(result), c.lookups == 0 ? finished : finished + finished);
        // Refused before the password is read and the login made.
        if (c.lookups == 0)
            EXPECT_TRUE(service_->Requests().empty());
    }
}

// ---- On a terminal ------------------------------------------------------------------------

// The program with a pseudo terminal as standard input and standard error (standard output
// stays a pipe, as with `| tee`), read from the terminal's other side.
class OnTerminal {
public:
    // The size is fixed at 100 columns and 30 rows, so what is drawn does not depend on where the
    // tests run. The master side does not block, which lets WaitFor keep to its time limit while
    // nothing is shown.
    OnTerminal() {
        winsize size{};
        size.ws_col = 100;
        size.ws_row = 30;
        // On failure both ends are set to -1, which Ok reports and the destructor skips.
        if (::openpty(&master_, &slave_, nullptr, nullptr, &size) != 0)
            master_ = slave_ = -1;
        else
            ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
    }
    // Tests declare the terminal before the QProcess, so the process is destroyed first and the
    // terminal is not taken from under a running child.
    ~OnTerminal() {
        for (const int fd : {master_, slave_})
            if (fd >= 0)
                ::close(fd);
    }
    bool Ok() const { return master_ >= 0; }
    // Must be called before the process is started. The new session has no terminal yet, which
    // TIOCSCTTY requires; with this one as its controlling terminal, a typed Ctrl-C becomes SIGINT
    // for the program. The two descriptors replace those that QProcess prepared, and standard
    // output stays its pipe.
    void Attach(QProcess& process) const {
        // A copy of the number, so that the function kept in the QProcess does not refer to this
        // object.
        const int slave = slave_;
        process.setChildProcessModifier([slave] {
            ::setsid();
            ::ioctl(slave, TIOCSCTTY, 0);
            ::dup2(slave, STDIN_FILENO);
            ::dup2(slave, STDERR_FILENO);
        });
    }
    // Writes as a keyboard would, so the bytes go through the terminal's own handling: "\n" ends a
    // line, "\x03" becomes an interrupt, and "\x04" on an empty line becomes the end of input.
    void Type(const QByteArray& keys) const {
        [[maybe_unused]] const auto written = ::write(master_, keys.constData(), keys.size());
    }
    // Everything the terminal shows until `wanted` appears (or 30 s pass).
    bool WaitFor(const QByteArray& wanted) {
        QElapsedTimer waited;
        waited.start();
        // Looks at everything shown so far and not only at what is new. A text that arrives in two
        // pieces is found, and one that was shown before the call is found at once.
        while (!shown_.contains(wanted) && waited.elapsed() < 30000) {
            char buffer[4096];
            // Gives -1 while there is nothing to read. The test keeps its own descriptor of the
            // program's side open, so what the program wrote before it ended can still be read
            // after Collect.
            const ssize_t got = ::read(master_, buffer, sizeof buffer);
            if (got > 0)
                shown_.append(buffer, got);
            else
                QThread::msleep(5);
        }
        return shown_.contains(wanted);
    }
    const QByteArray& Shown() const { return shown_; }

private:
    int master_ = -1;
    // Kept open here for the terminal's whole life, also while the child has its own copies.
    int slave_ = -1;
    // Grows over the terminal's life, which lets a test check at the end that something, such as
    // the password, was not shown at any time.
    QByteArray shown_;
};

TEST_F(CliTest, OnATerminalThePasswordIsNotEchoedAndProgressIsOneLineThatCtrlCEnds) {
    OnTerminal terminal;
    ASSERT_TRUE(terminal.Ok());
    const QString import = ImportFile(TenAddresses());
    const QString result = File(QStringLiteral("结果.txt"));
    QProcess process;
    process.setProcessEnvironment(ChildEnvironment());
    terminal.Attach(process);
    // Without --password-stdin the program has to ask on the terminal, which is the case meant
    // here.
    process.start(Program(),
                  WithService({QStringLiteral("--delay"), QStringLiteral("300"),
                               QStringLiteral("--mobile"), kDemoMobile, import, result}));
    ASSERT_TRUE(process.waitForStarted(10000));

    ASSERT_TRUE(terminal.WaitFor(QStringLiteral("请输入手机号 13800138000 的登录密码：").toUtf8()))
        << terminal.Shown().toStdString();
    // Typed only after the prompt is there. Earlier keys could still be echoed by the terminal
    // itself, before the program has switched the echo off.
    terminal.Type(kDemoPasswordLine);
    QByteArray out;
    // The lines come through the pipe and the progress through the terminal, and the two are not
    // in step. So both are waited for before the key is typed.
    ASSERT_TRUE(WaitForLines(process, 3, out));
    ASSERT_TRUE(terminal.WaitFor("3/10  30%"));
    terminal.Type("\x03"); // Ctrl-C as typed: the terminal sends SIGINT
    const Finished run = Collect(process);
    // Collects what the terminal still holds after the program's end. The outcome is not checked
    // here, since the checks below look at the text itself.
    terminal.WaitFor("--continue");

    EXPECT_EQ(run.exitCode, 130);
    const QByteArray shown = terminal.Shown();
    EXPECT_FALSE(shown.contains(local::kDemoPassword)) << "the password was echoed";
    // Redrawn in place with a carriage return, the last line in it.
    EXPECT_TRUE(shown.contains("\r2/10  20%")) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("10.0.0.3 - 局域网").toUtf8()));
    EXPECT_TRUE(shown.contains(QStringLiteral("已中断：第 ").toUtf8())) << shown.toStdString();
    const QStringList lines = ResultLines(result);
    // The 4th lookup may already be out when the Ctrl-C arrives, and its line is then written too.
    // The exact number is left open, but the pipe and the file must agree on it.
    EXPECT_GE(lines.size(), 3);
    EXPECT_EQ(out + run.out, DecodeAnsi(ReadBytes(result)).replace(u'\r', QString()).toUtf8());
}

// The wait in the progress line, counting down; an interrupt in it ends the run at once.
TEST_F(CliTest, OnATerminalARetryWaitIsInTheProgressLineAndCtrlCEndsIt) {
    OnTerminal terminal;
    ASSERT_TRUE(terminal.Ok());
    // A retry second of 200 ms makes the announced 5 seconds last one real second: long enough to
    // see the count go to 4, and to type Ctrl-C before it is over.
    retrySecondMs_ = 200;
    const QString import = ImportFile(TenAddresses());
    const QString result = File(QStringLiteral("结果.txt"));
    std::atomic<bool> done{false};
    // Cuts the network after the first lookup and does not bring it back, so the second value
    // stays in its wait until the interrupt.
    std::thread network([&] {
        while (!done && service_->LookupRequests().empty())
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        service_->RefuseConnections();
    });
    QProcess process;
    process.setProcessEnvironment(ChildEnvironment());
    terminal.Attach(process);
    process.start(Program(),
                  WithService({QStringLiteral("--delay"), QStringLiteral("300"),
                               QStringLiteral("--mobile"), kDemoMobile, import, result}));
    ASSERT_TRUE(process.waitForStarted(10000));
    ASSERT_TRUE(terminal.WaitFor(QStringLiteral("登录密码：").toUtf8()));
    terminal.Type(kDemoPasswordLine);
    const QByteArray second = QStringLiteral("网络连接失败，4 秒后重试（第 1 次）").toUtf8();
    // Kept and asserted only after the join below: leaving a scope with a thread that has not been
    // joined ends the whole test program.
    const bool waited = terminal.WaitFor(second);
    // Typed while the first wait still runs, so the exit code of 130 shows that the interrupt is
    // noticed there and not just between values.
    terminal.Type("\x03");
    const Finished run = Collect(process);
    done = true;
    network.join();
    // The next test needs the shared service listening again.
    ASSERT_TRUE(service_->AcceptConnections());

    ASSERT_TRUE(waited) << terminal.Shown().toStdString();
    const QByteArray shown = terminal.Shown();
    EXPECT_TRUE(shown.contains(QStringLiteral("网络连接失败，5 秒后重试（第 1 次）").toUtf8()));
    // Redrawn in place: after the progress, on the line that a carriage return began.
    const qsizetype at = shown.indexOf(second);
    // Goes back from the countdown to the nearest carriage return, which is where the terminal
    // last went to the start of the line. From there on the text must begin with "1/10  10%", so
    // the wait is drawn after the progress and not on a line of its own.
    const qsizetype lineStart = shown.lastIndexOf('\r', at);
    ASSERT_GE(lineStart, 0);
    EXPECT_TRUE(shown.mid(lineStart, at - lineStart).startsWith("\r1/10  10%"))
        << shown.mid(lineStart, at - lineStart).toStdString();
    EXPECT_EQ(run.exitCode, 130);
    EXPECT_TRUE(terminal.WaitFor(QStringLiteral("已中断：第 1 个数据").toUtf8()))
        << terminal.Shown().toStdString();
    EXPECT_EQ(Lookups(), 1u);
    EXPECT_EQ(ResultLines(result).size(), 1);
}

// The same question as with --once and --each, now answered by typing. Ending the input and
// pressing Enter alone are both no answer: the run stops before a lookup with a usage error, and
// the message names the two options.
TEST_F(CliTest, OnATerminalTheRepeatsQuestionIsAskedInWords) {
    const QString import = ImportFile(kRepeatedAddresses);
    const struct {
        const char* label;
        // The line break is part of the answer, except for "\x04", which ends the input without
        // one.
        QByteArray typed;
        int exitCode;
        std::size_t lookups;
        QString says;
    } cases[] = {
        {"yes", "是\n", batch::kAllDone, 2, QStringLiteral("1 个重复的数据使用了前面的查询结果")},
        {"no", "n\n", batch::kAllDone, 3, QStringLiteral("本次批量查询结束")},
        {"no answer", "\x04", batch::kUsageOrInput, 0,
         QStringLiteral("请加上 --once 每个数据只查询一次，或加上 --each 每个数据都查询。")},
        // Enter alone, by habit: nothing is decided for the user.
        {"an empty answer", "\n", batch::kUsageOrInput, 0,
         QStringLiteral("上面的问题没有得到回答。请加上 --once 每个数据只查询一次，"
                        "或加上 --each 每个数据都查询。")},
    };
    int run = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // A new terminal for each row, so that text shown in an earlier row cannot satisfy the
        // waits of this one.
        OnTerminal terminal;
        ASSERT_TRUE(terminal.Ok());
        const QString result = File(QStringLiteral("结果%1.txt").arg(++run));
        service_->ClearRequests();
        QProcess process;
        process.setProcessEnvironment(ChildEnvironment());
        terminal.Attach(process);
        process.start(Program(),
                      WithService({QStringLiteral("--delay"), QStringLiteral("10"),
                                   QStringLiteral("--mobile"), kDemoMobile, import, result}));
        ASSERT_TRUE(process.waitForStarted(10000));
        ASSERT_TRUE(terminal.WaitFor(QStringLiteral("的登录密码：").toUtf8()));
        terminal.Type(kDemoPasswordLine);
        // The question comes after the password, so the answer must not be typed before it is
        // shown; it could otherwise be read as part of the login.
        ASSERT_TRUE(terminal.WaitFor(QStringLiteral("请回答 是/否（y/n）：").toUtf8()))
            << terminal.Shown().toStdString();
        terminal.Type(c.typed);
        const Finished finished = Collect(process);
        terminal.WaitFor(c.says.toUtf8());

        EXPECT_EQ(finished.exitCode, c.exitCode);
        EXPECT_TRUE(terminal.Shown().contains(kRepeatsQuestion.toUtf8()));
        EXPECT_TRUE(terminal.Shown().contains(c.says.toUtf8())) << terminal.Shown().toStdString();
        EXPECT_EQ(Lookups(), c.lookups);
    }
}

#else

// varnel-batch.exe in a console of its own (no window), as when started from a command prompt,
// and what a user does there, done by the console helper: keys typed, Ctrl-C, Ctrl-Break, the
// window closed. What the console shows is read back from its screen.
class InConsole {
public:
    // Leaves pid_ at 0 when the program did not start, which Started reports. The modifier has to
    // be set before the start, since that is when it is applied.
    void Start(QProcess& process, const QProcessEnvironment& environment, const QString& program,
               const QStringList& arguments) {
        process.setProcessEnvironment(environment);
        process.setCreateProcessArgumentsModifier([](QProcess::CreateProcessArguments* args) {
            args->flags |= CREATE_NO_WINDOW; // a new console, not shown
            // QProcess has prepared pipes for the three standard handles. With the flag off and
            // the handles empty the child uses those of its new console instead, so Collect gives
            // the exit code but no output, and tests read the screen or the result file.
            args->startupInfo->dwFlags &= ~STARTF_USESTDHANDLES;
            args->startupInfo->hStdInput = nullptr;
            args->startupInfo->hStdOutput = nullptr;
            args->startupInfo->hStdError = nullptr;
        });
        process.start(program, arguments);
        pid_ = process.waitForStarted(10000) ? process.processId() : 0;
    }
    bool Started() const { return pid_ != 0; }
    // Runs the helper against the console; its standard output.
    QByteArray Helper(const QStringList& arguments, int* exitCode = nullptr) const {
        // The helper gets the action first, then the id of the process whose console is meant,
        // then the rest: Type("abc") runs it with "type", the id and "abc".
        QProcess helper;
        helper.start(QStringLiteral(VARNEL_CONSOLE_HELPER),
                     QStringList{arguments.value(0), QString::number(pid_)} + arguments.mid(1));
        helper.waitForFinished(30000);
        if (exitCode)
            *exitCode = helper.exitCode();
        return helper.readAllStandardOutput();
    }
    // For actions that either work or do not. The code starts at -1 so that a value the helper did
    // not set cannot pass for success. What the helper says is copied to the test's output, to
    // explain a failure.
    bool Do(const QString& action) const {
        int code = -1;
        const QByteArray said = Helper({action}, &code);
        if (!said.isEmpty())
            std::cout << "console helper: " << said.toStdString();
        return code == 0;
    }
    void Type(const QString& keys) const { Helper({QStringLiteral("type"), keys}); }
    // A picture of the console at this moment. It works only while the program runs, as the
    // console goes away with it.
    QString Screen() const { return QString::fromUtf8(Helper({QStringLiteral("screen")})); }
    bool WaitForScreen(const QString& wanted) const {
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 30000) {
            if (Screen().contains(wanted))
                return true;
            // Each look at the screen starts a helper process, so the pause between two of them is
            // longer than in the other waits.
            QThread::msleep(100);
        }
        return false;
    }

private:
    qint64 pid_ = 0;
};

// Takes the place of WaitForLines where standard output belongs to the console. It counts CR LF
// pairs, so a line that is only partly written does not count.
bool WaitForResultLines(const QString& path, int lines) {
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 30000) {
        if (ReadBytes(path).count("\r\n") >= lines)
            return true;
        QThread::msleep(20);
    }
    return false;
}

// The 30-second pause makes sure that the Ctrl-C falls after the first line and before the second
// lookup, so exactly one line and one lookup are expected.
TEST_F(CliTest, InAConsoleThePasswordIsNotEchoedAndCtrlCStopsAfterTheLine) {
    const QString import = ImportFile(TenAddresses());
    const QString result = File(QStringLiteral("结果.txt"));
    QProcess process;
    InConsole console;
    console.Start(process, ChildEnvironment(), Program(),
                  WithService({QStringLiteral("--delay"), QStringLiteral("30000"),
                               QStringLiteral("--mobile"), kDemoMobile, import, result}));
    ASSERT_TRUE(console.Started());
    ASSERT_TRUE(console.WaitForScreen(QStringLiteral("请输入手机号 13800138000 的登录密码：")))
        << console.Screen().toStdString();
    // The helper is given a backslash and an r, not a carriage return, and makes the Enter key of
    // them.
    console.Type(QString::fromLatin1(local::kDemoPassword) + QStringLiteral("\\r"));
    // The file is looked at first, then the screen: the line must be written before the interrupt,
    // and the progress must be drawn before the picture is taken.
    ASSERT_TRUE(WaitForResultLines(result, 1)) << console.Screen().toStdString();
    ASSERT_TRUE(console.WaitForScreen(QStringLiteral("1/10  10%")))
        << console.Screen().toStdString();
    const QString shown = console.Screen(); // gone with the process
    ASSERT_TRUE(console.Do(QStringLiteral("ctrl-c")));
    const Finished run = Collect(process);

    EXPECT_EQ(run.exitCode, 130);
    EXPECT_FALSE(shown.contains(QString::fromLatin1(local::kDemoPassword))) << "echoed";
    EXPECT_TRUE(shown.contains(QStringLiteral("10.0.0.1 - "))) << shown.toStdString();
    EXPECT_EQ(ResultLines(result).size(), 1);
    EXPECT_EQ(Lookups(), 1u);
}

TEST_F(CliTest, InAConsoleCtrlCCtrlBreakAndClosingStopAfterTheLineUnderWay) {
    const QString import = ImportFile(TenAddresses());
    // The three places where a stop can meet the program. They decide below how long the pause is,
    // whether a password is typed and what is waited for.
    enum class When { AtThePrompt, InThePause, InARequest };
    const struct {
        const char* label;
        const char* action;
        When when;
        // The lines expected afterwards. For a stop in a request it is also the number of the
        // request that is held back.
        int lines;
        QList<int> exitCodes; // closing: the program's own, or the system's end after the wait
    } cases[] = {
        {"Ctrl-C at the password prompt", "ctrl-c", When::AtThePrompt, 0, {130}},
        {"Ctrl-Break in the pause", "ctrl-break", When::InThePause, 1, {130}},
        {"Ctrl-C in a request", "ctrl-c", When::InARequest, 3, {130}},
        // The system ends the process once the handler returns: the line under way is written
        // before that.
        {"the console closed in a request",
         "close",
         When::InARequest,
         3,
         {143, static_cast<int>(STATUS_CONTROL_C_EXIT)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const QString result = File(QStringLiteral("结果%1.txt").arg(&c - cases));
        service_->ClearFault();
        service_->ClearRequests();
        if (c.when == When::InARequest) {
            // The third reply takes 1500 ms, so the action, which needs a helper process of its
            // own, still finds the request open.
            service_->SetSlowDelay(std::chrono::milliseconds(1500));
            service_->SetFault(Fault::Slow, "/pcbatch/query_", c.lines - 1, 1);
        }
        QStringList arguments{QStringLiteral("--delay"),
                              c.when == When::InThePause ? QStringLiteral("30000")
                                                         : QStringLiteral("10"),
                              QStringLiteral("--mobile"),
                              kDemoMobile,
                              import,
                              result};
        QProcess process;
        InConsole console;
        console.Start(process, ChildEnvironment(), Program(), WithService(arguments));
        ASSERT_TRUE(console.Started());
        ASSERT_TRUE(console.WaitForScreen(QStringLiteral("的登录密码：")));
        // At the prompt nothing is typed, so the stop comes before the login and there are neither
        // lines nor lookups.
        if (c.when != When::AtThePrompt)
            console.Type(QString::fromLatin1(local::kDemoPassword) + QStringLiteral("\\r"));
        if (c.when == When::InThePause)
            ASSERT_TRUE(WaitForResultLines(result, c.lines));
        if (c.when == When::InARequest)
            ASSERT_TRUE(WaitForLookups(*service_, c.lines));
        // Started before the helper runs, so its time is included in the 10 seconds allowed. They
        // are far below the pause of 30.
        QElapsedTimer stopping;
        stopping.start();
        ASSERT_TRUE(console.Do(QString::fromLatin1(c.action)));
        const Finished run = Collect(process);

        // Closing has two possible codes, depending on whether the program or the system ends the
        // process first. The lines below must be the same in both cases.
        EXPECT_TRUE(c.exitCodes.contains(run.exitCode)) << run.exitCode;
        EXPECT_LT(stopping.elapsed(), 10000);
        const QStringList lines = ResultLines(result);
        ASSERT_EQ(lines.size(), c.lines);
        for (int i = 0; i < c.lines; ++i)
            EXPECT_TRUE(lines[i].startsWith(QStringLiteral("10.0.0.%1 - ").arg(i + 1)));
        EXPECT_EQ(Lookups(), static_cast<std::size_t>(c.lines)) << "a request after the stop";
    }
    service_->ClearFault();
}

#endif

// --- The Excel workbook --------------------------------------------------------------------

// A workbook or CSV file: --sheet and --column choose; more than one column needs --column.
TEST_F(CliTest, SheetAndColumnChooseTheValuesOfAWorkbookOrCsv) {
    // Two sheets: the first has names and mobile numbers under headings in two columns, the second
    // a single address without a heading. The first column holds no usable values, so a wrong
    // choice of column shows in the lookups.
    const QString workbook = File(QStringLiteral("名单.xlsx"));
    test::WriteFixture(
        workbook, test::MakeWorkbook(
                      {{QStringLiteral("名单"),
                        test::TextColumn(0, {QStringLiteral("姓名"), QStringLiteral("张三"),
                                             QStringLiteral("李四")}) +
                            test::TextColumn(1, {QStringLiteral("手机号码"), kDemoMobile,
                                                 QStringLiteral("13900001111")})},
                       {QStringLiteral("IP"), test::TextColumn(0, {QStringLiteral("8.8.8.8")})}}));
    const QString csv = File(QStringLiteral("ips.csv"));
    WriteBytes(csv, "note,IP\r\nx,\"1.1.1.1\"\r\n");
    // Builds an expected entry in the form LookupBodies returns, endpoint and body with a space
    // between, by the same function that makes the bodies, so the rows need not know how a value
    // is encoded.
    const auto lookup = [](LookupKind kind, const QString& value) {
        return (InfoFor(kind).endpointPath + u' ' + LookupBody(kind, value)).toStdString();
    };
    const std::vector<std::string> mobiles{lookup(LookupKind::mob, kDemoMobile),
                                           lookup(LookupKind::mob, QStringLiteral("13900001111"))};
    // The rows cover a column by letter in either case, by heading, and one that is not there, and
    // the same for sheets. A refusal lists what could have been chosen. A heading is not imported
    // as a value: the column with one heading and two numbers gives 2.
    const struct {
        const char* label;
        QStringList arguments;
        int exitCode;
        QString says;
        std::vector<std::string> lookups;
    } cases[] = {
        {"two columns, none chosen",
         {workbook},
         batch::kUsageOrInput,
         QStringLiteral(
             "请用 --column 指定要查询的一列（列号或第 1 行的标题）：A（姓名）、B（手机号码）"),
         {}},
        {"column by letter",
         {QStringLiteral("--column"), QStringLiteral("b"), workbook},
         batch::kAllDone,
         QStringLiteral("第 1 行“手机号码”是标题，没有导入"),
         mobiles},
        {"column by heading",
         {QStringLiteral("--column=手机号码"), workbook},
         batch::kAllDone,
         QStringLiteral("共导入待查询数据： 2"),
         mobiles},
        {"no such column",
         {QStringLiteral("--column"), QStringLiteral("C"), workbook},
         batch::kUsageOrInput,
         QStringLiteral("没有 --column 指定的列“C”。有数据的列：A（姓名）、B（手机号码）"),
         {}},
        {"sheet by name",
         {QStringLiteral("--sheet"), QStringLiteral("IP"), workbook},
         batch::kAllDone,
         QStringLiteral("共导入待查询数据： 1"),
         {lookup(LookupKind::ip, QStringLiteral("8.8.8.8"))}},
        {"no such sheet",
         {QStringLiteral("--sheet"), QStringLiteral("汇总"), workbook},
         batch::kUsageOrInput,
         QStringLiteral("工作簿中没有名为“汇总”的工作表。工作簿中的工作表：名单、IP"),
         {}},
        {"CSV column",
         {QStringLiteral("--column"), QStringLiteral("IP"), csv},
         batch::kAllDone,
         QStringLiteral("第 1 行“IP”是标题，没有导入"),
         {lookup(LookupKind::ip, QStringLiteral("1.1.1.1"))}},
        {"sheet of a CSV file",
         {QStringLiteral("--sheet"), QStringLiteral("IP"), csv},
         batch::kUsageOrInput,
         QStringLiteral("--sheet 只用于 Excel 工作簿"),
         {}},
        {"standard input with the password there too",
         {QStringLiteral("-")},
         batch::kUsageOrInput,
         QStringLiteral("--password-stdin 和从标准输入读取导入数据（-）不能同时使用。"),
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // One file for each row, as several rows look up the same two numbers and would otherwise
        // meet a finished batch.
        const QString result =
            File(QStringLiteral("结果_%1.txt").arg(QString::fromLatin1(c.label)));
        service_->ClearRequests();
        const Finished run = Run(QStringList{QStringLiteral("--delay"), QStringLiteral("10")} +
                                     DemoLogin() + c.arguments + QStringList{result},
                                 kDemoPasswordLine);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.Err().toStdString();
        EXPECT_TRUE(run.Err().contains(c.says)) << run.Err().toStdString();
        EXPECT_EQ(LookupBodies(), c.lookups);
    }
}

// "-": the list is standard input's text, and a continue command names "-" again.
TEST_F(CliTest, AListOnStandardInputIsReadAsText) {
    // The list takes up standard input, so the password cannot come from there. A saved login is
    // the way left without a terminal.
    coreSeams_.KeyIn(ConfigHome() + QStringLiteral("/Varnel"));
    WriteBytes(Bin() + QStringLiteral("/login.kvr"),
               SavedLoginContent(true, kDemoMobile, QString::fromLatin1(local::kDemoPassword)));
    const QString result = File(QStringLiteral("结果.txt"));
    // One line ends in CR LF and the other in LF alone; the blank-free bodies expected below show
    // that neither leaves a carriage return in the value.
    const Finished run =
        Run({QStringLiteral("--delay"), QStringLiteral("10"), QStringLiteral("-"), result},
            "8.8.8.8\r\n1.1.1.1\n");
    EXPECT_EQ(run.exitCode, batch::kAllDone) << run.Err().toStdString();
    EXPECT_EQ(LookupBodies(),
              (std::vector<std::string>{(InfoFor(LookupKind::ip).endpointPath + u' ' +
                                         LookupBody(LookupKind::ip, QStringLiteral("8.8.8.8")))
                                            .toStdString(),
                                        (InfoFor(LookupKind::ip).endpointPath + u' ' +
                                         LookupBody(LookupKind::ip, QStringLiteral("1.1.1.1")))
                                            .toStdString()}));
    EXPECT_EQ(ResultLines(result).size(), 2);
    // Built and called in this process, since a run that finished prints no command. Only the two
    // paths are set, and the rest keeps its defaults.
    batch::Options options;
    options.importPath = QStringLiteral("-");
    options.resultPath = result;
    EXPECT_TRUE(batch::ContinueCommand(QStringLiteral("varnel-batch"), options,
                                       {LookupKind::ip, kDemoMobile}, {})
                    .endsWith(QStringLiteral(" --continue -- - ") + result))
        << batch::ContinueCommand(QStringLiteral("varnel-batch"), options,
                                  {LookupKind::ip, kDemoMobile}, {})
               .toStdString();
}

TEST_F(CliTest, XlsxWritesTheWorkbookAfterARunThatEndsOrStops) {
    const QString values =
        ImportFile({QStringLiteral("6222020200112233445"), QStringLiteral("6222020200112233446")});
    // With one point the first card is answered and the second refused, so the run stops at the
    // last value. The workbook is written in both cases, and the exit code still tells of the
    // stop.
    const struct {
        const char* label;
        int points;
        int exitCode;
        // The cells of the second card. A result fills six columns; a failure leaves the five
        // after the number empty and puts its reason into the seventh.
        QStringList lastRow;
    } cases[] = {
        {"every value done",
         100000,
         batch::kAllDone,
         {"6222020200112233446", QStringLiteral("中国工商银行"), QStringLiteral("借记卡"),
          QStringLiteral("北京"), QStringLiteral("北京"), QStringLiteral("通过")}},
        {"points used up",
         1,
         batch::kStoppedByService,
         {"6222020200112233446", "", "", "", "", "", QStringLiteral("当前用户剩余查询次数为0")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const QString result = File(QStringLiteral("结果%1.txt").arg(&c - cases));
        const QString workbook = File(QStringLiteral("结果%1.xlsx").arg(&c - cases));
        service_->SetPoints(local::kDemoMobile, c.points);
        const Finished run = Run(QStringList{QStringLiteral("--xlsx"), workbook} + DemoLogin() +
                                     QStringList{values, result},
                                 kDemoPasswordLine);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.Err().toStdString();
        EXPECT_TRUE(run.Err().contains(QStringLiteral("已导出 Excel 表格：") + workbook))
            << run.Err().toStdString();
        // The result file as without --xlsx: two card lines, nothing else.
        EXPECT_EQ(ResultLines(result).size(), 2);
        const std::optional<XlsxWorkbook> read = ReadXlsx(workbook);
        // Must hold before the sheets are used, and the names before sheets[1], which is the
        // second sheet after the summary.
        ASSERT_TRUE(read.has_value());
        ASSERT_EQ(read->SheetNames(),
                  (QStringList{QStringLiteral("汇总"), QStringLiteral("银行卡")}));
        // A row of headings and two cards. Rows are counted from 0, so Texts(2) is the second
        // card.
        ASSERT_EQ(read->sheets[1].rows.size(), 3);
        EXPECT_EQ(read->sheets[1].Texts(2), c.lastRow);
    }
}

// A run that began on an empty result file wrote every line there: its kind's sheet has them,
// also the one a guess would put in "其他" (refused for the account, a value not shaped like a
// mobile number). A file that held lines before is of unknown kind.
TEST_F(CliTest, XlsxReadsTheLinesOfARunOnANewFileAsItsKind) {
    // Ten digits, one short of a mobile number, and an account without points. The kind therefore
    // cannot be told from the line itself but only from the run that wrote it.
    const QString values = ImportFile({QStringLiteral("1380013800")});
    const QString line = QStringLiteral("1380013800-当前用户剩余查询次数为0");
    const struct {
        QByteArray before;
        QString sheet;
        QString firstCell;
    } cases[] = {
        {"", QStringLiteral("手机"), QStringLiteral("1380013800")},
        {EncodeAnsi(QStringLiteral("备注")) + "\r\n", QStringLiteral("其他"),
         QStringLiteral("备注")},
    };
    service_->SetPoints(local::kDemoMobile, 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sheet.toStdString());
        const QString result = File(QStringLiteral("结果%1.txt").arg(&c - cases));
        const QString workbook = File(QStringLiteral("结果%1.xlsx").arg(&c - cases));
        // The empty row makes an empty file and not a missing one; both the run and the workbook
        // must treat it as new.
        WriteBytes(result, c.before);
        const Finished run = Run(QStringList{QStringLiteral("--kind"), QStringLiteral("mob"),
                                             QStringLiteral("--xlsx"), workbook} +
                                     DemoLogin() + QStringList{values, result},
                                 kDemoPasswordLine);
        EXPECT_EQ(run.exitCode, batch::kStoppedByService) << run.Err().toStdString();
        // The run's own line is the same in both rows and stands last, whatever was there before.
        // What differs is only where the workbook puts it.
        EXPECT_EQ(ResultLines(result).constLast(), line);
        const std::optional<XlsxWorkbook> read = ReadXlsx(workbook);
        ASSERT_TRUE(read.has_value());
        const XlsxSheet* sheet = read->Sheet(c.sheet);
        ASSERT_NE(sheet, nullptr);
        // Row 0 holds the headings, so this is the first line of the sheet. For the file with a
        // note in it, that is the note and not the looked-up number.
        EXPECT_EQ(sheet->Texts(1).value(0), c.firstCell);
    }
}

// Where the workbook cannot go is told before the login and the first lookup: never over the
// result file it is made from, nor into a folder that takes no file.
TEST_F(CliTest, AWorkbookThatCannotBeWrittenIsRefusedBeforeAnyRequest) {
    const QString values = ImportFile({QStringLiteral("110101"), QStringLiteral("310101")});
    // A result file may have any name, also one that ends in .xlsx. Its content here is still text
    // lines.
    const QString result = File(QStringLiteral("结果.xlsx"));
    // Something to lose: if the workbook were written over it, the comparison at the end of each
    // row would show it.
    const QByteArray earlier = AnsiLines({QStringLiteral("110101-北京市东城区")});
    // The second row reaches the same file by way of the bin folder, from the working folder that
    // Start sets. A comparison of the two paths as text would miss it.
    const struct {
        const char* label;
        QStringList arguments;
        int exitCode;
        QString says;
    } cases[] = {
        {"--xlsx the result file",
         {"--xlsx", result, values, result},
         batch::kUsageOrInput,
         QStringLiteral("就是查询结果文件本身")},
        {"--xlsx the result file spelled another way",
         {"--xlsx", QStringLiteral("./bin/../结果.xlsx"), values, result},
         batch::kUsageOrInput,
         QStringLiteral("就是查询结果文件本身")},
        {"--export onto itself",
         {"--export", result, result},
         batch::kUsageOrInput,
         QStringLiteral("就是查询结果文件本身")},
        {"--xlsx into a missing folder",
         {"--xlsx", File(QStringLiteral("没有的文件夹/结果.xlsx")), values, result},
         batch::kWorkbookFailed,
         QStringLiteral("（文件夹不存在）")},
#ifndef Q_OS_WIN
        // Takes no new file, for root too.
        {"--xlsx into a folder that takes no file",
         {"--xlsx", QStringLiteral("/proc/结果.xlsx"), values, result},
         batch::kWorkbookFailed,
         QStringLiteral("无法写入 Excel 表格“/proc/结果.xlsx”")},
#endif
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        WriteBytes(result, earlier);
        service_->ClearRequests();
        // An export has no login options, so they are left out for it; with them the refusal could
        // come from the options instead of the file.
        const QStringList login = c.arguments.first() == u"--export" ? QStringList() : DemoLogin();
        const Finished run = Run(login + c.arguments, kDemoPasswordLine);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.Err().toStdString();
        EXPECT_TRUE(run.Err().contains(c.says)) << run.Err().toStdString();
        // Nothing may claim that a workbook was made, next to the message that it could not be.
        EXPECT_FALSE(run.Err().contains(QStringLiteral("已导出"))) << run.Err().toStdString();
        EXPECT_TRUE(service_->Requests().empty());
        EXPECT_EQ(ReadBytes(result), earlier);
    }
}

TEST_F(CliTest, ExportConvertsAResultFileWithoutALogin) {
    // Lines of two kinds in one file: each must get its sheet, after the summary, although no run
    // tells the program what they are.
    const QString result = File(QStringLiteral("结果.txt"));
    WriteBytes(result, AnsiLines({QStringLiteral("110101-北京市东城区"),
                                  QStringLiteral("8.8.8.8 - 美国 Google公共DNS")}));
    const QString workbook = File(QStringLiteral("结果.xlsx"));
    const Finished run = Run({QStringLiteral("--export"), result, workbook});
    EXPECT_EQ(run.exitCode, batch::kAllDone) << run.Err().toStdString();
    EXPECT_TRUE(service_->Requests().empty());
    const std::optional<XlsxWorkbook> read = ReadXlsx(workbook);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->SheetNames(),
              (QStringList{QStringLiteral("汇总"), QStringLiteral("身份证行政区划"), "IP"}));

    // The workbook of the run before is still there when this fails. The code is the one for a
    // workbook that failed, while a missing argument, below, is a usage error.
    const QString missing = File(QStringLiteral("没有.txt"));
    const Finished failed = Run({QStringLiteral("--export"), missing, workbook});
    EXPECT_EQ(failed.exitCode, batch::kWorkbookFailed);
    EXPECT_TRUE(failed.Err().contains(missing) &&
                failed.Err().contains(QStringLiteral("文件不存在")))
        << failed.Err().toStdString();
    const Finished usage = Run({QStringLiteral("--export"), result});
    EXPECT_EQ(usage.exitCode, batch::kUsageOrInput);
    EXPECT_TRUE(usage.Err().contains(QStringLiteral("--export 需要两个参数")));
}

#ifndef Q_OS_WIN
// An interrupt still ends with a workbook of what was written so far, and the printed command
// repeats --xlsx with its path, so that the continued run brings the same workbook up to date.
TEST_F(CliTest, XlsxAfterAnInterruptHoldsTheLinesWrittenAndTheContinueKeepsIt) {
    const QString import = ImportFile(TenAddresses());
    const QString result = File(QStringLiteral("结果.txt"));
    const QString workbook = File(QStringLiteral("结果.xlsx"));
    QProcess process;
    Start(process,
          QStringList{QStringLiteral("--delay"), QStringLiteral("30000"), QStringLiteral("--xlsx"),
                      workbook} +
              DemoLogin() + QStringList{import, result},
          kDemoPasswordLine);
    QByteArray out;
    // The first line is out and the 30-second pause has begun, so the interrupt leaves exactly one
    // line for the workbook.
    ASSERT_TRUE(WaitForLines(process, 1, out));
    ASSERT_EQ(::kill(static_cast<pid_t>(process.processId()), SIGINT), 0);
    const Finished run = Collect(process);
    EXPECT_EQ(run.exitCode, 130) << run.Err().toStdString();
    EXPECT_TRUE(
        run.Err().contains(QStringLiteral("--xlsx ") + workbook + QStringLiteral(" --continue")))
        << run.Err().toStdString();
    const std::optional<XlsxWorkbook> read = ReadXlsx(workbook);
    // The workbook is made after the interrupt and before the program ends, so it has to be
    // complete once Collect has returned.
    ASSERT_TRUE(read.has_value());
    ASSERT_EQ(read->sheets.size(), 2); // the summary and the one kind
    EXPECT_EQ(ResultLines(result).size(), 1);
    EXPECT_EQ(read->sheets[1].Texts(1).value(0), "10.0.0.1");
}
#endif

} // namespace
