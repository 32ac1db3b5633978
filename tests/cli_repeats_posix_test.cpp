// varnel-batch (Linux): repeated values and a finished batch.
#include "cli_harness.h"

using namespace varnel;
using namespace varnel::test;

namespace {

// Drives the program, with no terminal to ask on, through two choices that decide how many lookups
// are made: whether repeated values are looked up again, and whether a batch already complete in
// its result file is run again. Both tests go through a table of options and compare the exit
// code, the message, the service's lookup count and the result file's bytes. Without an option,
// repeats are looked up each time, while a finished batch is refused.
TEST_F(CliTest, RepeatsAreLookedUpOnceOnlyWhenTold) {
    const Finished help = Run({QStringLiteral("--help")});
    EXPECT_EQ(help.exitCode, batch::kAllDone);
    // The line break and the two spaces tie the match to the option's own entry in the help, not
    // to a mention of it in other text.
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
        // A new result file for each row: with a shared one, the second row would meet a batch
        // that is already finished and be refused.
        const QString result = File(QStringLiteral("结果%1.txt").arg(++run));
        service_->ClearRequests();
        const Finished finished = Run(QStringList{QStringLiteral("--delay"), QStringLiteral("10")} +
                                          c.options + DemoLogin() + QStringList{import, result},
                                      kDemoPasswordLine);
        EXPECT_EQ(finished.exitCode, c.exitCode) << finished.Err().toStdString();
        EXPECT_TRUE(finished.Err().contains(c.says)) << finished.Err().toStdString();
        EXPECT_EQ(Lookups(), c.lookups);
        if (c.exitCode != batch::kAllDone)
            continue;
        // The same bytes either way: a repeat's line is its first occurrence's.
        EXPECT_EQ(ReadBytes(result), AnsiLines(kRepeatedAddressLines));
        EXPECT_EQ(QString::fromUtf8(finished.out), kRepeatedAddressLines.join(u'\n') + u'\n');
        // With --once, 3 values and 2 lookups leave 1 repeat to report. The other text has its
        // line break straight after the last word, so it does not match if the sentence about
        // repeats follows.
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
    // The rows below mean nothing unless the result file is complete by now.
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
    // The order of the rows matters: --restart lengthens the file, so it comes after the rows that
    // expect it unchanged.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        service_->ClearRequests();
        const Finished run = Run(c.options + start, kDemoPasswordLine);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.Err().toStdString();
        EXPECT_TRUE(run.Err().contains(c.says)) << run.Err().toStdString();
        EXPECT_EQ(Lookups(), c.lookups);
        // --restart adds to the file and does not replace it: the 3 old lines stay, and the 3 new
        // ones follow them.
        EXPECT_EQ(ReadBytes(result), c.lookups == 0 ? finished : finished + finished);
        // Refused before the password is read and the login made.
        if (c.lookups == 0)
            EXPECT_TRUE(service_->Requests().empty());
    }
}

} // namespace
