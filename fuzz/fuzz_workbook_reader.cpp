// An .xlsx from outside: the workbook reader never crashes, hangs or grows beyond its limits, and
// what it gives is a table of the shape the import relies on, or a refusal with a message.
#include "fuzz_check.h"

#include "import_readers.h"
#include "import_source.h"

namespace {

void CheckTable(const varnel::ImportTable& table) {
    if (!table.ok()) {
        FUZZ_CHECK(!table.message.isEmpty());
        FUZZ_CHECK(table.columns.isEmpty());
        return;
    }
    FUZZ_CHECK(table.format == varnel::ImportFormat::Workbook);
    FUZZ_CHECK(!table.columns.isEmpty()); // a workbook without data is refused
    int previous = -1;
    for (qsizetype i = 0; i < table.columns.size(); ++i) {
        const varnel::ImportColumn& column = table.columns.at(i);
        FUZZ_CHECK(column.index > previous && column.index < varnel::kMaxImportColumns);
        previous = column.index;
        // Trailing empty cells are dropped: a column ends at a cell with text.
        FUZZ_CHECK(!column.cells.isEmpty() && !column.cells.last().isEmpty());
        FUZZ_CHECK(column.cells.size() <= varnel::kMaxBatchValues + 1);
        for (const int row : column.lostDigitRows)
            FUZZ_CHECK(row >= 1 && row <= column.cells.size());
        const varnel::ImportReading values = varnel::ColumnValues(table, static_cast<int>(i));
        if (values.ok())
            FUZZ_CHECK(values.lines.size() <= varnel::kMaxBatchValues);
        else
            FUZZ_CHECK(!values.message.isEmpty() && values.lines.isEmpty());
    }
    const int preselected = varnel::DefaultColumn(table);
    FUZZ_CHECK(preselected >= 0 && preselected < table.columns.size());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const varnel::WorkbookReader reader;
    const varnel::ImportTable first = reader.Read(bytes, {});
    CheckTable(first);
    // A sheet by name reads the same sheet the first reading found.
    if (first.ok() && first.sheetNames.count(first.sheetName) == 1) {
        const varnel::ImportTable named = reader.Read(bytes, {first.sheetName});
        CheckTable(named);
        FUZZ_CHECK(named.ok() && named.sheetName == first.sheetName);
        FUZZ_CHECK(named.columns.size() == first.columns.size());
    }
    // By name: the content decides, a zip is read as a workbook whatever the file is called.
    if (varnel::LooksLikeZip(bytes)) {
        const varnel::ImportTable byName =
            varnel::ReaderFor(QStringLiteral("list.txt"), bytes)->Read(bytes, {});
        FUZZ_CHECK(byName.failure == first.failure);
    }
    return 0;
}
