// varnel-batch: the same batch as the window gives the same result file.
#include "cli_harness.h"

using namespace varnel;
using namespace varnel::test;

namespace {

// Checks the result file from two sides. The first test runs the same 20 values of a kind through
// RunBatch in this process and through the program, then compares the files, the lookup requests
// and standard output; that proves the two equal, not correct. The second compares the program's
// file with bytes written out in the table, so a change that affects both ways of running shows up
// as well. The lists mix good values with malformed, empty and unknown ones, and the runs must
// still end as fully done.
TEST_F(CliTest, GivesTheWindowsResultFileByteForByteForEveryKind) {
    const struct {
        LookupKind kind;
        QStringList values;
        // The card list holds an emoji, which code page 936 has no code for, so its import has to
        // be UTF-8. The Chinese text in the uid list does fit the code page.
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
    // For the runs in this process; the program logs in by itself with DemoLogin().
    LogIn();
    for (const auto& c : cases) {
        const QString name = InfoFor(c.kind).name;
        SCOPED_TRACE(name.toStdString());
        // Guards the table: the line count and the 20/20 progress text below are written for this
        // length.
        ASSERT_EQ(c.values.size(), 20);
        const QString importPath = ImportFile(c.values, name + QStringLiteral(".txt"), c.utf8);
        // One import file feeds both sides: its lines are read here for the run in this process,
        // and the program gets the path.
        const ImportReading reading = ReadImportLines(importPath);
        ASSERT_TRUE(reading.ok());

        const QString windowResult = File(QStringLiteral("窗口_") + name + QStringLiteral(".txt"));
        service_->ClearRequests();
        ListRunHost host(reading.lines, windowResult);
        // Without a finished run here there is nothing to compare the program with.
        ASSERT_EQ(RunBatch(c.kind, host).end, RunEnd::Finished);
        // Has to be taken before the service is cleared for the program's run, so that the two
        // sets of requests stay apart.
        const auto windowRequests = LookupBodies();

        // Its own result file, since the program would find a batch already finished in the
        // window's.
        const QString cliResult = File(QStringLiteral("命令行_") + name + QStringLiteral(".txt"));
        service_->ClearRequests();
        const Finished run = Run(QStringList{QStringLiteral("--kind"), name,
                                             QStringLiteral("--delay"), QStringLiteral("10")} +
                                     DemoLogin() + QStringList{importPath, cliResult},
                                 kDemoPasswordLine);
        EXPECT_EQ(run.exitCode, batch::kAllDone) << run.Err().toStdString();
        // Equal files could still hide a value that was sent in another form, in another order or
        // twice; equal request bodies rule that out.
        EXPECT_EQ(LookupBodies(), windowRequests);

        const QByteArray expected = ReadBytes(windowResult);
        // Values that fail, and the empty one, get a line too, so 20 values give 20 lines.
        EXPECT_EQ(ResultLines(windowResult).size(), 20);
        EXPECT_EQ(ReadBytes(cliResult), expected);
        // Standard output: the lines as the file holds them, and nothing else.
        EXPECT_EQ(QString::fromUtf8(run.out), DecodeAnsi(expected).replace(u'\r', QString()));
        // Progress and closing messages belong to standard error, which leaves standard output
        // with result lines alone for a pipe.
        EXPECT_TRUE(run.Err().contains(QStringLiteral("进度 20/20（100%）")))
            << run.Err().toStdString();
        EXPECT_TRUE(run.Err().contains(QStringLiteral("本次批量查询结束")));
    }
}

// The result file's bytes for each kind, written out here (code page 936, CR LF): a success, a
// failure that goes on, and one more; a changed piece of a line fails this.
TEST_F(CliTest, WritesEachKindsLinesAsTheseBytes) {
    // Some byte strings are split where the text seems to run on, as between \xDA and 12-19 or
    // between \xB2 and DNS. A hex escape takes in every hex digit that follows, so \xDA12 would be
    // read as one number too large for a char. Closing the literal ends the escape, and the
    // compiler joins the pieces afterwards. Keep these splits when changing a line.
    const struct {
        LookupKind kind;
        QStringList values;
        const char* ipReply; // queued for the first lookup, if any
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
        // A queued reply is meant for one row; one that was not used up must not answer a lookup
        // of a later row.
        service_->ClearQueuedReplies();
        if (c.ipReply)
            service_->EnqueueReply(PathOf(LookupKind::ip), c.ipReply);
        const QString result = File(QStringLiteral("结果_") + name + QStringLiteral(".txt"));
        // The ip kind has two rows and so the same result name twice. Without the removal, the
        // three lines of the first would still be in the file when the second is compared.
        QFile::remove(result);
        const Finished run = Run(QStringList{QStringLiteral("--kind"), name,
                                             QStringLiteral("--delay"), QStringLiteral("10")} +
                                     DemoLogin() + QStringList{ImportFile(c.values), result},
                                 kDemoPasswordLine);
        // In the card row three of the four values fail, and the run still counts as all done: a
        // failure reported for a value is a result, not a failure of the batch.
        EXPECT_EQ(run.exitCode, batch::kAllDone) << run.Err().toStdString();
        // The whole file is compared, so a missing last CR LF or an extra line fails as well.
        EXPECT_EQ(ReadBytes(result), c.bytes);
    }
}

} // namespace
