#pragma once

#include "lookup_kind.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

namespace varnel {

// A batch holds at most this many values (its count and positions are 16-bit).
inline constexpr int kMaxBatchValues = 32767;
// Far more than 32,767 values of any real kind need; a larger file is refused before it is
// read, so a huge file of few lines cannot exhaust memory.
inline constexpr qint64 kMaxImportFileBytes = 64LL << 20;

// What reading an import file gave: its lines, or why it was refused (a message for the user).
struct ImportReading {
    enum class Failure {
        None,
        CannotOpen,
        ReadError,
        TooManyValues,
        TooLarge,
        NotText,           // NUL bytes, or valid in neither code page 936 nor UTF-8
        OldWorkbook,       // an Excel 97-2003 .xls
        NotWorkbook,       // a zip that holds no workbook
        DamagedWorkbook,   // a workbook that cannot be read (also beyond the hostile-file limits)
        EncryptedWorkbook, // a workbook with an open password
        LostDigits,        // a number cell of more than 15 significant digits
        BadCsv,            // a quoted field that never ends
        NoSuchSheet,
        NoSuchColumn,
    };
    Failure failure = Failure::None;
    QStringList lines;
    QString heading; // the heading row left out of a workbook's or CSV's column; empty: none
    QString message; // empty when the file was read

    bool ok() const { return failure == Failure::None; }
};

// The lines of an import file, in file order. Lines end at CR LF, a lone CR or a lone LF. A file
// that starts with the UTF-8 byte-order mark is UTF-8 (mark dropped); so is one whose bytes are
// valid UTF-8 and not all ASCII; any other is code page 936.
// More than kMaxBatchValues lines are refused as soon as the reading sees the extra line.
ImportReading ReadImportLines(const QString& importPath);

// The whole content of an import file, or the refusal of the file itself (not there, not a plain
// file, unreadable, over kMaxImportFileBytes; with countLineEnds, over kMaxBatchValues lines as
// soon as the reading sees the extra line).
ImportReading ReadImportFile(const QString& importPath, QByteArray* content, bool countLineEnds);

// The same rules over bytes already in memory (the whole content of one file).
ImportReading ReadImportBytes(const QByteArray& bytes);

// The text of an import file's bytes by the same code-page rules; none (and the refusal in
// *refusal) for bytes with NUL or valid in neither code page 936 nor UTF-8.
std::optional<QString> DecodeImportText(const QByteArray& bytes, ImportReading* refusal);

// The refusal of more than kMaxBatchValues values, in the words every source uses.
ImportReading TooManyImportValues();

// "查询结果_" and the part of the path behind its last separator ("\" or "/"), a workbook's
// ".xlsx" made ".txt": the result file holds text lines.
QString ProposeResultName(const QString& importPath);

// The kind the first value suggests, or none: a "." anywhere gives ip, otherwise the length
// decides (0 ip, 6 uid, 11 mob, 16 to 19 card).
std::optional<LookupKind> DetectKind(const QString& firstValue);

// The message that tells the user which kind the detection chose (or that it chose none).
QString DetectionMessage(std::optional<LookupKind> kind);

} // namespace varnel
