// The Excel workbook of a result file, read back from the written .xlsx: sheets, headings,
// cells and their types, the frozen heading row, the printing and the ignored "number stored as
// text", what is left out and what goes to "其他", and the summary sheet's counts and charts.
#include "ansi_codepage.h"
#include "result_workbook.h"
#include "result_workbook_testing.h"
#include "test_support_core.h"
#include "xlsx_reader.h"

#include <QLockFile>

using namespace varnel;
using namespace varnel::test;

namespace {

QString U(const char* utf8) {
    return QString::fromUtf8(utf8);
}

class ResultWorkbookTest : public ::testing::Test {
protected:
    QString WriteResultFile(const QStringList& lines) {
        const QString path = dir_.filePath(U("查询结果_批量.txt"));
        QByteArray bytes;
        for (const QString& line : lines)
            bytes += EncodeAnsi(line) + "\r\n";
        WriteBytes(path, bytes);
        return path;
    }
    XlsxWorkbook Export(const QStringList& lines) {
        const QString workbook = dir_.filePath(U("结果.xlsx"));
        QString error;
        EXPECT_TRUE(ExportResultWorkbook(WriteResultFile(lines), workbook, &error))
            << error.toStdString();
        std::optional<XlsxWorkbook> read = ReadXlsx(workbook);
        EXPECT_TRUE(read.has_value());
        return read.value_or(XlsxWorkbook());
    }

    QTemporaryDir dir_;
};

TEST_F(ResultWorkbookTest, EveryKindAndOutcomeIsARowOfTextCellsUnderBoldFrozenHeadings) {
    const QStringList lines{
        U("6222020200112233445-中国工商银行-借记卡-北京-北京-Luhn校验:通过"),
        U("62220202-输入的卡号长度在12-19位"),
        U("6222020200112233446-服务繁忙"),
        U("13800138000-中国移动-北京-北京"),
        U("13800138001-错误的用户"),
        U("000110-0001"),
        U("999999-身份证行政区划代码不存在"),
        U("8.8.8.8 - 美国 Google公共DNS"),
        U("1.2.3.4 - 当前用户剩余查询次数为0"),
    };
    const XlsxWorkbook workbook = Export(lines);
    ASSERT_EQ(workbook.SheetNames(),
              (QStringList{U("汇总"), U("银行卡"), U("手机"), U("身份证行政区划"), "IP"}));

    const struct {
        const char* sheet;
        const char* cells; // the range that Excel is told holds text of digits on purpose
        QList<QStringList> rows;
    } expected[] = {
        {"银行卡",
         "A1:G4",
         {{U("卡号"), U("银行"), U("卡类型"), U("省份"), U("城市"), U("Luhn校验"), U("结果")},
          {"6222020200112233445", U("中国工商银行"), U("借记卡"), U("北京"), U("北京"), U("通过")},
          {"62220202", "", "", "", "", "", U("输入的卡号长度在12-19位")},
          {"6222020200112233446", "", "", "", "", "", U("服务繁忙")}}},
        {"手机",
         "A1:E3",
         {{U("手机号"), U("运营商"), U("省份"), U("城市"), U("结果")},
          {"13800138000", U("中国移动"), U("北京"), U("北京")},
          {"13800138001", "", "", "", U("错误的用户")}}},
        {"身份证行政区划",
         "A1:C3",
         {{U("行政区划代码"), U("行政区划"), U("结果")},
          {"000110", "0001"},
          {"999999", "", U("身份证行政区划代码不存在")}}},
        {"IP",
         "A1:C3",
         {{U("IP地址"), U("归属地"), U("结果")},
          {"8.8.8.8", U("美国 Google公共DNS")},
          {"1.2.3.4", "", U("当前用户剩余查询次数为0")}}},
    };
    for (const auto& e : expected) {
        SCOPED_TRACE(e.sheet);
        const XlsxSheet* sheet = workbook.Sheet(U(e.sheet));
        ASSERT_NE(sheet, nullptr);
        ASSERT_EQ(sheet->rows.size(), e.rows.size());
        for (qsizetype row = 0; row < e.rows.size(); ++row) {
            EXPECT_EQ(sheet->Texts(row), e.rows[row]) << row;
            for (const XlsxCell& cell : sheet->rows[row]) {
                if (cell.text.isEmpty())
                    continue;
                // Digits stay text: no cell is a number or a date.
                EXPECT_TRUE(cell.type == u"inlineStr" || cell.type == u"s")
                    << cell.text.toStdString();
                EXPECT_EQ(workbook.boldStyles.value(cell.style), row == 0)
                    << cell.text.toStdString();
            }
        }
        EXPECT_EQ(sheet->frozenPane, "A2");
        ASSERT_EQ(sheet->widths.size(), e.rows[0].size());
        EXPECT_EQ(sheet->ignoredErrors, (QHash<QString, QString>{{"numberStoredAsText", e.cells}}));
        // Landscape, one page wide and as many long as it takes, the headings on every page.
        EXPECT_EQ(sheet->pageSetup.value("orientation"), "landscape");
        EXPECT_EQ(sheet->pageSetup.value("fitToWidth", "1"), "1");
        EXPECT_EQ(sheet->pageSetup.value("fitToHeight", "1"), "0");
        EXPECT_TRUE(sheet->fitToPage);
        EXPECT_TRUE(sheet->printTitles.endsWith(U("!$1:$1")) &&
                    sheet->printTitles.contains(sheet->name))
            << sheet->printTitles.toStdString();
    }
    // Wide enough for the longest text: 19 digits, or 6 Chinese characters at two widths each.
    const XlsxSheet* cards = workbook.Sheet(U("银行卡"));
    EXPECT_GE(cards->widths[0], 19);
    EXPECT_GE(cards->widths[1], 12);
}

TEST_F(ResultWorkbookTest, AContinuedBatchHasOneRowPerValueAndOtherLinesGoWhole) {
    const QStringList lines{
        U("13800138000-中国移动-北京-北京"),
        U("13800138001-错误的用户"),
        U("备注：下面是续查"),
        U("13800138001-中国移动-北京-北京"),
        U("13800138002-当前用户剩余查询次数为0"), // not asked again: it stays
        "",
        U("6222-手工改过的行"),
    };
    const XlsxWorkbook workbook = Export(lines);
    ASSERT_EQ(workbook.SheetNames(), (QStringList{U("汇总"), U("手机"), U("其他")}));
    const XlsxSheet* mobiles = workbook.Sheet(U("手机"));
    ASSERT_EQ(mobiles->rows.size(), 4);
    EXPECT_EQ(mobiles->Texts(1).value(0), "13800138000");
    EXPECT_EQ(mobiles->Texts(2), (QStringList{"13800138001", U("中国移动"), U("北京"), U("北京")}));
    EXPECT_EQ(mobiles->Texts(3).value(4), U("当前用户剩余查询次数为0"));
    const XlsxSheet* other = workbook.Sheet(U("其他"));
    ASSERT_EQ(other->rows.size(), 3);
    EXPECT_EQ(other->Texts(0), QStringList{U("内容")});
    EXPECT_EQ(other->Texts(1), QStringList{U("备注：下面是续查")});
    EXPECT_EQ(other->Texts(2), QStringList{U("6222-手工改过的行")});
    EXPECT_EQ(other->ignoredErrors.value("numberStoredAsText"), "A1:A3");
    // The summary counts the rows the sheets hold: the stop asked again is not one.
    const XlsxSheet* summary = workbook.Sheet(U("汇总"));
    ASSERT_NE(summary, nullptr);
    EXPECT_EQ(summary->Texts(1), (QStringList{U("手机"), "3", "2", "1"}));
    EXPECT_EQ(summary->Texts(2), (QStringList{U("其他"), "2"}));
}

// A mobile run refused for the account at its first value, one not shaped like a mobile
// number: the line's grammar fits every kind alike, so a guess puts it in "其他". The run that
// wrote the file knows its kind.
TEST_F(ResultWorkbookTest, AFileOfOneRunIsReadAsThatRunsKindWhereTheGuessFails) {
    const QString line = U("1380013800-当前用户剩余查询次数为0");
    const QString result = WriteResultFile({line});
    const QString path = dir_.filePath(U("结果.xlsx"));
    const struct {
        std::optional<LookupKind> kind;
        const char* sheet;
        QStringList row;
    } cases[] = {
        {std::nullopt, "其他", {line}},
        {LookupKind::mob, "手机", {"1380013800", "", "", "", U("当前用户剩余查询次数为0")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sheet);
        QString error;
        ASSERT_TRUE(ExportResultWorkbook(result, path, &error, nullptr, c.kind))
            << error.toStdString();
        const std::optional<XlsxWorkbook> workbook = ReadXlsx(path);
        ASSERT_TRUE(workbook.has_value());
        EXPECT_EQ(workbook->SheetNames(), (QStringList{U("汇总"), U(c.sheet)}));
        const XlsxSheet* sheet = workbook->Sheet(U(c.sheet));
        ASSERT_NE(sheet, nullptr);
        ASSERT_EQ(sheet->rows.size(), 2);
        EXPECT_EQ(sheet->Texts(1), c.row);
    }
}

TEST_F(ResultWorkbookTest, TheSummaryCountsEachKindsLinesAndSuccessesByProvinceOperatorAndBank) {
    // A mobile success whose city is "-".
    auto mobileLine = [](int i, const char* province) {
        return QStringLiteral("138001380%1-%2-%3--")
            .arg(i, 2, 10, QChar(u'0'))
            .arg(i % 2 ? U("中国移动") : U("中国联通"), U(province));
    };
    QStringList lines{
        U("6222020200112233445-中国工商银行-借记卡-北京-北京-Luhn校验:通过"),
        U("6228480200112233445-中国农业银行-借记卡-上海-上海-Luhn校验:通过"),
        U("6222020200112233446-中国工商银行-借记卡-北京-北京-Luhn校验:未通过"),
        U("62220202-输入的卡号长度在12-19位"),
        U("6222020200112233447-服务繁忙"),
    };
    // Eleven provinces, the first twice: the chart shows the ten largest.
    const char* provinces[] = {"北京", "北京", "天津", "河北", "山西", "辽宁",
                               "吉林", "上海", "江苏", "浙江", "安徽", "福建"};
    for (int i = 0; i < 12; ++i)
        lines << mobileLine(i + 1, provinces[i]);
    lines << U("13800138099-手机号码格式不正确") << U("110101-北京市东城区")
          << U("440305-广东省深圳市南山区") << U("000110-0001")
          << U("999999-身份证行政区划代码不存在") << U("8.8.8.8 - 美国 Google公共DNS")
          << U("1.2.3.4 - 错误的用户");
    const XlsxWorkbook workbook = Export(lines);
    ASSERT_EQ(workbook.SheetNames().value(0), U("汇总"));
    const XlsxSheet& summary = workbook.sheets[0];

    QList<QStringList> expected{
        {U("查询类型"), U("行数"), U("成功"), U("失败")},
        {U("银行卡"), "5", "3", "2"},
        {U("手机"), "13", "12", "1"},
        {U("身份证行政区划"), "4", "3", "1"},
        {"IP", "2", "1", "1"},
        {},
        {U("银行卡归属省份"), U("数量")},
        {U("北京"), "2"},
        {U("上海"), "1"},
        {},
        {U("发卡银行"), U("数量")},
        {U("中国工商银行"), "2"},
        {U("中国农业银行"), "1"},
        {},
        {U("手机号归属省份"), U("数量")},
        {U("北京"), "2"},
    };
    for (int i = 2; i < 12; ++i)
        expected << QStringList{U(provinces[i]), "1"};
    expected << QStringList{} << QStringList{U("手机号运营商"), U("数量")}
             << QStringList{U("中国移动"), "6"} << QStringList{U("中国联通"), "6"} << QStringList{}
             << QStringList{U("身份证归属省份"), U("数量")} << QStringList{U("北京市"), "1"}
             << QStringList{U("广东省"), "1"} << QStringList{U("未知"), "1"};
    ASSERT_EQ(summary.rows.size(), expected.size());
    for (qsizetype row = 0; row < expected.size(); ++row) {
        EXPECT_EQ(summary.Texts(row), expected[row]) << row;
        const bool heading = row == 0 || expected[row].value(1) == U("数量");
        for (qsizetype column = 0; column < summary.rows[row].size(); ++column) {
            const XlsxCell& cell = summary.rows[row][column];
            EXPECT_EQ(workbook.boldStyles.value(cell.style), heading) << row;
            // Counts are numbers, so Excel sums and charts them.
            EXPECT_EQ(cell.type.isEmpty(), column > 0 && !heading) << row << " " << column;
        }
    }
    EXPECT_EQ(summary.ignoredErrors.value("numberStoredAsText"), "A1:D35");
    EXPECT_EQ(summary.pageSetup.value("orientation"), "landscape");
    EXPECT_TRUE(summary.fitToPage);

    // One bar chart per province table, of its ten largest rows, the largest on top.
    const struct {
        const char* part;
        const char* title;
        const char* rows;
    } charts[] = {
        {"xl/charts/chart1.xml", "银行卡归属省份（前十）", "$8:$9"},
        {"xl/charts/chart2.xml", "手机号归属省份（前十）", "$16:$25"},
        {"xl/charts/chart3.xml", "身份证归属省份（前十）", "$33:$35"},
    };
    for (const auto& c : charts) {
        SCOPED_TRACE(c.part);
        const QString xml = QString::fromUtf8(workbook.parts.value(c.part));
        const QStringList rows = QString::fromUtf8(c.rows).split(u':');
        EXPECT_TRUE(xml.contains(U("<c:barDir val=\"bar\"/>")));
        EXPECT_TRUE(xml.contains(U(c.title)));
        EXPECT_TRUE(xml.contains(U("'汇总'!$A%1:$A%2").arg(rows[0], rows[1])));
        EXPECT_TRUE(xml.contains(U("'汇总'!$B%1:$B%2").arg(rows[0], rows[1])));
        EXPECT_TRUE(xml.contains(U("<c:orientation val=\"maxMin\"/>")));
    }
    EXPECT_FALSE(workbook.parts.contains("xl/charts/chart4.xml"));
}

TEST_F(ResultWorkbookTest, AFailureNamesTheFileAndTheReasonAndLeavesTheOldWorkbook) {
    const QString workbook = dir_.filePath("old.xlsx");
    {
        QFile file(workbook);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("old");
    }
    const QString missing = dir_.filePath(U("没有的.txt"));
    QString error;
    EXPECT_FALSE(ExportResultWorkbook(missing, workbook, &error));
    EXPECT_TRUE(error.contains(missing) && error.contains(U("文件不存在"))) << error.toStdString();

    const QString empty = WriteResultFile({});
    EXPECT_FALSE(ExportResultWorkbook(empty, workbook, &error));
    EXPECT_TRUE(error.contains(U("没有查询结果"))) << error.toStdString();

    const QString nowhere = dir_.filePath(U("没有的文件夹/结果.xlsx"));
    const QString result = WriteResultFile({U("110101-北京市东城区")});
    EXPECT_FALSE(ExportResultWorkbook(result, nowhere, &error));
    EXPECT_TRUE(error.contains(nowhere) && error.contains(U("（"))) << error.toStdString();

    QFile old(workbook);
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), "old");
}

// Never over the result file it is made from, however spelled; an interrupt before the
// workbook is in place keeps the old one.
TEST_F(ResultWorkbookTest, NeitherTheResultFileNorTheOldWorkbookIsWrittenOver) {
    const QString result = dir_.filePath(U("查询结果_名单.xlsx"));
    const QByteArray lines = EncodeAnsi(U("110101-北京市东城区")) + "\r\n";
    WriteBytes(result, lines);
    for (const QString& spelled : {result, dir_.path() + U("/./查询结果_名单.xlsx")}) {
        QString error;
        EXPECT_FALSE(ExportResultWorkbook(result, spelled, &error));
        EXPECT_TRUE(error.contains(U("就是查询结果文件本身"))) << error.toStdString();
        EXPECT_FALSE(CanExportTo(result, spelled));
        EXPECT_EQ(ReadBytes(result), lines);
    }
    const QString workbook = dir_.filePath(U("旧.xlsx"));
    WriteBytes(workbook, "old");
    EXPECT_TRUE(CanExportTo(result, workbook));
    QString error;
    EXPECT_FALSE(ExportResultWorkbook(result, workbook, &error, [] { return true; }));
    EXPECT_EQ(error, ExportInterruptedMessage());
    EXPECT_EQ(ReadBytes(workbook), "old");
}

// A killed export's scratch folder goes at the next export; one whose export still runs (its
// lock held) stays.
TEST_F(ResultWorkbookTest, AnExportRemovesTheScratchFoldersOfKilledOnes) {
    const QString temp = dir_.filePath(U("temp")); // ASCII: the variables are narrow on Windows
    ASSERT_TRUE(QDir().mkpath(temp));
    // The temporary folder by its variables on every platform, put back after the export.
    const QList<const char*> names{"TMPDIR", "TMP", "TEMP"};
    QList<QByteArray> oldTemp;
    for (const char* name : names) {
        oldTemp << qgetenv(name);
        qputenv(name, QDir::toNativeSeparators(temp).toLocal8Bit());
    }
    EXPECT_EQ(QDir::tempPath(), temp);
    const QString live = temp + U("/varnel-export-live01");
    const QString dead = temp + U("/varnel-export-dead01");
    for (const QString& folder : {live, dead}) {
        ASSERT_TRUE(QDir().mkpath(folder));
        WriteBytes(folder + U("/workbook.xlsx"), "part");
    }
    QLockFile held(live + U("/export.lock"));
    held.setStaleLockTime(0);
    ASSERT_TRUE(held.tryLock(0));
    // As a killed process leaves it: a lock as this process writes one (name, host and the rest
    // as Qt spells them on this platform), with the id of no running process.
    QByteArray mine;
    {
        QLockFile sample(temp + U("/sample.lock"));
        ASSERT_TRUE(sample.tryLock(0));
        mine = ReadBytes(temp + U("/sample.lock"));
    }
    ASSERT_TRUE(mine.contains('\n'));
    WriteBytes(dead + U("/export.lock"), "2147483600" + mine.mid(mine.indexOf('\n')));

    const XlsxWorkbook read = Export({U("110101-北京市东城区")});
    for (qsizetype i = 0; i < names.size(); ++i) {
        if (oldTemp[i].isNull())
            qunsetenv(names[i]);
        else
            qputenv(names[i], oldTemp[i]);
    }
    EXPECT_FALSE(read.sheets.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(dead));
    EXPECT_TRUE(QFileInfo::exists(live + U("/workbook.xlsx")));
    EXPECT_EQ(QDir(temp).entryList(QDir::Dirs | QDir::NoDotAndDotDot),
              QStringList{U("varnel-export-live01")});
}

// Excel takes 32,767 characters in a cell: a longer text is cut there, and a character of two
// UTF-16 units that the cut would halve goes whole.
TEST(WorkbookCellTextTest, ALongTextIsCutAtExcelsLimitNeverInsideAPair) {
    const QString pair = QString::fromUcs4(U"\U0001F600", 1);
    const struct {
        QString text;
        QString cell;
    } cases[] = {
        {QString(32767, u'a'), QString(32767, u'a')},
        {QString(32768, u'a'), QString(32767, u'a')},
        {QString(32766, u'a') + pair, QString(32766, u'a')},
        {QString(32765, u'a') + pair + u'b', QString(32765, u'a') + pair},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.size());
        const QString cell = WorkbookCellText(c.text);
        // Their ends, so a failure shows where the cut went wrong.
        EXPECT_EQ(cell.size(), c.cell.size());
        EXPECT_EQ(cell.right(3), c.cell.right(3));
        EXPECT_TRUE(cell == c.cell);
    }
}

} // namespace
