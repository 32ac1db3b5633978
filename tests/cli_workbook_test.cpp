// varnel-batch: the Excel workbook, read as the values and written as the results.
#include "cli_harness.h"

using namespace varnel;
using namespace varnel::test;

namespace {

// A workbook or CSV file: --sheet and --column choose; more than one column needs --column.
TEST_F(CliTest, SheetAndColumnChooseTheValuesOfAWorkbookOrCsv) {
    // The first sheet has two filled columns, so a choice is needed there; the sheet "IP" has one,
    // which is why the "sheet by name" case gets along without --column.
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
    // Builds what LookupBodies() gives for one request: the endpoint path of the kind, a space,
    // then the body. The kind is thus checked along with the value, since a value sent as another
    // kind would go to another path.
    const auto lookup = [](LookupKind kind, const QString& value) {
        return (InfoFor(kind).endpointPath + u' ' + LookupBody(kind, value)).toStdString();
    };
    // In the order of the sheet's rows, without the heading: "手机号码" in row 1 must not be looked up
    // as a value.
    const std::vector<std::string> mobiles{lookup(LookupKind::mob, kDemoMobile),
                                           lookup(LookupKind::mob, QStringLiteral("13900001111"))};
    const struct {
        const char* label;
        QStringList arguments;
        int exitCode;
        QString says;
        // Empty for the cases that end with kUsageOrInput: a wrong choice of sheet or column must
        // be told before a single value is looked up.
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
        // Each case gets a result file of its own, so no run finds lines that an earlier case left
        // there.
        const QString result =
            File(QStringLiteral("结果_%1.txt").arg(QString::fromLatin1(c.label)));
        // The service lives through all the cases. Without this, LookupBodies() would still hold
        // the lookups of the case before, and the comparison below would fail.
        service_->ClearRequests();
        // The order matters: options first, then the import file that ends c.arguments, then the
        // result file as the last argument. The password goes in on standard input, which is why
        // "-" as the import file is refused in the last case.
        const Finished run = Run(QStringList{QStringLiteral("--delay"), QStringLiteral("10")} +
                                     DemoLogin() + c.arguments + QStringList{result},
                                 kDemoPasswordLine);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.Err().toStdString();
        EXPECT_TRUE(run.Err().contains(c.says)) << run.Err().toStdString();
        // Compares the whole list, so a value sent twice, left out or sent in another order fails
        // too.
        EXPECT_EQ(LookupBodies(), c.lookups);
    }
}

// "-": the list is standard input's text, and a continue command names "-" again.
TEST_F(CliTest, AListOnStandardInputIsReadAsText) {
    // The list takes up standard input here, so the password can't come that way. The login is
    // saved in login.kvr instead, and Run() below is called without DemoLogin().
    coreSeams_.KeyIn(ConfigHome() + QStringLiteral("/Varnel"));
    WriteBytes(Bin() + QStringLiteral("/login.kvr"),
               SavedLoginContent(true, kDemoMobile, QString::fromLatin1(local::kDemoPassword)));
    const QString result = File(QStringLiteral("结果.txt"));
    // One line ends with CR LF and the other with LF alone; both must give the bare address. No
    // --kind is given, yet both values are expected at the IP endpoint.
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
    // Calls ContinueCommand() directly, with the same two paths as the run above. The "--" before
    // them ends the options, so the "-" after it is read as the import file and not as an option.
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

// The workbook is made from the result file once the run is over, whether it got through the list
// or the service ended it. The exit code still tells the two apart.
TEST_F(CliTest, XlsxWritesTheWorkbookAfterARunThatEndsOrStops) {
    const QString values =
        ImportFile({QStringLiteral("6222020200112233445"), QStringLiteral("6222020200112233446")});
    const struct {
        const char* label;
        // With 1 point the first card is answered and uses it up; the second is refused and the
        // run stops. The refused card still gets its line, so both cases end with two result lines
        // and three sheet rows.
        int points;
        int exitCode;
        // The row of the second card, cell by cell. For the refused card the cells between number
        // and message stay empty, and the message lands in the last column, where "通过" stands for
        // an answered one.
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
        // The index of the case, 0 or 1, taken from its address. This needs c to be a reference
        // into the array; with a copy the subtraction would mean nothing.
        const QString result = File(QStringLiteral("结果%1.txt").arg(&c - cases));
        const QString workbook = File(QStringLiteral("结果%1.xlsx").arg(&c - cases));
        // Set anew before each run, as the run before has spent points of the same account.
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
        // ASSERT, not EXPECT, here and for the two checks below: the code after them dereferences
        // the optional and indexes sheets and rows, which must not happen when they are missing.
        ASSERT_TRUE(read.has_value());
        ASSERT_EQ(read->SheetNames(),
                  (QStringList{QStringLiteral("汇总"), QStringLiteral("银行卡")}));
        ASSERT_EQ(read->sheets[1].rows.size(), 3);
        // Rows count from 0 with the heading first, so row 2 is the second card.
        EXPECT_EQ(read->sheets[1].Texts(2), c.lastRow);
    }
}

// A stopped run's exit code tells why it stopped, also when its workbook then fails: here the
// first value got no reply, so the result file holds no line to export.
TEST_F(CliTest, AFailedXlsxExportKeepsTheExitCodeOfARunThatStopped) {
    const QString values = ImportFile({kDemoMobile, QStringLiteral("13900001111")});
    const QString result = File(QStringLiteral("结果.txt"));
    const QString workbook = File(QStringLiteral("结果.xlsx"));
    // The fault is tied to the lookup paths, so the run can still log in and fails at its first
    // value.
    service_->SetFault(local::Fault::Error500, "/pcbatch/query_");
    const Finished run = Run(QStringList{QStringLiteral("--xlsx"), workbook} + DemoLogin() +
                                 QStringList{values, result},
                             kDemoPasswordLine);
    // kNoReply must win over kWorkbookFailed: whoever reads the code needs to know that the list
    // is unfinished, and the failed export is told in words.
    EXPECT_EQ(run.exitCode, batch::kNoReply) << run.Err().toStdString();
    EXPECT_TRUE(run.Err().contains(QStringLiteral("中没有查询结果，没有导出 Excel 表格。")))
        << run.Err().toStdString();
    // No workbook without rows may be left behind, as it could pass for a result.
    EXPECT_FALSE(QFile::exists(workbook));
}

// A run that began on an empty result file wrote every line there: its kind's sheet has them,
// also the one a guess would put in "其他" (refused for the account, a value not shaped like a
// mobile number). A file that held lines before is of unknown kind.
TEST_F(CliTest, XlsxReadsTheLinesOfARunOnANewFileAsItsKind) {
    // Ten digits, one short of a mobile number, so the kind has to come from --kind mob below.
    const QString values = ImportFile({QStringLiteral("1380013800")});
    const QString line = QStringLiteral("1380013800-当前用户剩余查询次数为0");
    const struct {
        // What the result file holds before the run. With "备注" in it the run's kind no longer
        // speaks for every line, so the sheet is chosen line by line and the old line comes first
        // in "其他".
        QByteArray before;
        QString sheet;
        QString firstCell;
    } cases[] = {
        {"", QStringLiteral("手机"), QStringLiteral("1380013800")},
        {EncodeAnsi(QStringLiteral("备注")) + "\r\n", QStringLiteral("其他"),
         QStringLiteral("备注")},
    };
    // Once is enough for both cases: with 0 points the first value is refused, and no run has a
    // point to spend.
    service_->SetPoints(local::kDemoMobile, 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sheet.toStdString());
        const QString result = File(QStringLiteral("结果%1.txt").arg(&c - cases));
        const QString workbook = File(QStringLiteral("结果%1.xlsx").arg(&c - cases));
        WriteBytes(result, c.before);
        const Finished run = Run(QStringList{QStringLiteral("--kind"), QStringLiteral("mob"),
                                             QStringLiteral("--xlsx"), workbook} +
                                     DemoLogin() + QStringList{values, result},
                                 kDemoPasswordLine);
        EXPECT_EQ(run.exitCode, batch::kStoppedByService) << run.Err().toStdString();
        // The last line, not the sole one: in the second case the run adds its line after "备注" and
        // must keep what was there.
        EXPECT_EQ(ResultLines(result).constLast(), line);
        const std::optional<XlsxWorkbook> read = ReadXlsx(workbook);
        ASSERT_TRUE(read.has_value());
        const XlsxSheet* sheet = read->Sheet(c.sheet);
        ASSERT_NE(sheet, nullptr);
        EXPECT_EQ(sheet->Texts(1).value(0), c.firstCell);
    }
}

// Where the workbook cannot go is told before the login and the first lookup: never over the
// result file it is made from, nor into a folder that takes no file.
TEST_F(CliTest, AWorkbookThatCannotBeWrittenIsRefusedBeforeAnyRequest) {
    const QString values = ImportFile({QStringLiteral("110101"), QStringLiteral("310101")});
    // A text file under an .xlsx name, so that the name alone gives no reason to refuse it as a
    // workbook; what counts is that both paths lead to the same file.
    const QString result = File(QStringLiteral("结果.xlsx"));
    const QByteArray earlier = AnsiLines({QStringLiteral("110101-北京市东城区")});
    const struct {
        const char* label;
        // The second case spells the path relative to the working folder, through bin and back.
        // Comparing the two strings would miss it, so the paths have to be resolved first.
        QStringList arguments;
        // Naming the result file as the workbook is a mistake in the command, hence kUsageOrInput;
        // a place that can't be written is kWorkbookFailed.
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
        // Written afresh for each case, so that the last check shows what this run did to the
        // file.
        WriteBytes(result, earlier);
        service_->ClearRequests();
        // --export works on a finished result file and takes no login, so the login options are
        // left out for it.
        const QStringList login = c.arguments.first() == u"--export" ? QStringList() : DemoLogin();
        const Finished run = Run(login + c.arguments, kDemoPasswordLine);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.Err().toStdString();
        EXPECT_TRUE(run.Err().contains(c.says)) << run.Err().toStdString();
        EXPECT_FALSE(run.Err().contains(QStringLiteral("已导出"))) << run.Err().toStdString();
        // Requests() and not LookupBodies(): the login must not have been sent either.
        EXPECT_TRUE(service_->Requests().empty());
        EXPECT_EQ(ReadBytes(result), earlier);
    }
}

TEST_F(CliTest, ExportConvertsAResultFileWithoutALogin) {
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

    // The message must name the file that is missing, not the workbook, which exists by now from
    // the export above.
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
// Sent during the long wait between two lookups, the interrupt finds one finished line; the
// program must still write the workbook before it ends.
TEST_F(CliTest, XlsxAfterAnInterruptHoldsTheLinesWrittenAndTheContinueKeepsIt) {
    const QString import = ImportFile(TenAddresses());
    const QString result = File(QStringLiteral("结果.txt"));
    const QString workbook = File(QStringLiteral("结果.xlsx"));
    QProcess process;
    // Start() and Collect() in place of Run(), because the signal has to be sent while the program
    // is running. The delay of 30000 keeps the second lookup from starting before the signal
    // arrives.
    Start(process,
          QStringList{QStringLiteral("--delay"), QStringLiteral("30000"), QStringLiteral("--xlsx"),
                      workbook} +
              DemoLogin() + QStringList{import, result},
          kDemoPasswordLine);
    QByteArray out;
    // Waits for the first line; an earlier signal could leave the result file empty, with nothing
    // to export.
    ASSERT_TRUE(WaitForLines(process, 1, out));
    ASSERT_EQ(::kill(static_cast<pid_t>(process.processId()), SIGINT), 0);
    const Finished run = Collect(process);
    // 130 is 128 + 2, the shell's usual code for a program ended by SIGINT.
    EXPECT_EQ(run.exitCode, 130) << run.Err().toStdString();
    // The continue command repeats --xlsx with its path, so that the continued run writes the
    // workbook too.
    EXPECT_TRUE(
        run.Err().contains(QStringLiteral("--xlsx ") + workbook + QStringLiteral(" --continue")))
        << run.Err().toStdString();
    const std::optional<XlsxWorkbook> read = ReadXlsx(workbook);
    ASSERT_TRUE(read.has_value());
    ASSERT_EQ(read->sheets.size(), 2); // the summary and the one kind
    EXPECT_EQ(ResultLines(result).size(), 1);
    EXPECT_EQ(read->sheets[1].Texts(1).value(0), "10.0.0.1");
}
#endif

} // namespace
