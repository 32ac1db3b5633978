/*
 * Makes the bytes of import sources for the tests, workbooks through libxlsxwriter and zips
 * through minizip. Both libraries are given a path to write to, so each maker works in its own
 * QTemporaryDir, closes the archive and reads the file back; the returned bytes outlive the
 * folder, which is removed on return. TextColumn supplies cells for a sheet that goes to
 * MakeWorkbook, and SheetXmlParts supplies parts that a test may alter before MakeZip packs them.
 * Failing to create, close or read back an archive throws std::runtime_error, so no test goes on
 * with a half-made source.
 */
#include "import_fixtures.h"

#include <QFile>
#include <QTemporaryDir>

#include <xlsxwriter.h>
#include <zip.h>

#include <clocale>
#include <stdexcept>
#include <string>

namespace varnel::test {

// An empty text makes no cell but still takes up its row: {"a", "", "b"} from row 0 gives cells in
// rows 0 and 2. Tests use this to leave gaps in a column.
QList<FixtureCell> TextColumn(int column, const QStringList& texts, int row) {
    QList<FixtureCell> cells;
    for (const QString& text : texts) {
        if (!text.isEmpty())
            cells.append({row, column, FixtureCell::Kind::Text, text});
        ++row;
    }
    return cells;
}

namespace {
// libxlsxwriter prints numbers with the C library's printf, which follows LC_NUMERIC: in a
// comma-decimal locale it would write "0,5", which no spreadsheet program writes.
class CNumericLocale {
public:
    // With a null locale setlocale only reports the current name. Its result may be overwritten by
    // the next call, so it is copied into old_ before the body switches to "C".
    CNumericLocale() : old_(std::setlocale(LC_NUMERIC, nullptr)) {
        std::setlocale(LC_NUMERIC, "C");
    }
    // Runs when an exception leaves MakeWorkbook too, so a failed fixture does not leave the whole
    // process in the "C" numeric locale.
    ~CNumericLocale() { std::setlocale(LC_NUMERIC, old_.c_str()); }
    // A copy would put the old locale back when it dies, while the first guard is still meant to
    // be in force.
    CNumericLocale(const CNumericLocale&) = delete;
    CNumericLocale& operator=(const CNumericLocale&) = delete;

private:
    std::string old_;
};
} // namespace

QByteArray MakeWorkbook(const QList<FixtureSheet>& sheets, bool inlineStrings) {
    // Declared first so that it outlives workbook_close: libxlsxwriter formats the numbers it
    // holds in memory only when the file is put together there.
    const CNumericLocale numbers;
    QTemporaryDir folder;
    const QByteArray path = folder.filePath(QStringLiteral("fixture.xlsx")).toUtf8();
    lxw_workbook_options options{};
    options.constant_memory = inlineStrings ? LXW_TRUE : LXW_FALSE;
    lxw_workbook* workbook = workbook_new_opt(path.constData(), &options);
    if (!workbook)
        throw std::runtime_error("workbook_new_opt");
    // libxlsxwriter ignores a blank cell that has no format, so Blank cells need this one to be
    // stored in the sheet at all.
    lxw_format* grey = workbook_add_format(workbook);
    format_set_bg_color(grey, LXW_COLOR_GRAY);
    for (const FixtureSheet& sheet : sheets) {
        lxw_worksheet* worksheet =
            workbook_add_worksheet(workbook, sheet.name.toUtf8().constData());
        if (sheet.hidden)
            worksheet_hide(worksheet);
        // Constant-memory mode takes rows in order only.
        QList<FixtureCell> cells = sheet.cells;
        // Joined columns arrive out of row order: two TextColumn lists of two texts have rows 0,
        // 1, 0, 1 and are sorted to 0, 0, 1, 1. The sort is stable, so cells of one row keep the
        // order given.
        std::stable_sort(cells.begin(), cells.end(),
                         [](const FixtureCell& a, const FixtureCell& b) { return a.row < b.row; });
        for (const FixtureCell& cell : cells) {
            const auto row = static_cast<lxw_row_t>(cell.row);
            const auto column = static_cast<lxw_col_t>(cell.column);
            const QByteArray text = cell.text.toUtf8();
            const QByteArray formula = cell.formula.toUtf8();
            switch (cell.kind) {
            case FixtureCell::Kind::Text:
                worksheet_write_string(worksheet, row, column, text.constData(), nullptr);
                break;
            case FixtureCell::Kind::Number:
                worksheet_write_number(worksheet, row, column, cell.number, nullptr);
                break;
            case FixtureCell::Kind::FormulaNumber:
                // The library does not calculate formulas; the number is stored beside the formula
                // as its last result, which is what a reader finds without calculating.
                worksheet_write_formula_num(worksheet, row, column, formula.constData(), nullptr,
                                            cell.number);
                break;
            case FixtureCell::Kind::FormulaText:
                worksheet_write_formula_str(worksheet, row, column, formula.constData(), nullptr,
                                            text.constData());
                break;
            case FixtureCell::Kind::Boolean:
                worksheet_write_boolean(worksheet, row, column, static_cast<int>(cell.number),
                                        nullptr);
                break;
            case FixtureCell::Kind::Blank:
                worksheet_write_blank(worksheet, row, column, grey);
                break;
            }
        }
    }
    // The file is written and the workbook's memory released here, so it has to come before the
    // read below, and no worksheet or format pointer may be used afterwards.
    if (workbook_close(workbook) != LXW_NO_ERROR)
        throw std::runtime_error("workbook_close");
    QFile file(QString::fromUtf8(path));
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("fixture workbook not written");
    return file.readAll();
}

QByteArray MakeZip(const QList<ZipPart>& parts) {
    QTemporaryDir folder;
    const QByteArray path = folder.filePath(QStringLiteral("fixture.zip")).toUtf8();
    zipFile zip = zipOpen64(path.constData(), APPEND_STATUS_CREATE);
    if (!zip)
        throw std::runtime_error("zipOpen64");
    for (const ZipPart& part : parts) {
        zip_fileinfo info{};
        // The conditions run left to right: open the entry, write its bytes, close it, each only
        // if the one before succeeded. An empty part skips the write and becomes an entry of
        // length 0.
        if (zipOpenNewFileInZip64(zip, part.first.toUtf8().constData(), &info, nullptr, 0, nullptr,
                                  0, nullptr, Z_DEFLATED, Z_BEST_SPEED, 1) != ZIP_OK ||
            (!part.second.isEmpty() &&
             zipWriteInFileInZip(zip, part.second.constData(),
                                 static_cast<unsigned>(part.second.size())) != ZIP_OK) ||
            zipCloseFileInZip(zip) != ZIP_OK)
            throw std::runtime_error("zip part");
    }
    // Closing writes the zip's central directory, without which the entries could not be listed by
    // a reader.
    if (zipClose(zip, nullptr) != ZIP_OK)
        throw std::runtime_error("zipClose");
    QFile file(QString::fromUtf8(path));
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error("fixture zip not written");
    return file.readAll();
}

// Both arguments are put in as they are, unescaped and unchecked, so a test can pass malformed
// XML. The relations part stays at index 1, where a test edits it.
QList<ZipPart> SheetXmlParts(const QByteArray& sheetData, const QByteArray& sharedStrings) {
    const QByteArray main = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
    const QByteArray relations =
        "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
    QList<ZipPart> parts{
        {QStringLiteral("xl/workbook.xml"),
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><workbook xmlns=\"" + main + "\" xmlns:r=\"" +
             relations +
             "\"><sheets><sheet name=\"Sheet1\" sheetId=\"1\" r:id=\"rId1\"/>"
             "</sheets></workbook>"},
        {QStringLiteral("xl/_rels/workbook.xml.rels"),
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships xmlns=\"http://schemas."
         "openxmlformats.org/package/2006/relationships\"><Relationship Id=\"rId1\" Type=\"" +
             relations +
             "/worksheet\" Target=\"worksheets/sheet1.xml\"/><Relationship Id=\"rId2\" "
             "Type=\"" +
             relations + "/sharedStrings\" Target=\"sharedStrings.xml\"/></Relationships>"},
        {QStringLiteral("xl/worksheets/sheet1.xml"),
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?><worksheet xmlns=\"" + main + "\"><sheetData>" +
             sheetData + "</sheetData></worksheet>"},
    };
    // The relations above name sharedStrings.xml in either case; without shared strings that
    // target is simply absent from the zip.
    if (!sharedStrings.isEmpty())
        parts.append({QStringLiteral("xl/sharedStrings.xml"),
                      "<?xml version=\"1.0\" encoding=\"UTF-8\"?><sst xmlns=\"" + main + "\">" +
                          sharedStrings + "</sst>"});
    return parts;
}

// An existing file is replaced, since WriteOnly truncates it. A write of fewer bytes than given
// throws.
void WriteFixture(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        throw std::runtime_error("fixture not written");
}

} // namespace varnel::test
