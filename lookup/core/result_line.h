#pragma once

// The one grammar of a result line, read from the kinds table: building a line from a reply,
// reading a line back for a continued batch, and splitting a line into columns.
#include "lookup_kind.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <optional>

namespace varnel {

// The result line for one reply object: the success line when "RESULT" is "1", else the
// failure line, whose "MESSAGE" is kept for the stop rule.
struct ResultLine {
    QString text;
    bool success = false;
    QString message;
};
ResultLine BuildResultLine(LookupKind kind, const QString& value, const QJsonObject& reply);

// What a line says of its value: looked up, refused with the batch going on, or refused with
// the batch stopped there (that value is not done).
enum class LineOutcome { Success, Failure, Stop };

// What a result file's line tells a continued batch about one value: not a line of that value,
// the value done, or the stop that ended the batch before the value was done.
enum class ContinueReading { NotThisValue, Done, Stop };
ContinueReading ReadLineFor(LookupKind kind, const QString& value, QByteArrayView lineBytes);

// A line taken apart into the columns of its kind's sheet.
struct LineColumns {
    LookupKind kind = LookupKind::card;
    LineOutcome outcome = LineOutcome::Success;
    QString value;
    QStringList members; // one per member of the kind, filled for a success only
    QString message;     // the service's message of a failure or a stop
};

// The line read as one of this kind, or none when it does not have the kind's shape.
std::optional<LineColumns> SplitResultLine(LookupKind kind, const QString& line);
// The line read as the kind whose grammar it fits best (a kind's own success pieces or
// messages, then the value's shape as the import guesses it, then the kind of the line before
// it), or none when no kind's grammar fits it.
std::optional<LineColumns> SplitResultLine(const QString& line,
                                           std::optional<LookupKind> kindBefore = std::nullopt);

// The sheet's headings: the value, each member, "结果".
QStringList ColumnHeadings(LookupKind kind);
// The cells of one row under those headings.
QStringList ColumnTexts(const LineColumns& columns);
// The column of a reply member of the kind under those headings, or -1 when the kind has none.
qsizetype MemberColumn(LookupKind kind, const QString& member);

} // namespace varnel
