// The import's readers: workbooks (cells of every kind, sheets, columns, the heading row), CSV
// files, the clipboard's text, and every source that is refused with its message.
#include "ansi_codepage.h"
#include "import_fixtures.h"
#include "import_readers.h"
#include "import_source.h"
#include "result_line.h"
#include "result_workbook.h"
#include "test_support_core.h"

#include <QJsonDocument>
#include <QTemporaryDir>

using namespace varnel;
using namespace varnel::test;
using Kind = FixtureCell::Kind;
using Failure = ImportReading::Failure;

namespace {

QString U(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// Goes the way of a file import without a file: the reader is picked from the name and the bytes
// together, then given the same bytes. The name matters to the tests, as "list.csv" splits at
// commas and "list.tsv" at tabs.
ImportTable ReadBytes(const QString& name, const QByteArray& bytes,
                      const ImportChoice& choice = {}) {
    return ReaderFor(name, bytes)->Read(bytes, choice);
}

ImportTable ReadWorkbook(const QByteArray& bytes, const ImportChoice& choice = {}) {
    return ReadBytes(QStringLiteral("list.xlsx"), bytes, choice);
}

// Shows which sheet columns the table kept. Columns without cells are left out of it, so a list
// index and a letter can differ: "A", "C" means that index 1 is column C.
QStringList Letters(const ImportTable& table) {
    QStringList letters;
    for (const ImportColumn& column : table.columns)
        letters << column.Letter();
    return letters;
}

// The one column of a workbook with cells in column A.
QStringList ColumnACells(const QList<FixtureCell>& cells, bool inlineStrings = false) {
    const ImportTable table = ReadWorkbook(MakeWorkbook({{"Sheet1", cells}}, inlineStrings));
    EXPECT_TRUE(table.ok()) << table.message.toStdString();
    // A failed read has no columns; returning an empty list lets the caller's comparison fail with
    // a message instead of calling first() on nothing.
    if (table.columns.isEmpty())
        return {};
    return table.columns.first().cells;
}

// Each case is a workbook whose only cell is A1, so one column with one cell must come back, along
// with whether its digits can still be relied on.
TEST(WorkbookReader, CellsAsTheSpreadsheetShowsThem) {
    struct Case {
        const char* label;
        FixtureCell cell;
        QString shown;
        bool lost = false;
    };
    // The line is drawn at 15 digits, the precision a spreadsheet keeps. 6222020200112233 has 16
    // and counts as lost even though a double can hold that value exactly, because the sheet
    // cannot show whether the digits typed were the same.
    const Case cases[] = {
        {"shared string", {0, 0, Kind::Text, "13800138000"}, "13800138000"},
        {"Chinese text", {0, 0, Kind::Text, U("手机号码")}, U("手机号码")},
        {"text with blanks kept", {0, 0, Kind::Text, " 8.8.8.8 "}, " 8.8.8.8 "},
        {"whole number", {0, 0, Kind::Number, {}, 13800138000.0}, "13800138000"},
        {"six digits", {0, 0, Kind::Number, {}, 110101}, "110101"},
        {"zero", {0, 0, Kind::Number, {}, 0}, "0"},
        {"negative", {0, 0, Kind::Number, {}, -42}, "-42"},
        {"fraction as written", {0, 0, Kind::Number, {}, 0.5}, "0.5"},
        {"15 digits are exact", {0, 0, Kind::Number, {}, 123456789012345.0}, "123456789012345"},
        {"16 digits lost", {0, 0, Kind::Number, {}, 6222020200112233.0}, "6222020200112233", true},
        {"19 digits lost", {0, 0, Kind::Number, {}, 6222020200112233445.0}, "", true},
        {"formula's cached number",
         {0, 0, Kind::FormulaNumber, {}, 13800138000.0, "=B1"},
         "13800138000"},
        {"formula's cached text", {0, 0, Kind::FormulaText, "8.8.8.8", 0, "=B1"}, "8.8.8.8"},
        {"boolean", {0, 0, Kind::Boolean, {}, 1}, "TRUE"},
    };
    for (const Case& c : cases) {
        const ImportTable table = ReadWorkbook(MakeWorkbook({{"Sheet1", {c.cell}}}));
        ASSERT_TRUE(table.ok()) << c.label << ": " << table.message.toStdString();
        ASSERT_EQ(table.columns.size(), 1) << c.label;
        const ImportColumn& column = table.columns.first();
        // The 19-digit case leaves its text empty, since its last digits are already gone in the
        // double; for it only the lost mark is checked.
        if (!c.shown.isEmpty())
            EXPECT_EQ(column.cells, QStringList{c.shown}) << c.label;
        // Lost rows are counted from 1 as in the spreadsheet, so the cell at row 0 is reported as
        // 1.
        EXPECT_EQ(column.lostDigitRows, c.lost ? QList<int>{1} : QList<int>{}) << c.label;
    }
}

// How other programs write number cells (LibreOffice, WPS, scripts): exponents, ".0".
TEST(WorkbookReader, NumberTextsOfOtherWriters) {
    struct Case {
        const char* written;
        const char* shown;
        bool lost;
    };
    // Whole numbers are written out without exponent or ".0" before their digits are counted.
    // 6.2220202001122304E+18 has 17 digits and gets two zeros to reach 19, so it is lost; 1E+15
    // becomes 16 digits and is lost as well, while 999999999999999 with 15 is not. A fraction such
    // as 1.5E-3 keeps its written form. The huge exponent stays as written but is marked lost,
    // since spelling it out would take a text of that many zeros.
    const Case cases[] = {
        {"13800138000", "13800138000", false},
        {"1.3800138E10", "13800138000", false},
        {"1.3800138E+10", "13800138000", false},
        {"13800138000.0", "13800138000", false},
        {"110101.000", "110101", false},
        {"1E+15", "1000000000000000", true},
        {"999999999999999", "999999999999999", false},
        {"6.2220202001122304E+18", "6222020200112230400", true},
        {"1.5E-3", "1.5E-3", false},
        {"0.000", "0", false},
        {"1E+999999999999999999", "1E+999999999999999999", true},
    };
    for (const Case& c : cases) {
        // The number text goes into the XML by hand, because libxlsxwriter would choose its own
        // way of writing it.
        const QByteArray sheet =
            QByteArray("<row r=\"1\"><c r=\"A1\"><v>") + c.written + "</v></c></row>";
        const ImportTable table = ReadWorkbook(MakeZip(SheetXmlParts(sheet)));
        ASSERT_TRUE(table.ok()) << c.written << ": " << table.message.toStdString();
        ASSERT_EQ(table.columns.size(), 1) << c.written;
        EXPECT_EQ(table.columns.first().cells, QStringList{c.shown}) << c.written;
        EXPECT_EQ(!table.columns.first().lostDigitRows.isEmpty(), c.lost) << c.written;
    }
}

// Covers the forms in which a text can be stored and the positions of cells that do not say where
// they are. The empty third text leaves a gap, which must stay as an empty cell so that later rows
// keep their numbers.
TEST(WorkbookReader, SharedAndInlineStringsRichTextAndEmptyCells) {
    // libxlsxwriter's two ways of writing text cells give the same column.
    const QList<FixtureCell> cells = TextColumn(0, {U("手机号"), "13800138000", "", "13900001111"});
    const QStringList expected{U("手机号"), "13800138000", "", "13900001111"};
    EXPECT_EQ(ColumnACells(cells, false), expected);
    EXPECT_EQ(ColumnACells(cells, true), expected);

    // Trailing empty cells (formatted blanks, empty strings) are dropped.
    QList<FixtureCell> withBlanks = cells;
    // Row 6 is below the last text in row 3; if the blank counted, the column would have seven
    // cells instead of four.
    withBlanks.append({6, 0, Kind::Blank});
    withBlanks.append({7, 0, Kind::Text, ""});
    EXPECT_EQ(ColumnACells(withBlanks), expected);

    // Rich text runs join; a phonetic reading is no part of the text; rows and cells without r.
    const QByteArray sheet = "<row><c t=\"s\"><v>0</v></c><c t=\"inlineStr\"><is><r><t>13</t></r>"
                             "<r><t>800138000</t></r><rPh><t>x</t></rPh></is></c></row>"
                             "<row><c t=\"s\"><v>1</v></c></row>";
    // Index 0 is a rich text with a phonetic reading, index 1 a card number stored as text. Its 19
    // digits must come through whole, since only number cells lose digits.
    const QByteArray shared =
        "<si><r><t>卡</t></r><r><t>号</t></r><rPh sb=\"0\" eb=\"1\">"
        "<t>カ</t></rPh></si><si><t xml:space=\"preserve\">6222020200112233445"
        "</t></si>";
    const ImportTable table = ReadWorkbook(MakeZip(SheetXmlParts(sheet, shared)));
    ASSERT_TRUE(table.ok()) << table.message.toStdString();
    // Without r the place comes from counting: the first row's two cells are A1 and B1, and the
    // second row's only cell is A2. Column B therefore ends after one cell.
    ASSERT_EQ(Letters(table), (QStringList{"A", "B"}));
    EXPECT_EQ(table.columns[0].cells, (QStringList{U("卡号"), "6222020200112233445"}));
    EXPECT_EQ(table.columns[1].cells, QStringList{"13800138000"});

    // Excel writes the sheet's target relative to xl/, other programs from the root.
    QList<ZipPart> parts =
        SheetXmlParts("<row><c t=\"inlineStr\"><is><t>8.8.8.8</t></is></c></row>");
    // Index 1 is the relations part that SheetXmlParts builds. Only the sheet's target is changed,
    // so the reader has to resolve a leading slash from the zip's root.
    parts[1].second.replace("Target=\"worksheets/", "Target=\"/xl/worksheets/");
    const ImportTable rooted = ReadWorkbook(MakeZip(parts));
    ASSERT_TRUE(rooted.ok()) << rooted.message.toStdString();
    // value(0) gives an empty column if there is none, so a wrong result fails the comparison
    // instead of indexing past the end.
    EXPECT_EQ(rooted.columns.value(0).cells, QStringList{"8.8.8.8"});
}

TEST(WorkbookReader, FirstSheetWithDataOrTheOneNamed) {
    // The order is the point: a sheet without cells, a hidden one with a value, then two visible
    // ones with values. Taking the first sheet, or the first with cells, would each give a wrong
    // answer.
    const QByteArray workbook = MakeWorkbook({
        {U("说明"), {}},
        {U("隐藏"), TextColumn(0, {"110101"}), true},
        {U("手机"),
         TextColumn(0, {U("姓名"), U("张三")}) + TextColumn(2, {U("手机"), "13800138000"})},
        {"IP", TextColumn(1, {"8.8.8.8", "1.1.1.1"})},
    });
    const ImportTable first = ReadWorkbook(workbook);
    ASSERT_TRUE(first.ok()) << first.message.toStdString();
    EXPECT_EQ(first.sheetName, U("手机"));
    // The names include the empty and the hidden sheet, although neither was chosen.
    EXPECT_EQ(first.sheetNames, (QStringList{U("说明"), U("隐藏"), U("手机"), "IP"}));
    // Column B has no cells and is not in the table, so the index 1 used below stands for column
    // C.
    EXPECT_EQ(Letters(first), (QStringList{"A", "C"}));
    EXPECT_EQ(DefaultColumn(first), 1); // names in A, mobile numbers in C
    // The heading in the first row is passed over, giving the number beneath it.
    EXPECT_EQ(FirstValue(first, 1), "13800138000");

    // A sheet of other texts first: the sheet of values after it; none anywhere: the first.
    const ImportTable notesFirst = ReadWorkbook(MakeWorkbook(
        {{U("备注"), TextColumn(0, {U("说明")})}, {"IP", TextColumn(0, {"8.8.8.8"})}}));
    EXPECT_EQ(notesFirst.sheetName, "IP");
    const ImportTable noValues = ReadWorkbook(MakeWorkbook(
        {{U("备注"), TextColumn(0, {U("说明")})}, {U("其他"), TextColumn(0, {U("张三")})}}));
    EXPECT_EQ(noValues.sheetName, U("备注"));

    const ImportTable named = ReadWorkbook(workbook, {"ip"}); // any case
    ASSERT_TRUE(named.ok());
    EXPECT_EQ(named.sheetName, "IP");
    EXPECT_EQ(Letters(named), QStringList{"B"});
    // Index 0 is column B here, the only column with cells. Its first row is a value of the same
    // kind as the next, so both lines are kept.
    EXPECT_EQ(ColumnValues(named, 0).lines, (QStringList{"8.8.8.8", "1.1.1.1"}));
    EXPECT_EQ(ReadWorkbook(workbook, {U("隐藏")}).columns.size(), 1); // named: hidden is fine

    const ImportTable missing = ReadWorkbook(workbook, {U("汇总")});
    EXPECT_EQ(missing.failure, Failure::NoSuchSheet);
    // The message lists the sheets there are, so the user can pick a right name.
    EXPECT_TRUE(missing.message.contains(U("说明、隐藏、手机、IP")))
        << missing.message.toStdString();
    // A named sheet without cells is refused like a missing one, and so is a workbook in which no
    // sheet has any.
    EXPECT_EQ(ReadWorkbook(workbook, {U("说明")}).failure, Failure::NoSuchSheet);
    EXPECT_EQ(ReadWorkbook(MakeWorkbook({{"Sheet1", {}}})).failure, Failure::NoSuchSheet);
}

// The first cell is a heading when a value of some kind stands below it and the first cell is not
// of that kind. The table is built by hand, so only ColumnValues is tested, not a reader.
TEST(ImportColumnValues, AHeadingRowIsLeftOutAndSaid) {
    struct Case {
        const char* label;
        QStringList cells;
        QString heading;
    };
    // "110101" is a value in itself, yet above a mobile number it is taken as the heading. The
    // comparison is with the first filled cell below, so an empty cell in between does not hide
    // it. If nothing below is a value, or there is nothing below, the first cell stays in the
    // lines.
    const Case cases[] = {
        {"mobile heading", {U("手机号码"), "13800138000", "13900001111"}, U("手机号码")},
        {"heading with a dot", {"IP.addr", "8.8.8.8"}, "IP.addr"},
        {"card heading", {U("卡号"), "6222020200112233445"}, U("卡号")},
        {"first row is a value", {"13800138000", "13900001111"}, ""},
        {"value of another kind is a heading", {"110101", "13800138000"}, "110101"},
        {"rows below of no kind", {U("备注"), U("张三")}, ""},
        {"first value below after empty cells", {U("证件"), "", "110101"}, U("证件")},
        {"one row only", {U("手机号码")}, ""},
    };
    for (const Case& c : cases) {
        for (const ImportFormat format : {ImportFormat::Workbook, ImportFormat::Csv}) {
            ImportTable table;
            table.format = format;
            table.columns.append({0, c.cells, {}});
            const ImportReading reading = ColumnValues(table, 0);
            ASSERT_TRUE(reading.ok()) << c.label;
            EXPECT_EQ(reading.heading, c.heading) << c.label;
            // Only the heading is removed: the "证件" case still yields two lines, the empty one and
            // "110101".
            EXPECT_EQ(reading.lines, c.heading.isEmpty() ? c.cells : c.cells.mid(1)) << c.label;
        }
        // A text file's lines are all values.
        ImportTable text;
        text.columns.append({0, c.cells, {}});
        EXPECT_EQ(ColumnValues(text, 0).lines, c.cells) << c.label;
        EXPECT_EQ(ColumnValues(text, 0).heading, "") << c.label;
    }
    // With a heading the message gains a second line that quotes it and says it was not imported;
    // an empty heading gives the same message as the form without one.
    EXPECT_EQ(DetectionMessage(LookupKind::mob, U("手机号码")),
              U("当前程序判断是手机归属地查询 如判断有误请手动选择\n第 1 行“手机号码”是标题，"
                "没有导入"));
    EXPECT_EQ(DetectionMessage(LookupKind::mob, QString()), DetectionMessage(LookupKind::mob));
}

TEST(ImportColumnValues, LostDigitsAndTheLimitRefuseTheColumn) {
    // Column A has a heading, a card number as text and one as a number in row index 2; column B
    // is sound. The joined lists are out of row order, which MakeWorkbook sorts.
    const QByteArray workbook = MakeWorkbook(
        {{"Sheet1", TextColumn(0, {U("卡号"), "6222020200112233445"}) +
                        QList<FixtureCell>{{2, 0, Kind::Number, {}, 6222020200112233445.0}} +
                        TextColumn(1, {U("手机"), "13800138000", "13900001111"})}});
    const ImportTable table = ReadWorkbook(workbook);
    ASSERT_TRUE(table.ok());
    // The table itself reads well; the refusal comes only when this column is asked for, so a bad
    // column does not block its neighbour.
    const ImportReading cards = ColumnValues(table, 0);
    EXPECT_EQ(cards.failure, Failure::LostDigits);
    // One damaged number refuses the whole column. Leaving out just that row would import a list
    // that looks complete but is not.
    EXPECT_TRUE(cards.lines.isEmpty());
    // Row index 2 is given to the user as row 3 and cell A3.
    EXPECT_TRUE(cards.message.startsWith(U("第 3 行（单元格 A3）是超过 15 位的数字")))
        << cards.message.toStdString();
    EXPECT_TRUE(cards.message.contains(U("“文本”"))) << cards.message.toStdString();
    // The other column is fine.
    EXPECT_EQ(ColumnValues(table, 1).lines, (QStringList{"13800138000", "13900001111"}));

    // 32,767 values under a heading are taken; one more is refused with the file's message.
    QByteArray csv = "IP\r\n";
    for (int i = 0; i < kMaxBatchValues; ++i)
        csv += "8.8.8.8\r\n";
    // The file has kMaxBatchValues + 1 rows, but the heading does not count as a value.
    const ImportTable atLimit = ReadBytes("list.csv", csv);
    ASSERT_TRUE(atLimit.ok());
    EXPECT_EQ(ColumnValues(atLimit, 0).lines.size(), kMaxBatchValues);
    const ImportTable over = ReadBytes("list.csv", csv + "8.8.8.8\r\n");
    EXPECT_EQ(over.failure, Failure::TooManyValues);
    // The other side is a text of kMaxBatchValues + 1 line ends, so both kinds of source must
    // refuse with the same words.
    EXPECT_EQ(over.message, ReadImportBytes(QByteArray(kMaxBatchValues + 1, '\n')).message);
    // mid(4) cuts off "IP" and its line end, and one value is added. The row count equals that of
    // atLimit, which was accepted, but now the first row is a value too, so there is one too many.
    const ImportTable noHeading = ReadBytes("list.csv", csv.mid(4) + "8.8.8.8\r\n");
    EXPECT_EQ(ColumnValues(noHeading, 0).failure, Failure::TooManyValues);
}

TEST(CsvReader, QuotingLineEndsAndCodePages) {
    struct Case {
        const char* label;
        QByteArray bytes;
        QList<QStringList> columns;
    };
    // Expected cells are listed by column, not by row. In "empty fields and rows" the blank line
    // still counts as a row: column B is empty, empty, "e", while A and C end after their first
    // cell. A quote opens a quoted field only at its start; elsewhere it is text, and text after a
    // closing quote is joined on. The UTF-8 mark must not become part of the first cell, and an
    // empty file is a good read without columns.
    const Case cases[] = {
        {"plain", "a,b\r\nc,d\r\n", {{"a", "c"}, {"b", "d"}}},
        {"quoted delimiter", "\"a,1\",b\n", {{"a,1"}, {"b"}}},
        {"doubled quote", "\"say \"\"hi\"\"\"\n", {{"say \"hi\""}}},
        {"quoted line end", "\"x\r\ny\",2\r\n3,4", {{"x\r\ny", "3"}, {"2", "4"}}},
        {"quote inside unquoted", "a\"b,c\n", {{"a\"b"}, {"c"}}},
        {"text after closing quote", "\"a\"b,c\n", {{"ab"}, {"c"}}},
        {"empty fields and rows", "a,,c\n\n,e\n", {{"a"}, {"", "", "e"}, {"c"}}},
        {"lone CR rows", "1\r2\r", {{"1", "2"}}},
        {"code page 936", EncodeAnsi(U("卡号,手机\r\n")), {{U("卡号")}, {U("手机")}}},
        {"UTF-8 with mark", "\xEF\xBB\xBF" + U("卡号").toUtf8() + ",x", {{U("卡号")}, {"x"}}},
        {"empty file", "", {}},
    };
    for (const Case& c : cases) {
        const ImportTable table = ReadBytes("list.csv", c.bytes);
        ASSERT_TRUE(table.ok()) << c.label << ": " << table.message.toStdString();
        // Has to stop the test on a mismatch, because the loop below indexes both lists by the
        // expected count.
        ASSERT_EQ(table.columns.size(), c.columns.size()) << c.label;
        for (qsizetype i = 0; i < c.columns.size(); ++i)
            EXPECT_EQ(table.columns[i].cells, c.columns[i]) << c.label << " column " << i;
    }
    // A .tsv file is the same with tabs; a comma there is text.
    const ImportTable tabs = ReadBytes("list.tsv", "a,1\tb\n");
    ASSERT_EQ(tabs.columns.size(), 2);
    EXPECT_EQ(tabs.columns[0].cells, QStringList{"a,1"});

    // The quote opens in row 2 and never closes, so the rest of the file would be swallowed as one
    // field. The message names the row where the quote began, which is where the user must look,
    // not the last one.
    const ImportTable open = ReadBytes("list.csv", "a\r\nb,\"c\r\nd\r\n");
    EXPECT_EQ(open.failure, Failure::BadCsv);
    EXPECT_EQ(open.message,
              U("CSV 文件格式有误：第 2 行开始的带引号的内容没有结束的引号，无法导入。"));
}

// A copied cell that contains a line break comes in quotes, so the third row spans two lines of
// text and still has to give one row. The names in column A are no values, which makes index 1 the
// default column.
TEST(PastedTable, TabsAndQuotesAsSpreadsheetsCopy) {
    const ImportTable table =
        ReadPastedTable(U("姓名\t手机\r\n张三\t13800138000\r\n\"李\n四\"\t13900001111\r\n"));
    ASSERT_TRUE(table.ok());
    ASSERT_EQ(Letters(table), (QStringList{"A", "B"}));
    EXPECT_EQ(table.columns[0].cells, (QStringList{U("姓名"), U("张三"), U("李\n四")}));
    EXPECT_EQ(DefaultColumn(table), 1);
    const ImportReading values = ColumnValues(table, 1);
    EXPECT_EQ(values.heading, U("手机"));
    EXPECT_EQ(values.lines, (QStringList{"13800138000", "13900001111"}));
    // The same quoting fault is worded for pasted text here rather than for a CSV file.
    EXPECT_TRUE(ReadPastedTable(U("\"abc")).message.startsWith(U("粘贴的内容格式有误")));
}

// Every source that is no list: nothing imported, a message in Chinese saying why.
TEST(ImportRefusals, NoListIsImported) {
    const QByteArray good = MakeWorkbook({{"Sheet1", TextColumn(0, {"13800138000"})}});

    // The sheet part's entry, to be spoilt in place.
    const QByteArray sheetName = "xl/worksheets/sheet1.xml";
    // A zip keeps its flags twice, in the local header before the data and in the central
    // directory. Bit 0 marks an encrypted entry; it is set in both places so that a reader sees it
    // whichever it consults. The data itself stays unencrypted.
    QByteArray encrypted = good;
    for (qsizetype at = encrypted.indexOf("PK\x03\x04"); at >= 0;
         at = encrypted.indexOf("PK\x03\x04", at + 4)) {
        // In a local header the flags are at offset 6 and the name at offset 30. Comparing the
        // name limits the change to the sheet's entry, so the other parts stay readable.
        if (encrypted.mid(at + 30, sheetName.size()) == sheetName)
            encrypted[at + 6] = static_cast<char>(encrypted[at + 6] | 1);
    }
    for (qsizetype at = encrypted.indexOf("PK\x01\x02"); at >= 0;
         at = encrypted.indexOf("PK\x01\x02", at + 4)) {
        // The central directory's record has the flags at offset 8 and the name at offset 46.
        if (encrypted.mid(at + 46, sheetName.size()) == sheetName)
            encrypted[at + 8] = static_cast<char>(encrypted[at + 8] | 1);
    }
    QByteArray corrupt = good;
    // The first match is the name in the local header, with the entry's data after it. Starting
    // ten bytes past the name leaves the header fields in front of it as they were.
    const qsizetype sheetData = corrupt.indexOf(sheetName) + sheetName.size() + 10;
    for (qsizetype i = sheetData; i < sheetData + 40; ++i)
        corrupt[i] = static_cast<char>(corrupt[i] ^ 0x5A);

    // Old .xls files and password-protected workbooks are both compound files that begin with
    // these bytes, so the signature alone cannot decide which message the user gets.
    const QByteArray oleSignature("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    const QString stream = QStringLiteral("EncryptedPackage");
    // Compound files store stream names in UTF-16, so the 16 characters are passed as 32 raw
    // bytes.
    const QByteArray encryptedPackage(reinterpret_cast<const char*>(stream.utf16()),
                                      stream.size() * 2);
    // None of the 100 elements is closed, so the text is malformed too; the nesting limit of 64
    // must be hit first, before the parser reaches the missing end tags.
    QByteArray deep;
    for (int i = 0; i < 100; ++i)
        deep += "<x>";
    // One byte over the limit for an unpacked part. Blanks deflate to very little, so the zip
    // stays small and only the unpacked size can give it away.
    const QByteArray bomb(kMaxWorkbookPartBytes + 1, ' ');

    struct Case {
        const char* label;
        QString name;
        QByteArray bytes;
        Failure failure;
        const char* messagePart;
    };
    // Each case must fail for its own reason, hence the message fragment next to the failure, as
    // many share DamagedWorkbook. The numbers sit just past a rule: XFE follows the last column
    // XFD, index 7 points into a table of one string, and row 40000 is refused for its number
    // although it has the only cell. Byte arrays with zeros inside are given their length, 14 and
    // 8, because they would otherwise end at the first zero.
    const Case cases[] = {
        {"old .xls", "list.xls", oleSignature + QByteArray(504, '\0'), Failure::OldWorkbook,
         "另存为“Excel 工作簿(*.xlsx)”或“文本文件”"},
        {"Office's encrypted workbook", "list.xlsx",
         oleSignature + QByteArray(504, '\0') + encryptedPackage, Failure::EncryptedWorkbook,
         "设有打开密码"},
        {"encrypted zip entry", "list.xlsx", encrypted, Failure::EncryptedWorkbook, "设有打开密码"},
        {"zip of other files", "list.xlsx", MakeZip({{"word/document.xml", "<w/>"}}),
         Failure::NotWorkbook, "不是 Excel 工作簿"},
        {"cut short", "list.xlsx", good.left(good.size() / 2), Failure::DamagedWorkbook,
         "不是完整的 zip 压缩文件"},
        {"spoilt compressed data", "list.xlsx", corrupt, Failure::DamagedWorkbook, "已损坏"},
        {"zip bomb", "list.xlsx",
         MakeZip(SheetXmlParts("<row><c t=\"inlineStr\"><is><t>" + bomb + "</t></is></c></row>")),
         Failure::DamagedWorkbook, "解压后超过 64 MB"},
        {"deep XML", "list.xlsx", MakeZip(SheetXmlParts(deep)), Failure::DamagedWorkbook,
         "嵌套超过 64 层"},
        {"entities", "list.xlsx",
         MakeZip({{"xl/workbook.xml", "<!DOCTYPE a [<!ENTITY e \"x\">]><workbook/>"}}),
         Failure::DamagedWorkbook, "文档类型声明"},
        {"malformed XML", "list.xlsx", MakeZip(SheetXmlParts("<row><c>")), Failure::DamagedWorkbook,
         "不是正确的 XML"},
        {"shared string out of range", "list.xlsx",
         MakeZip(SheetXmlParts("<row><c t=\"s\"><v>7</v></c></row>", "<si><t>a</t></si>")),
         Failure::DamagedWorkbook, "共享字符串的序号有误"},
        {"column beyond XFD", "list.xlsx",
         MakeZip(SheetXmlParts("<row><c r=\"XFE1\"><v>1</v></c></row>")), Failure::DamagedWorkbook,
         "单元格位置有误"},
        {"row beyond the limit", "list.xlsx",
         MakeZip(SheetXmlParts("<row r=\"40000\"><c r=\"A40000\"><v>1</v></c></row>")),
         Failure::TooManyValues, "32767"},
        {"NUL bytes", "list.txt",
         QByteArray("1380013\0"
                    "8000\r\n",
                    14),
         Failure::NotText, "空字符"},
        {"UTF-16 CSV", "list.csv",
         QByteArray("\xFF\xFE"
                    "1\0,\0"
                    "2\0",
                    8),
         Failure::NotText, "空字符"},
        {"neither code page", "list.txt", QByteArray("\x81\x20\xFF\r\n"), Failure::NotText,
         "既不是 GBK（ANSI）编码，也不是 UTF-8 编码"},
    };
    for (const Case& c : cases) {
        const ImportTable table = ReadBytes(c.name, c.bytes);
        EXPECT_EQ(table.failure, c.failure) << c.label << ": " << table.message.toStdString();
        EXPECT_TRUE(table.columns.isEmpty()) << c.label;
        EXPECT_TRUE(table.message.contains(U(c.messagePart)))
            << c.label << ": " << table.message.toStdString();
        // Asking a refused table for a column passes the table's failure on, even though there is
        // no column 0 to look at.
        EXPECT_EQ(ColumnValues(table, 0).failure, c.failure) << c.label;
    }
}

// Two limits on size apart from the number of values: cells in all, and columns in one row.
TEST(ImportRefusals, TooManyCellsOrColumns) {
    // Far more cells than a list of values has, each row wide.
    QByteArray rows;
    // 300 rows of 8000 cells make 2,400,000 cells. At 15 bytes each that is about 36 MB of XML,
    // below the 64 MB limit for a part, and 300 rows are well within the row limit, so the cell
    // count is what refuses it.
    for (int row = 1; row <= 300; ++row) {
        rows += "<row>";
        for (int column = 0; column < 8000; ++column)
            rows += "<c><v>1</v></c>";
        rows += "</row>";
    }
    const ImportTable table = ReadWorkbook(MakeZip(SheetXmlParts(rows)));
    EXPECT_EQ(table.failure, Failure::TooLarge) << table.message.toStdString();
    EXPECT_TRUE(table.message.contains(U("只保留要查询的一列")));

    QByteArray wide;
    // The loop runs once more than kMaxImportColumns, giving one filled field too many. A CSV file
    // reports this with the same failure as a workbook.
    for (int column = 0; column <= kMaxImportColumns; ++column)
        wide += "1,";
    EXPECT_EQ(ReadBytes("wide.csv", wide).failure, Failure::DamagedWorkbook);
}

// What the export writes, the import reads back: a sheet's value column, heading left out.
TEST(ImportRefusals, ExportedWorkbookReadsBackTheSameValues) {
    QTemporaryDir folder;
    const QStringList values{"13800138000", "13800138001", "13900001111"};
    QByteArray lines;
    // The lines are made by BuildResultLine and encoded like a result file, so the test follows a
    // change in that format. Every value gets the same reply, since only the value column is
    // compared.
    for (const QString& value : values)
        lines +=
            EncodeAnsi(BuildResultLine(
                           LookupKind::mob, value,
                           QJsonDocument::fromJson(
                               R"({"RESULT":"1","ISP":"中国移动","Province":"北京","City":"北京"})")
                               .object())
                           .text) +
            "\r\n";
    const QString result = folder.filePath(U("查询结果_手机.txt"));
    const QString workbook = folder.filePath(U("结果.xlsx"));
    WriteBytes(result, lines);
    QString error;
    ASSERT_TRUE(ExportResultWorkbook(result, workbook, &error)) << error.toStdString();

    // Reads the sheet by the name the export gives to this kind.
    const ImportTable table = ReadImportTable(workbook, {InfoFor(LookupKind::mob).sheetName});
    ASSERT_TRUE(table.ok()) << table.message.toStdString();
    // Unnamed, a sheet of values wins over one before it without (the summary).
    EXPECT_EQ(ReadImportTable(workbook).sheetName, InfoFor(LookupKind::mob).sheetName);
    ASSERT_FALSE(table.columns.isEmpty());
    EXPECT_EQ(DefaultColumn(table), 0);
    const ImportReading reading = ColumnValues(table, DefaultColumn(table));
    // The numbers must return as the same texts in the same order; had the export stored them in a
    // form the import changes, this would differ.
    EXPECT_EQ(reading.lines, values);
    EXPECT_EQ(reading.heading, InfoFor(LookupKind::mob).valueHeading);
}

} // namespace
