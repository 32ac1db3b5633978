#pragma once

// Reads back what the tests need of a written .xlsx: the zip's parts, each sheet's cells with
// their types, the sheet names, the frozen pane, the page setup and the ignored errors. Qt Core and
// zlib only, so it runs where the tests run (under Wine too, with no unzip program).
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace varnel::test {

struct XlsxCell {
    QString text;
    QString type;  // the cell's t attribute: "inlineStr", "s", "str", or empty for a number
    int style = 0; // its s attribute
};

struct XlsxSheet {
    QString name;
    QList<QList<XlsxCell>> rows; // from row 1, every column up to the row's last cell
    QString frozenPane;          // the pane's topLeftCell when its state is "frozen"
    QList<double> widths;        // of the <col> entries, in order
    // Printing: pageSetup's attributes as written (an absent fitTo... means 1), whether the sheet
    // fits to pages, the rows repeated on every page (the Print_Titles name).
    QHash<QString, QString> pageSetup;
    bool fitToPage = false;
    QString printTitles;
    QHash<QString, QString> ignoredErrors; // the ranges by the error's attribute name

    QStringList Texts(qsizetype row) const;
};

struct XlsxWorkbook {
    QList<XlsxSheet> sheets;
    QHash<QString, QByteArray> parts; // by name in the zip
    QList<bool> boldStyles;           // per cell style (cellXfs), whether its font is bold

    QStringList SheetNames() const;
    const XlsxSheet* Sheet(const QString& name) const;
};

// None when the file is not a readable zip of a workbook.
std::optional<XlsxWorkbook> ReadXlsx(const QString& path);

} // namespace varnel::test
