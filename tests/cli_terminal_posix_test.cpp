// varnel-batch (Linux) on a terminal: the password prompt, the progress line, Ctrl-C.
#include "cli_terminal_posix.h"

using namespace varnel;
using namespace varnel::test;

namespace {

// Runs the program on a pseudo terminal, where it can ask questions, and checks what a user would
// see. Input here depends on output, so the tests start the process themselves: they wait for a
// prompt, type, wait for the next text and then collect the exit code. After Collect they call
// WaitFor again, because the last messages may still lie unread in the terminal. The lookup count
// or the result file then shows how far the batch got.
TEST_F(CliTest, OnATerminalThePasswordIsNotEchoedAndProgressIsOneLineThatCtrlCEnds) {
    OnTerminal terminal;
    ASSERT_TRUE(terminal.Ok());
    const QString import = ImportFile(TenAddresses());
    const QString result = File(QStringLiteral("结果.txt"));
    QProcess process;
    process.setProcessEnvironment(ChildEnvironment());
    // Has to come before start(): it sets what the child does just before the program is loaded.
    // The terminal becomes its controlling one there, and without that a typed Ctrl-C would raise
    // no signal.
    terminal.Attach(process);
    process.start(Program(),
                  WithService({QStringLiteral("--delay"), QStringLiteral("300"),
                               QStringLiteral("--mobile"), kDemoMobile, import, result}));
    ASSERT_TRUE(process.waitForStarted(10000));

    ASSERT_TRUE(terminal.WaitFor(QStringLiteral("请输入手机号 13800138000 的登录密码：").toUtf8()))
        << terminal.Shown().toStdString();
    // Typed only once the prompt is there; keys sent earlier could be echoed by the terminal
    // itself and fail the check below.
    terminal.Type(kDemoPasswordLine);
    QByteArray out;
    ASSERT_TRUE(WaitForLines(process, 3, out));
    ASSERT_TRUE(terminal.WaitFor("3/10  30%"));
    terminal.Type("\x03"); // Ctrl-C as typed: the terminal sends SIGINT
    const Finished run = Collect(process);
    // The outcome is not checked; the call is there to read the closing message into Shown().
    terminal.WaitFor("--continue");

    // 128 + 2, the shell's convention for a program ended by SIGINT, which is signal 2.
    EXPECT_EQ(run.exitCode, 130);
    const QByteArray shown = terminal.Shown();
    EXPECT_FALSE(shown.contains(local::kDemoPassword)) << "the password was echoed";
    // Redrawn in place with a carriage return, the last line in it.
    EXPECT_TRUE(shown.contains("\r2/10  20%")) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("10.0.0.3 - 局域网").toUtf8()));
    EXPECT_TRUE(shown.contains(QStringLiteral("已中断：第 ").toUtf8())) << shown.toStdString();
    const QStringList lines = ResultLines(result);
    // Not exactly 3, because a fourth value may be finished before the interrupt takes effect.
    EXPECT_GE(lines.size(), 3);
    // What was read before the interrupt and what Collect returned must add up to the file, so no
    // line is in one and missing from the other.
    EXPECT_EQ(out + run.out, DecodeAnsi(ReadBytes(result)).replace(u'\r', QString()).toUtf8());
}

// The wait in the progress line, counting down; an interrupt in it ends the run at once.
TEST_F(CliTest, OnATerminalARetryWaitIsInTheProgressLineAndCtrlCEndsIt) {
    OnTerminal terminal;
    ASSERT_TRUE(terminal.Ok());
    // At 200 ms to the second, the wait of 5 seconds takes about one.
    retrySecondMs_ = 200;
    const QString import = ImportFile(TenAddresses());
    const QString result = File(QStringLiteral("结果.txt"));
    std::atomic<bool> done{false};
    // Cuts the network as soon as the first lookup has arrived, while the test itself is busy with
    // the terminal. The done flag lets the thread leave its loop if no lookup ever comes.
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
    // 4 and not 5: this text appears only after the countdown has moved, so Ctrl-C falls into a
    // wait that is under way.
    const QByteArray second = QStringLiteral("网络连接失败，4 秒后重试（第 1 次）").toUtf8();
    // Kept for later and not asserted here: a failed ASSERT leaves the test at once, and
    // destroying a thread that was not joined ends the whole test program.
    const bool waited = terminal.WaitFor(second);
    terminal.Type("\x03");
    const Finished run = Collect(process);
    done = true;
    // Joined before connections are accepted again, or the thread could still refuse them
    // afterwards.
    network.join();
    ASSERT_TRUE(service_->AcceptConnections());

    ASSERT_TRUE(waited) << terminal.Shown().toStdString();
    const QByteArray shown = terminal.Shown();
    EXPECT_TRUE(shown.contains(QStringLiteral("网络连接失败，5 秒后重试（第 1 次）").toUtf8()));
    // Redrawn in place: after the progress, on the line that a carriage return began.
    const qsizetype at = shown.indexOf(second);
    // Goes back from the countdown text to the nearest carriage return, so the piece compared
    // starts where the line was last redrawn. With one of ten values done it begins with 1/10 and
    // 10%.
    const qsizetype lineStart = shown.lastIndexOf('\r', at);
    ASSERT_GE(lineStart, 0);
    EXPECT_TRUE(shown.mid(lineStart, at - lineStart).startsWith("\r1/10  10%"))
        << shown.mid(lineStart, at - lineStart).toStdString();
    EXPECT_EQ(run.exitCode, 130);
    EXPECT_TRUE(terminal.WaitFor(QStringLiteral("已中断：第 1 个数据").toUtf8()))
        << terminal.Shown().toStdString();
    // The value being retried never reached the service and leaves no line, so only the first one
    // counts.
    EXPECT_EQ(Lookups(), 1u);
    EXPECT_EQ(ResultLines(result).size(), 1);
}

TEST_F(CliTest, OnATerminalTheRepeatsQuestionIsAskedInWords) {
    const QString import = ImportFile(kRepeatedAddresses);
    const struct {
        const char* label;
        // The answer as keys: \x04 is Ctrl-D, which ends the input when typed at the start of a
        // line.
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
        // A new terminal for each row, because Shown() keeps growing and text from an earlier row
        // would satisfy WaitFor at once.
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
        ASSERT_TRUE(terminal.WaitFor(QStringLiteral("请回答 是/否（y/n）：").toUtf8()))
            << terminal.Shown().toStdString();
        terminal.Type(c.typed);
        const Finished finished = Collect(process);
        terminal.WaitFor(c.says.toUtf8());

        EXPECT_EQ(finished.exitCode, c.exitCode);
        EXPECT_TRUE(terminal.Shown().contains(kRepeatsQuestion.toUtf8()));
        EXPECT_TRUE(terminal.Shown().contains(c.says.toUtf8())) << terminal.Shown().toStdString();
        // Without an answer nothing is looked up, unlike a run with no terminal, which takes every
        // value.
        EXPECT_EQ(Lookups(), c.lookups);
    }
}

} // namespace
