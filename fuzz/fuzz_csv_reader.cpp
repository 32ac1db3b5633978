// A CSV file or the clipboard's text: RFC 4180 fields, every cell where the text puts it; a
// text without quotes reads as its lines split at the delimiter.
#include "fuzz_check.h"

#include "import_readers.h"
#include "import_source.h"
#include "plain_text.h"

#include <QStringDecoder>

namespace {

// A failed table must carry a message and no columns. In a good one the column indexes rise
// strictly but may have gaps, so a column without text can be left out.
void CheckShape(const varnel::ImportTable& table) {
    if (!table.ok()) {
        FUZZ_CHECK(!table.message.isEmpty() && table.columns.isEmpty());
        return;
    }
    int previous = -1;
    for (const varnel::ImportColumn& column : table.columns) {
        FUZZ_CHECK(column.index > previous);
        previous = column.index;
        // Cells end at the column's last filled one: empty cells above it stay to keep the rows in
        // place, those below it must not be stored.
        FUZZ_CHECK(!column.cells.isEmpty() && !column.cells.last().isEmpty());
        FUZZ_CHECK(column.lostDigitRows.isEmpty()); // text has no number cells
    }
}

// The columns of a text without quotes, by plain splitting.
QList<QStringList> SplitColumns(const QString& text, QChar delimiter) {
    QList<QStringList> columns;
    const QStringList lines = varnel::SplitLines(text);
    for (qsizetype row = 0; row < lines.size(); ++row) {
        const QStringList fields = lines.at(row).split(delimiter);
        for (qsizetype column = 0; column < fields.size(); ++column) {
            if (fields.at(column).isEmpty())
                continue;
            // A later line may have more fields than those before it, so the list grows up to this
            // column, leaving empty lists for the ones skipped.
            while (columns.size() <= column)
                columns.append(QStringList());
            // Empty cells fill the rows where this column had no text, so a cell's position is its
            // row. With a comma, the lines "a,b", "c" and ",d" make column 1 "b", empty, "d".
            while (columns[column].size() < row)
                columns[column].append(QString());
            columns[column].append(fields.at(column));
        }
    }
    // Lists still empty here were only added to reach a column further right: "a,,b" leaves two
    // columns, not three.
    columns.removeIf([](const QStringList& column) { return column.isEmpty(); });
    return columns;
}

// Texts with a quote are passed over, because a quoted field may hold a delimiter or line end that
// plain splitting would cut at.
void CheckAgainstSplit(const varnel::ImportTable& table, const QString& text, QChar delimiter) {
    if (text.contains(u'"') || !table.ok())
        return;
    const QList<QStringList> expected = SplitColumns(text, delimiter);
    FUZZ_CHECK(table.columns.size() == expected.size());
    for (qsizetype i = 0; i < expected.size(); ++i)
        FUZZ_CHECK(table.columns.at(i).cells == expected.at(i));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    varnel::ImportReading refusal;
    const std::optional<QString> text = varnel::DecodeImportText(bytes, &refusal);
    for (const QChar delimiter : {QChar(u','), QChar(u'\t')}) {
        const varnel::ImportTable table = varnel::CsvReader(delimiter).Read(bytes, {});
        CheckShape(table);
        // Bytes that do not decode must fail here for the same reason DecodeImportText gave,
        // whichever delimiter is used.
        FUZZ_CHECK(text.has_value() || table.failure == refusal.failure);
        if (text)
            CheckAgainstSplit(table, *text, delimiter);
        if (table.ok() && !table.columns.isEmpty()) {
            const varnel::ImportReading values = varnel::ColumnValues(table, 0);
            FUZZ_CHECK(values.ok() || !values.message.isEmpty());
        }
    }
    // The clipboard's text takes the same fields at tabs.
    if (text) {
        const varnel::ImportTable pasted = varnel::ReadPastedTable(*text);
        CheckShape(pasted);
        CheckAgainstSplit(pasted, *text, u'\t');
    }
    return 0;
}
