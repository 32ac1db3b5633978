#include "result_line.h"

#include "ansi_codepage.h"
#include "import.h"
#include "protocol.h"

namespace varnel {

namespace {

qsizetype MemberCount(const LookupKindInfo& info) {
    return 1 + info.piecesAfterFirst.size();
}

// A card run stops on every message it does not know, a success line among them, so a line
// with the success line's pieces in order counts as a success, not as a stop.
bool HasSuccessPieces(const LookupKindInfo& info, const QString& rest) {
    if (info.piecesAfterFirst.isEmpty())
        return false;
    qsizetype from = 0;
    for (const LinePiece& piece : info.piecesAfterFirst) {
        const qsizetype at = rest.indexOf(piece.lead, from);
        if (at < 0)
            return false;
        from = at + piece.lead.size();
    }
    return true;
}

// A message some kind's table row names: a refusal whatever the kind of the line.
bool IsKnownMessage(const QString& text) {
    for (const LookupKind kind : AllLookupKinds()) {
        const LookupKindInfo& info = InfoFor(kind);
        if (info.stopMessages.contains(text) || info.knownFailures.contains(text))
            return true;
    }
    return false;
}

// What the text after a line's value and separator says. A kind whose success line is one
// member after the separator cannot be told from a failure by its shape: only a message the
// program knows makes it a failure there.
LineOutcome ReadRest(const LookupKindInfo& info, const QString& rest) {
    if (HasSuccessPieces(info, rest))
        return LineOutcome::Success;
    if (StopsRun(info.kind, rest))
        return LineOutcome::Stop;
    if (!info.piecesAfterFirst.isEmpty() || IsKnownMessage(rest))
        return LineOutcome::Failure;
    return LineOutcome::Success;
}

// The members of a success line's rest, each up to the next piece's lead.
QStringList SplitMembers(const LookupKindInfo& info, const QString& rest) {
    QStringList members;
    qsizetype from = 0;
    for (const LinePiece& piece : info.piecesAfterFirst) {
        const qsizetype at = rest.indexOf(piece.lead, from);
        members << rest.mid(from, at - from);
        from = at + piece.lead.size();
    }
    members << rest.mid(from);
    return members;
}

LineColumns Columns(const LookupKindInfo& info, const QString& value, const QString& rest) {
    LineColumns columns;
    columns.kind = info.kind;
    columns.value = value;
    columns.outcome = ReadRest(info, rest);
    if (columns.outcome == LineOutcome::Success)
        columns.members = SplitMembers(info, rest);
    else
        columns.message = rest;
    return columns;
}

// How strongly a line read as a kind shows that kind; below 2 it is not taken as that kind.
int Evidence(const LookupKindInfo& info, const LineColumns& columns,
             std::optional<LookupKind> kindBefore) {
    int evidence = 0;
    if (columns.outcome == LineOutcome::Success && !info.piecesAfterFirst.isEmpty() &&
        !columns.members.constLast().contains(info.piecesAfterFirst.constLast().lead))
        evidence += 4; // exactly the kind's pieces
    const bool ownMessage = info.stopRule == StopRule::AllButListed
                                ? info.stopMessages.contains(columns.message)
                                : info.knownFailures.contains(columns.message);
    if (columns.outcome != LineOutcome::Success && ownMessage)
        evidence += 4;
    if (columns.outcome != LineOutcome::Success && IsKnownMessage(columns.message))
        evidence += 1; // an account message: the same for every kind
    if (DetectKind(columns.value) == info.kind)
        evidence += 2;
    if (kindBefore == info.kind)
        evidence += 1;
    return evidence;
}

} // namespace

ResultLine BuildResultLine(LookupKind kind, const QString& value, const QJsonObject& reply) {
    const LookupKindInfo& info = InfoFor(kind);
    ResultLine line;
    line.success = IsLookupSuccess(reply);
    if (line.success) {
        line.text = value + info.separator + MemberText(reply, info.firstMember);
        for (const LinePiece& piece : info.piecesAfterFirst)
            line.text += piece.lead + MemberText(reply, piece.member);
    } else {
        line.message = MemberText(reply, QStringLiteral("MESSAGE"));
        line.text = value + info.separator + line.message;
    }
    return line;
}

ContinueReading ReadLineFor(LookupKind kind, const QString& value, QByteArrayView lineBytes) {
    const LookupKindInfo& info = InfoFor(kind);
    const QByteArray start = EncodeAnsi(value + info.separator);
    if (!lineBytes.startsWith(start))
        return ContinueReading::NotThisValue;
    return ReadRest(info, DecodeAnsi(lineBytes.sliced(start.size()))) == LineOutcome::Stop
               ? ContinueReading::Stop
               : ContinueReading::Done;
}

std::optional<LineColumns> SplitResultLine(LookupKind kind, const QString& line) {
    const LookupKindInfo& info = InfoFor(kind);
    // A refusal ends in its message, so a value that holds the separator stays whole.
    for (const QStringList* messages : {&info.stopMessages, &info.knownFailures}) {
        for (const QString& message : *messages) {
            const QString tail = info.separator + message;
            if (line.endsWith(tail))
                return Columns(info, line.chopped(tail.size()), message);
        }
    }
    const qsizetype at = line.indexOf(info.separator);
    if (at < 0)
        return std::nullopt;
    return Columns(info, line.left(at), line.mid(at + info.separator.size()));
}

std::optional<LineColumns> SplitResultLine(const QString& line,
                                           std::optional<LookupKind> kindBefore) {
    std::optional<LineColumns> best;
    int bestEvidence = 1;
    for (const LookupKind kind : AllLookupKinds()) {
        const std::optional<LineColumns> columns = SplitResultLine(kind, line);
        if (!columns)
            continue;
        const int evidence = Evidence(InfoFor(kind), *columns, kindBefore);
        if (evidence > bestEvidence) {
            bestEvidence = evidence;
            best = columns;
        }
    }
    return best;
}

QStringList ColumnHeadings(LookupKind kind) {
    const LookupKindInfo& info = InfoFor(kind);
    QStringList headings{info.valueHeading, info.firstHeading};
    for (const LinePiece& piece : info.piecesAfterFirst)
        headings << piece.heading;
    headings << QStringLiteral("结果");
    return headings;
}

QStringList ColumnTexts(const LineColumns& columns) {
    const qsizetype members = MemberCount(InfoFor(columns.kind));
    QStringList texts{columns.value};
    for (qsizetype i = 0; i < members; ++i)
        texts << columns.members.value(i);
    texts << columns.message;
    return texts;
}

qsizetype MemberColumn(LookupKind kind, const QString& member) {
    const LookupKindInfo& info = InfoFor(kind);
    if (member == info.firstMember)
        return 1;
    for (qsizetype i = 0; i < info.piecesAfterFirst.size(); ++i) {
        if (info.piecesAfterFirst[i].member == member)
            return i + 2;
    }
    return -1;
}

} // namespace varnel
