/*
 * Turns an import file, bytes in memory or pasted text into a table of columns, then works out
 * which column holds lookup values and hands that column over. ReaderFor picks the reader from the
 * leading bytes first and the file suffix second; the reader returns a filled table or one that
 * carries a refusal. ColumnValues checks that refusal and turns one column into the lines to look
 * up, with its heading split off. Column arguments are positions in table.columns, while
 * ImportColumn::index is the column's place in the sheet; they differ once an empty column is left
 * out.
 */
#include "import_source.h"

#include "import_readers.h"

#include <QFileInfo>

#include <algorithm>

namespace varnel {

namespace {

// Office 97-2003 files (and Office's encrypted workbooks) are OLE compound files.
const QByteArray kCompoundFileSignature("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);

// Only ASCII digits count, so full-width digits fail. The empty test is needed because all_of is
// true for an empty range.
bool AllDigits(QStringView text) {
    return !text.isEmpty() &&
           std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

bool IsIpv4Address(QStringView text) {
    const QList<QStringView> parts = text.split(u'.');
    if (parts.size() != 4)
        return false;
    return std::all_of(parts.begin(), parts.end(), [](QStringView part) {
        // AllDigits must come first: toInt gives 0 for text it cannot parse, which would pass the
        // range test. It also rejects the empty part in "1..2.3".
        return AllDigits(part) && part.size() <= 3 && part.toInt() <= 255;
    });
}

// A text file: its lines, every one a value, in one column.
class TextReader : public ImportReader {
public:
    ImportTable Read(const QByteArray& content, const ImportChoice&) const override {
        // ReadImportBytes applies the size, line-count and encoding rules itself, so they hold
        // even though ReadImportTable loads the file without counting lines.
        const ImportReading reading = ReadImportBytes(content);
        if (!reading.ok())
            return TableRefused(reading, ImportFormat::Text);
        ImportTable table;
        table.format = ImportFormat::Text;
        ImportColumn column;
        column.cells = reading.lines;
        table.columns.append(std::move(column));
        return table;
    }
};

// Files that are no list at all: refused whatever is asked of them.
class RefusingReader : public ImportReader {
public:
    explicit RefusingReader(ImportReading refusal) : refusal_(std::move(refusal)) {}
    ImportTable Read(const QByteArray&, const ImportChoice&) const override {
        return TableRefused(refusal_, ImportFormat::Workbook);
    }

private:
    ImportReading refusal_;
};

ImportReading CompoundFileRefusal(const QByteArray& content) {
    // An encrypted workbook keeps its zip in the stream "EncryptedPackage" (names in UTF-16).
    const QString stream = QStringLiteral("EncryptedPackage");
    // Two bytes per UTF-16 unit, so the 16 letters make a 32-byte pattern. It is searched for in
    // the whole content, without parsing the compound file's directory.
    const QByteArray name(reinterpret_cast<const char*>(stream.utf16()), stream.size() * 2);
    if (content.contains(name))
        return ImportRefusal(ImportReading::Failure::EncryptedWorkbook,
                             QStringLiteral("这个 Excel 工作簿设有打开密码（已加密），无法导入。\n"
                                            "请在 Excel 中打开它，删除打开密码并保存后重新导入。"));
    return ImportRefusal(
        ImportReading::Failure::OldWorkbook,
        QStringLiteral("这是旧版 Excel 工作簿（.xls，Excel 97-2003 格式）或其他旧版 "
                       "Office 文件，无法导入。\n请在 Excel 中打开它，另存为“Excel "
                       "工作簿(*.xlsx)”或“文本文件”后重新导入。"));
}

// The first row is a heading when the values below have a recognised kind that it does not fit:
// "Code" above "123456" is one, since the column reads as uid and "Code" is not six digits. Plain
// text files never have a heading.
bool HasHeading(const ImportTable& table, const ImportColumn& column) {
    if (table.format == ImportFormat::Text || column.cells.size() < 2)
        return false;
    const QString first = column.cells.first().trimmed();
    if (first.isEmpty())
        return false;
    const std::optional<LookupKind> kind = ColumnKind(column);
    return kind && !IsValueOfKind(first, *kind);
}

} // namespace

QString ColumnLetter(int index) {
    QString letters;
    // Letters count from 1, with no zero digit, hence the n - 1. Index 27 starts as n = 28, gives
    // B, then n = 1 gives A: "AB".
    for (int n = index + 1; n > 0; n = (n - 1) / 26)
        letters.prepend(QChar(u'A' + (n - 1) % 26));
    return letters;
}

// Inverse of ColumnLetter, in either case: "AB" gives 1 * 26 + 2 = 28, so index 27. The
// three-letter limit also keeps n far from overflow. Anything else, or a column past the limit,
// gives -1.
int ColumnIndex(const QString& letters) {
    if (letters.isEmpty() || letters.size() > 3)
        return -1;
    int n = 0;
    for (const QChar c : letters) {
        const QChar upper = c.toUpper();
        if (upper < u'A' || upper > u'Z')
            return -1;
        n = n * 26 + (upper.unicode() - u'A' + 1);
    }
    return n - 1 < kMaxImportColumns ? n - 1 : -1;
}

QString ImportColumn::Letter() const {
    return ColumnLetter(index);
}

ImportReading ImportRefusal(ImportReading::Failure failure, const QString& message) {
    ImportReading reading;
    reading.failure = failure;
    reading.message = message;
    return reading;
}

ImportTable TableRefused(const ImportReading& refusal, ImportFormat format) {
    ImportTable table;
    table.failure = refusal.failure;
    table.message = refusal.message;
    table.format = format;
    return table;
}

bool TableBuilder::Add(qint64 row, qint64 column, const QString& text, bool lostDigits) {
    // Empty cells are dropped before the limit checks, so blanks far out in a sheet neither count
    // nor cause a refusal.
    if (text.isEmpty())
        return true;
    // One heading row above the values.
    if (row < 0 || row > kMaxBatchValues) {
        refusal_ = TooManyImportValues();
        return false;
    }
    if (column < 0 || column >= kMaxImportColumns) {
        refusal_ = ImportRefusal(
            ImportReading::Failure::DamagedWorkbook,
            QStringLiteral("表格的列数超过了 %1 列，无法导入。").arg(kMaxImportColumns));
        return false;
    }
    // Counts additions, not distinct cells: a position filled twice counts twice, and the later
    // text wins.
    if (++cells_ > kMaxImportCells) {
        refusal_ = ImportRefusal(ImportReading::Failure::TooLarge,
                                 QStringLiteral("表格中的数据过多（超过 %1 个单元格），请只保留"
                                                "要查询的一列后重新导入。")
                                     .arg(kMaxImportCells));
        return false;
    }
    ImportColumn& target = columns_[static_cast<int>(column)];
    target.index = static_cast<int>(column);
    const qsizetype at = static_cast<qsizetype>(row);
    // Gaps are padded so that a cell's list position stays its row, in whatever order cells
    // arrive. A first cell at row 3 gets three empty cells before it.
    while (target.cells.size() <= at)
        target.cells.append(QString());
    target.cells[at] = text;
    if (lostDigits)
        target.lostDigitRows.append(static_cast<int>(row) + 1);
    return true;
}

// The hash has no order, so columns are sorted by sheet index here. Lost-digit rows are sorted
// too, because ColumnValues reports the first one.
QList<ImportColumn> TableBuilder::TakeColumns() {
    QList<ImportColumn> columns = columns_.values();
    std::sort(columns.begin(), columns.end(),
              [](const ImportColumn& a, const ImportColumn& b) { return a.index < b.index; });
    for (ImportColumn& column : columns)
        std::sort(column.lostDigitRows.begin(), column.lostDigitRows.end());
    columns_.clear();
    return columns;
}

// Signatures outrank the suffix, so a workbook renamed to .csv still reaches the workbook reader.
// Any suffix other than csv or tsv is read as plain text.
std::unique_ptr<ImportReader> ReaderFor(const QString& fileName, const QByteArray& content) {
    if (content.startsWith(kCompoundFileSignature))
        return std::make_unique<RefusingReader>(CompoundFileRefusal(content));
    if (LooksLikeZip(content))
        return std::make_unique<WorkbookReader>();
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    if (suffix == u"csv")
        return std::make_unique<CsvReader>(u',');
    if (suffix == u"tsv")
        return std::make_unique<CsvReader>(u'\t');
    return std::make_unique<TextReader>();
}

ImportTable ReadImportTable(const QString& importPath, const ImportChoice& choice) {
    QByteArray content;
    // Line ends are not counted here: in a zip they are arbitrary bytes, and a quoted CSV field
    // may contain them.
    if (const ImportReading refused = ReadImportFile(importPath, &content, false); !refused.ok())
        return TableRefused(refused, ImportFormat::Text);
    return ReaderFor(importPath, content)->Read(content, choice);
}

ImportTable ReadTextTable(const QByteArray& content) {
    return TextReader().Read(content, {});
}

ImportTable ReadPastedTable(const QString& text) {
    return ReadDelimitedText(text, u'\t', QStringLiteral("粘贴的内容"));
}

// Stricter than DetectKind, which goes mostly by length: "abcdef" is detected as uid but fails
// here. Nothing is trimmed, so callers pass trimmed text.
bool IsValueOfKind(const QString& value, LookupKind kind) {
    switch (kind) {
    case LookupKind::card:
        return AllDigits(value) && value.size() >= 16 && value.size() <= 19;
    case LookupKind::mob:
        return AllDigits(value) && value.size() == 11 && value.startsWith(u'1');
    case LookupKind::uid:
        return AllDigits(value) && value.size() == 6;
    case LookupKind::ip:
        return IsIpv4Address(value);
    }
    return false;
}

std::optional<LookupKind> ColumnKind(const ImportColumn& column) {
    // A column of one row has no rows below: its one value speaks for itself.
    for (qsizetype row = column.cells.size() > 1 ? 1 : 0; row < column.cells.size(); ++row) {
        const QString value = column.cells.at(row).trimmed();
        // A blank must be skipped, not judged: DetectKind gives ip for empty text, the form check
        // rejects that, and the search would end without a kind.
        if (value.isEmpty())
            continue;
        const std::optional<LookupKind> kind = DetectKind(value);
        if (kind && IsValueOfKind(value, *kind))
            return kind;
        // The first non-blank value settles it; later rows are not consulted.
        return std::nullopt;
    }
    return std::nullopt;
}

int DefaultColumn(const ImportTable& table) {
    for (qsizetype i = 0; i < table.columns.size(); ++i) {
        if (ColumnKind(table.columns.at(i)))
            return static_cast<int>(i);
    }
    // Also the answer for a table without columns; FirstValue and ColumnValues accept that
    // position and return nothing.
    return 0;
}

QString FirstValue(const ImportTable& table, int column) {
    if (column < 0 || column >= table.columns.size())
        return QString();
    const ImportColumn& cells = table.columns.at(column);
    for (qsizetype row = HasHeading(table, cells) ? 1 : 0; row < cells.cells.size(); ++row) {
        if (!cells.cells.at(row).isEmpty())
            return cells.cells.at(row);
    }
    return QString();
}

// Column letters win over headings. "ID" also reads as letters, so it finds the heading "ID" only
// if the table has no column at that sheet position. Among equal headings the leftmost wins.
int FindColumn(const ImportTable& table, const QString& letterOrHeading) {
    const int index = ColumnIndex(letterOrHeading.trimmed());
    for (qsizetype i = 0; i < table.columns.size(); ++i) {
        if (index >= 0 && table.columns.at(i).index == index)
            return static_cast<int>(i);
    }
    for (qsizetype i = 0; i < table.columns.size(); ++i) {
        if (!letterOrHeading.isEmpty() &&
            table.columns.at(i).FirstRowText().trimmed() == letterOrHeading.trimmed())
            return static_cast<int>(i);
    }
    return -1;
}

QString ColumnList(const ImportTable& table) {
    QStringList names;
    for (const ImportColumn& column : table.columns) {
        // simplified() turns line breaks inside a heading into spaces, keeping the list on one
        // line.
        const QString first = column.FirstRowText().simplified();
        names << (first.isEmpty() ? column.Letter()
                                  : column.Letter() + QStringLiteral("（") + first.left(20) +
                                        QStringLiteral("）"));
    }
    return names.join(QStringLiteral("、"));
}

ImportReading ColumnValues(const ImportTable& table, int column) {
    if (!table.ok())
        return ImportRefusal(table.failure, table.message);
    ImportReading reading;
    if (column < 0 || column >= table.columns.size())
        return reading; // a source without data: no values
    const ImportColumn& source = table.columns.at(column);
    // One damaged number refuses the whole column, but such cells in other columns do not matter.
    // Rows here are 1-based, hence row - 1 for the cell.
    if (!source.lostDigitRows.isEmpty()) {
        const int row = source.lostDigitRows.first();
        return ImportRefusal(
            ImportReading::Failure::LostDigits,
            QStringLiteral("第 %1 行（单元格 %2%1）是超过 15 位的数字：%3\n"
                           "Excel 只保存数字的前 15 位，这个号码的末几位已经丢失，无法查询。\n"
                           "请把这一列的格式设置为“文本”，重新输入这些号码后再导入。")
                .arg(QString::number(row), source.Letter(), source.cells.value(row - 1)));
    }
    reading.lines = source.cells;
    if (HasHeading(table, source))
        reading.heading = reading.lines.takeFirst();
    // TableBuilder lets 32768 rows through to leave room for a heading. Without one, that is one
    // value too many, which only shows here.
    if (reading.lines.size() > kMaxBatchValues)
        return TooManyImportValues();
    return reading;
}

// An empty heading means no row was left out, so the message stays as the one-argument overload
// gives it.
QString DetectionMessage(std::optional<LookupKind> kind, const QString& heading) {
    if (heading.isEmpty())
        return DetectionMessage(kind);
    return DetectionMessage(kind) + QStringLiteral("\n第 1 行“") + heading +
           QStringLiteral("”是标题，没有导入");
}

} // namespace varnel
