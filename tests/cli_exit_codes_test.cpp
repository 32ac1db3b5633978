// varnel-batch: each way of ending, its exit code and its message.
#include "cli_harness.h"

using namespace varnel;
using namespace varnel::test;
using local::Fault;

namespace {

// Runs the program once per row. The shared service and result path are first put back to a known
// state, then the row's arrange step changes what it needs, then exit code, message, lookups and
// lines are compared. Lookups and lines have separate columns because a lookup can end without a
// line: the row with no JSON object has 1 lookup and 0 lines.
TEST_F(CliTest, EachWayOfEndingHasItsExitCodeAndSaysWhy) {
    // Two values, so that a run stopped at the first (1 lookup) differs from a finished one (2).
    const QString values = ImportFile({kDemoMobile, QStringLiteral("13900001111")});
    const QString result = File(QStringLiteral("结果.txt"));
    const struct {
        const char* label;
        std::function<void()> arrange;
        QStringList arguments;
        QByteArray input;
        int exitCode;
        QString says;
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
        // The rows share this path. Two lines left by the finished run would be counted for the
        // next row, which expects 0, and the program itself would find an older result.
        QFile::remove(result);
        service_->ClearFault();
        service_->SetPoints(local::kDemoMobile, 100000);
        service_->ClearRequests();
        // After the resets, or they would undo it: ClearFault would drop the Error500 of one row,
        // and SetPoints would refill the account that another row empties.
        c.arrange();
        const Finished run = Run(c.arguments, c.input);
        EXPECT_FALSE(run.crashed);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.Err().toStdString();
        EXPECT_TRUE(run.Err().contains(c.says)) << run.Err().toStdString();
        EXPECT_EQ(Lookups(), c.lookups);
        EXPECT_EQ(ResultLines(result).size(), c.lines);
        if (c.exitCode == batch::kUsageOrInput)
            EXPECT_TRUE(service_->Requests().empty()) << "bad input is refused before the login";
    }
#ifndef Q_OS_WIN
    // Opens but takes no line: the paid line is on standard output, and the message says so.
    service_->ClearRequests();
    // /dev/full opens like a file and fails each write for lack of space. Of the two values just
    // one is looked up: the run ends at the first line it cannot store instead of paying for the
    // second.
    const Finished full =
        Run(DemoLogin() + QStringList{values, QStringLiteral("/dev/full")}, kDemoPasswordLine);
    EXPECT_EQ(full.exitCode, batch::kResultFileFailed);
    EXPECT_EQ(Lookups(), 1u);
    EXPECT_TRUE(full.Err().contains(QStringLiteral("的结果只在标准输出中")))
        << full.Err().toStdString();
    EXPECT_FALSE(full.Err().contains(QStringLiteral("查询结果框")));
    EXPECT_TRUE(full.out.startsWith(kDemoMobile.toUtf8() + '-'));
#endif
}

// Nothing listens from the first lookup's pause on: back after a while, or never.
TEST_F(CliTest, ANetworkDropIsWaitedOutOnTheProgressLineUnlessNoRetry) {
    // Scales the child's waits: one announced as 5 seconds takes 25 ms and one of 60 seconds takes
    // 300 ms, while the messages keep the nominal seconds.
    retrySecondMs_ = 5;
    const QString values =
        ImportFile({kDemoMobile, QStringLiteral("13900001111"), QStringLiteral("13700001111")});
    const struct {
        const char* label;
        QStringList options;
        bool comesBack;
        int exitCode;
        std::size_t lookups;
        // -1 asks for at least one wait: how many fit in before the network is back depends on
        // timing.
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
        // Lets the thread leave its polling loop if the program ends without a lookup; it is set
        // before join, which would otherwise hang.
        std::atomic<bool> done{false};
        std::thread network([&] {
            while (!done && service_->LookupRequests().empty())
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            service_->RefuseConnections();
            if (!c.comesBack)
                return;
            // Past the pause (300 ms), so the next value finds nothing listening.
            std::this_thread::sleep_for(std::chrono::milliseconds(600));
            service_->AcceptConnections();
        });
        // The 300 ms pause gives the thread, which looks every 2 ms, time to close the service
        // between the first and the second value.
        const Finished finished =
            Run(DemoLogin() + c.options +
                    QStringList{QStringLiteral("--delay"), QStringLiteral("300"), values, result},
                kDemoPasswordLine);
        done = true;
        network.join();
        // Restores the shared service for the next row, after join so that the thread cannot close
        // it again. In the first row the thread has reopened it already, and the call must succeed
        // then too.
        ASSERT_TRUE(service_->AcceptConnections());

        EXPECT_EQ(finished.exitCode, c.exitCode) << finished.Err().toStdString();
        // A refused connection does not reach the service's record, so a run with twelve waits
        // still counts 1 lookup.
        EXPECT_EQ(Lookups(), c.lookups);
        EXPECT_EQ(ResultLines(result).size(), static_cast<qsizetype>(c.lookups));
        const QString err = finished.Err();
        const qsizetype waits = err.count(QStringLiteral("网络连接失败，"));
        if (c.waits >= 0)
            EXPECT_EQ(waits, c.waits) << err.toStdString();
        else
            EXPECT_GE(waits, 1) << err.toStdString();
        if (waits > 0)
            EXPECT_TRUE(err.contains(QStringLiteral("网络连接失败，5 秒后重试（第 1 次）\n")));
        if (c.waits == 12)
            EXPECT_TRUE(err.contains(QStringLiteral("网络连接失败，60 秒后重试（第 12 次）\n")));
        if (c.exitCode == batch::kNoReply)
            EXPECT_TRUE(err.contains(QStringLiteral("第 2 个数据“13900001111”查询失败")));
    }
}

// Run still adds --service-url and closes standard input without a password, so a login prompt
// would find nothing to read. The output is compared whole, which leaves no room for an extra
// line.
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
    const QStringList files{import, result};
    // 9 and 32768 lie just outside the two ends of the range. The rejected text follows the colon,
    // so an empty value leaves the message ending there, and "-10" must be taken as the value of
    // --delay, not as an option.
    const QString delayRange = QStringLiteral("--delay 需要 10 到 32767 之间的整数毫秒数：");
    // This reason does not repeat the value given, so a password typed by mistake is not echoed.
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
        // DemoLogin goes first and is complete, so a row's last word stays last: "--mobile" at the
        // end is a second one with its value missing. With a usable login at hand, an empty
        // request list shows that the refusal came earlier.
        const Finished run = Run(DemoLogin() + c.arguments, kDemoPasswordLine);
        EXPECT_FALSE(run.crashed);
        EXPECT_EQ(run.exitCode, batch::kUsageOrInput);
        // Compared whole: a second complaint or a warning on standard error fails the row.
        EXPECT_EQ(run.Err(),
                  c.says + QStringLiteral("\n用法：varnel-batch [选项] 导入文件 结果文件（--help "
                                          "显示说明）\n"));
        EXPECT_TRUE(run.out.isEmpty());
        EXPECT_TRUE(service_->Requests().empty());
        EXPECT_FALSE(QFile::exists(result));
    }
}

} // namespace
