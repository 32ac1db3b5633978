// varnel-batch.exe (Windows) in a console: the password prompt, Ctrl-C, Ctrl-Break, closing.
#include "cli_console_windows.h"

using namespace varnel;
using namespace varnel::test;
using local::Fault;

namespace {

// The 30000 ms delay holds the program in the pause after its first address, so Ctrl-C arrives
// there with nine of the ten still to do. One result line and one lookup at the end show that no
// second request was begun.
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
    console.Type(QString::fromLatin1(local::kDemoPassword) + QStringLiteral("\\r"));
    // Counts "\r\n" in the file, so a line is seen only once its ending has been written.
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
    enum class When { AtThePrompt, InThePause, InARequest };
    // The number in lines is both what the result file must hold at the end and, outside the
    // prompt case, the point the run must reach before the action is sent.
    const struct {
        const char* label;
        const char* action;
        When when;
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
        // Since c is a reference into the array, &c - cases is its index, 0 to 3. A file of its
        // own keeps an earlier case's lines from satisfying the wait or the final count.
        const QString result = File(QStringLiteral("结果%1.txt").arg(&c - cases));
        // Faults and recorded requests would otherwise carry over from the case before and upset
        // the lookup counts below.
        service_->ClearFault();
        service_->ClearRequests();
        if (c.when == When::InARequest) {
            service_->SetSlowDelay(std::chrono::milliseconds(1500));
            // With lines = 3 this passes 2 and 1, aiming the slowness at the third lookup, the one
            // the stop must land in.
            service_->SetFault(Fault::Slow, "/pcbatch/query_", c.lines - 1, 1);
        }
        // The long delay exceeds the 10000 ms limit checked below, so a stop that sat out the
        // pause would fail; the short one brings the third request on quickly.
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
        if (c.when != When::AtThePrompt)
            console.Type(QString::fromLatin1(local::kDemoPassword) + QStringLiteral("\\r"));
        if (c.when == When::InThePause)
            ASSERT_TRUE(WaitForResultLines(result, c.lines));
        if (c.when == When::InARequest)
            ASSERT_TRUE(WaitForLookups(*service_, c.lines));
        QElapsedTimer stopping;
        stopping.start();
        ASSERT_TRUE(console.Do(QString::fromLatin1(c.action)));
        const Finished run = Collect(process);

        EXPECT_TRUE(c.exitCodes.contains(run.exitCode)) << run.exitCode;
        EXPECT_LT(stopping.elapsed(), 10000);
        const QStringList lines = ResultLines(result);
        // Has to be an ASSERT: the loop below indexes lines up to c.lines - 1.
        ASSERT_EQ(lines.size(), c.lines);
        for (int i = 0; i < c.lines; ++i)
            EXPECT_TRUE(lines[i].startsWith(QStringLiteral("10.0.0.%1 - ").arg(i + 1)));
        EXPECT_EQ(Lookups(), static_cast<std::size_t>(c.lines)) << "a request after the stop";
    }
    service_->ClearFault();
}

} // namespace
