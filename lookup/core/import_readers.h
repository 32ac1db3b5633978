#pragma once

// The readers behind ReaderFor, and what they share: the table they fill and their refusals.
#include "import_source.h"

#include <QHash>

namespace varnel {

// Fills a table's columns cell by cell, holding only non-empty cells, within the limits
// (kMaxBatchValues values under a heading row, kMaxImportColumns, kMaxImportCells).
class TableBuilder {
public:
    // False when the cell is beyond a limit; Refusal() then says which.
    bool Add(qint64 row, qint64 column, const QString& text, bool lostDigits = false);
    ImportReading Refusal() const { return refusal_; }
    // The columns in their order.
    QList<ImportColumn> TakeColumns();
    qint64 Cells() const { return cells_; }

private:
    QHash<int, ImportColumn> columns_;
    qint64 cells_ = 0;
    ImportReading refusal_;
};

ImportReading ImportRefusal(ImportReading::Failure failure, const QString& message);
ImportTable TableRefused(const ImportReading& refusal, ImportFormat format);

// RFC 4180 fields in decoded text, separated by `delimiter`; `source` names the text in a
// refusal ("CSV 文件", "粘贴的内容").
ImportTable ReadDelimitedText(const QString& text, QChar delimiter, const QString& source);

// The CSV reader: the text file's code-page rules, then ReadDelimitedText.
class CsvReader : public ImportReader {
public:
    explicit CsvReader(QChar delimiter) : delimiter_(delimiter) {}
    ImportTable Read(const QByteArray& content, const ImportChoice& choice) const override;

private:
    QChar delimiter_;
};

// The workbook reader: an .xlsx zip (minizip over the bytes in memory) and its XML parts.
class WorkbookReader : public ImportReader {
public:
    ImportTable Read(const QByteArray& content, const ImportChoice& choice) const override;
};

// Limits of the workbook reader against hostile files.
inline constexpr qint64 kMaxWorkbookPartBytes = 64LL << 20; // uncompressed, per part read
inline constexpr int kMaxWorkbookXmlDepth = 64;
inline constexpr int kMaxWorkbookEntries = 10000;

// Whether the bytes start as a zip archive does.
bool LooksLikeZip(const QByteArray& content);

} // namespace varnel
