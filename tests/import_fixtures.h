#pragma once

// Import sources made by the tests: workbooks written by libxlsxwriter, and zips of hand-written
// parts (minizip) for what no spreadsheet program writes (damage, hostile sizes, odd numbers).
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

namespace varnel::test {

struct FixtureCell {
    enum class Kind { Text, Number, FormulaNumber, FormulaText, Boolean, Blank };
    int row = 0;
    int column = 0;
    Kind kind = Kind::Text;
    QString text;      // a text, a formula's cached text
    double number = 0; // a number, a formula's cached number, a boolean (0 or 1)
    QString formula;
};

struct FixtureSheet {
    QString name;
    QList<FixtureCell> cells;
    bool hidden = false;
};

// Text cells down one column from `row`.
QList<FixtureCell> TextColumn(int column, const QStringList& texts, int row = 0);

// The bytes of a workbook written by libxlsxwriter; inlineStrings: its constant-memory mode, whose
// text cells are inline strings instead of shared ones.
QByteArray MakeWorkbook(const QList<FixtureSheet>& sheets, bool inlineStrings = false);

// A zip of the parts, deflated, in the order given.
using ZipPart = QPair<QString, QByteArray>;
QByteArray MakeZip(const QList<ZipPart>& parts);

// A workbook of one sheet "Sheet1" whose <sheetData> content is given; sharedStrings: the <sst>
// content of xl/sharedStrings.xml (none when empty).
QList<ZipPart> SheetXmlParts(const QByteArray& sheetData, const QByteArray& sharedStrings = {});

// Writes the bytes to the path.
void WriteFixture(const QString& path, const QByteArray& bytes);

} // namespace varnel::test
