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
    enum class Failure { None, CannotOpen, ReadError, TooManyValues, TooLarge };
    Failure failure = Failure::None;
    QStringList lines;
    QString message; // empty when the file was read

    bool ok() const { return failure == Failure::None; }
};

// The lines of an import file, in file order. Lines end at CR LF, a lone CR or a lone LF. A file
// that starts with the UTF-8 byte-order mark is UTF-8 (mark dropped); so is one whose bytes are
// valid UTF-8 and not all ASCII; any other is code page 936.
// More than kMaxBatchValues lines are refused as soon as the reading sees the extra line.
ImportReading ReadImportLines(const QString& importPath);

// The same rules over bytes already in memory (the whole content of one file).
ImportReading ReadImportBytes(const QByteArray& bytes);

// "查询结果_" and the part of the path behind its last separator ("\" or "/"), a workbook's
// ".xlsx" made ".txt": the result file holds text lines.
QString ProposeResultName(const QString& importPath);

// The kind the first value suggests, or none: a "." anywhere gives ip, otherwise the length
// decides (0 ip, 6 uid, 11 mob, 16 to 19 card).
std::optional<LookupKind> DetectKind(const QString& firstValue);

// The message that tells the user which kind the detection chose (or that it chose none).
QString DetectionMessage(std::optional<LookupKind> kind);

} // namespace varnel
