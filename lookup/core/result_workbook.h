#pragma once

// A result file as an Excel workbook (.xlsx): a summary sheet first, then one sheet per kind,
// each member in its own column, every cell text. The one writer of the window and of
// varnel-batch.
#include "lookup_kind.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace varnel {

struct ResultSheet {
    QString name;
    QStringList headings;
    QList<QStringList> rows;
    std::optional<LookupKind> kind; // none for the lines that fit no kind
    QList<bool> successes;          // a kind's rows: whether the row's line is a success
};

// The sheets for a result file's lines, in file order within each sheet: the kinds in the
// kinds table's order, then "其他" for lines that fit no kind. A stop line followed in its
// sheet by a line of the same value (a continued batch asked again) is left out. `kind`: every
// line is of that kind (the program wrote the file in one run of it), a line without its
// shape going to "其他"; none: each line's kind is the one its grammar fits best, for files of
// mixed or unknown kind.
QList<ResultSheet> ResultSheets(const QStringList& lines,
                                std::optional<LookupKind> kind = std::nullopt);

// Reads the result file (code page 936) and writes its workbook in place of `workbookPath`
// (the old file stays whole when the writing fails). On failure false and, in *error, a
// message naming the file and the reason. `stopped`, when given, is asked before the workbook
// is put in place: true (an interrupt) ends the export there, the old file kept. `kind`: the
// file holds the lines of one run of that kind only (ResultSheets).
bool ExportResultWorkbook(const QString& resultPath, const QString& workbookPath,
                          QString* error = nullptr, const std::function<bool()>& stopped = nullptr,
                          std::optional<LookupKind> kind = std::nullopt);

// What an export ended by `stopped` gives as its message.
QString ExportInterruptedMessage();
// What the window and varnel-batch say after a workbook has been written.
QString ExportedMessage(const QString& workbookPath);

// Whether the workbook of this result file can be written at `workbookPath`, asked before
// anything is paid for: not the result file itself (that would turn the results into a
// workbook), and a file, or none yet, in a folder that exists and takes a new file. On failure
// false and, in *error, the message; `sameFile` (when given) tells the first reason.
bool CanExportTo(const QString& resultPath, const QString& workbookPath, QString* error = nullptr,
                 bool* sameFile = nullptr);

// A workbook sheet holds at most this many rows, its heading included.
inline constexpr int kMaxSheetRows = 1048576;

} // namespace varnel
