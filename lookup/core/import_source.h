#pragma once

// One import for every source: a text file, a CSV file, an Excel workbook or the clipboard's
// text. Each source has a reader of its own; all of them give the same table of columns, and one
// step takes the chosen column's values (leaving out a heading row) for the batch.
#include "import.h"
#include "lookup_kind.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace varnel {

enum class ImportFormat { Text, Csv, Workbook };

// A sheet has at most Excel's 16,384 columns; a reference beyond is damage.
inline constexpr int kMaxImportColumns = 16384;
// Over this many non-empty cells in one sheet (far beyond any list of 32,767 values in a few
// columns) the source is refused before it fills the memory.
inline constexpr qint64 kMaxImportCells = 1 << 21;

// One non-empty column of a sheet: its cells from row 1 down to its last non-empty one.
struct ImportColumn {
    int index = 0;     // 0 is column A
    QStringList cells; // row 1 first; an empty cell is an empty text
    // Rows (from 1) of number cells of more than 15 significant digits: the spreadsheet has lost
    // their last digits already.
    QList<int> lostDigitRows;

    QString Letter() const;
    QString FirstRowText() const { return cells.value(0); }
};

// What a reader found: the non-empty columns of the sheet it read (a text file has one), or why
// the source was refused (a message for the user).
struct ImportTable {
    ImportReading::Failure failure = ImportReading::Failure::None;
    QString message;
    ImportFormat format = ImportFormat::Text;
    QString sheetName;      // a workbook's sheet that was read
    QStringList sheetNames; // a workbook's sheets, in its order
    QList<ImportColumn> columns;

    bool ok() const { return failure == ImportReading::Failure::None; }
};

// A workbook's sheet by name; empty: the first sheet with data.
struct ImportChoice {
    QString sheet;
};

// One reader per source, over the source's whole content.
class ImportReader {
public:
    virtual ~ImportReader() = default;
    virtual ImportTable Read(const QByteArray& content, const ImportChoice& choice) const = 0;
};

// The reader for these bytes of a file of this name: a workbook by its content (a zip holding
// xl/workbook.xml), CSV by the name's ending (.csv with commas, .tsv with tabs), text otherwise.
// Old .xls files and other zips get a reader that refuses them.
std::unique_ptr<ImportReader> ReaderFor(const QString& fileName, const QByteArray& content);

// Reads the file with its reader; the refusals of ReadImportLines for the file itself.
ImportTable ReadImportTable(const QString& importPath, const ImportChoice& choice = {});

// Bytes as a text file, whatever they hold (standard input).
ImportTable ReadTextTable(const QByteArray& content);

// The clipboard's text: rows at line ends, columns at tabs (as spreadsheets copy), quoted as a
// spreadsheet quotes a cell holding a tab or a line end.
ImportTable ReadPastedTable(const QString& text);

// Whether the text is a value of the kind as the service takes it (digits of the right length,
// a dotted IPv4 address).
bool IsValueOfKind(const QString& value, LookupKind kind);

// The kind of the column's values below its first row: the kind of its first non-empty value
// there, when that value is one of the kind. None for a column of other texts.
std::optional<LookupKind> ColumnKind(const ImportColumn& column);

// The column to preselect: the first one holding lookup values of a kind, else the first.
int DefaultColumn(const ImportTable& table);

// The first value of the column as it would be imported (after a heading row).
QString FirstValue(const ImportTable& table, int column);

// The values of one column of the table: a first row that is no value of the kind the rows below
// have is a heading, left out (a text file's lines are all values); trailing empty cells are
// gone already. Refused with a message: over 32,767 values, a number cell whose digits are lost.
ImportReading ColumnValues(const ImportTable& table, int column);

// The message that tells the kind, and that a heading row was left out when one was.
QString DetectionMessage(std::optional<LookupKind> kind, const QString& heading);

// The table's column named by its letter ("B", any case) or its first row's text; -1: none.
int FindColumn(const ImportTable& table, const QString& letterOrHeading);
// The columns as a list for a message: "A（姓名）、B（手机号码）".
QString ColumnList(const ImportTable& table);

// "A" for 0, "Z" for 25, "AA" for 26; the index of such letters (any case), or -1.
QString ColumnLetter(int index);
int ColumnIndex(const QString& letters);

} // namespace varnel
