// A result file read back into workbook sheets (a file the user may have edited by hand): every
// line that fits a kind splits into columns that join back into exactly that line, and every
// row of a sheet has one cell per heading.
#include "fuzz_check.h"

#include "ansi_codepage.h"
#include "result_line.h"
#include "result_workbook.h"

#include <QRegularExpression>

namespace {

QString Joined(const varnel::LineColumns& columns) {
    const varnel::LookupKindInfo& info = varnel::InfoFor(columns.kind);
    QString line = columns.value + info.separator;
    if (columns.outcome != varnel::LineOutcome::Success)
        return line + columns.message;
    line += columns.members.value(0);
    for (qsizetype i = 0; i < info.piecesAfterFirst.size(); ++i)
        line += info.piecesAfterFirst[i].lead + columns.members.value(i + 1);
    return line;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    // Lines as a result file's reader takes them: at CR LF, a lone CR or a lone LF.
    static const QRegularExpression kLineEnd(QStringLiteral("\r\n|\r|\n"));
    const QStringList lines = varnel::DecodeAnsi(bytes).split(kLineEnd);
    std::optional<varnel::LookupKind> before;
    for (const QString& line : lines) {
        const std::optional<varnel::LineColumns> columns = varnel::SplitResultLine(line, before);
        if (!columns)
            continue;
        before = columns->kind;
        FUZZ_CHECK(Joined(*columns) == line);
        FUZZ_CHECK(columns->outcome == varnel::LineOutcome::Success
                       ? columns->members.size() ==
                                 1 + varnel::InfoFor(columns->kind).piecesAfterFirst.size() &&
                             columns->message.isEmpty()
                       : columns->members.isEmpty());
        FUZZ_CHECK(varnel::ColumnTexts(*columns).size() ==
                   varnel::ColumnHeadings(columns->kind).size());
    }
    qsizetype rows = 0;
    for (const varnel::ResultSheet& sheet : varnel::ResultSheets(lines)) {
        FUZZ_CHECK(!sheet.rows.isEmpty());
        for (const QStringList& row : sheet.rows)
            FUZZ_CHECK(row.size() == sheet.headings.size());
        rows += sheet.rows.size();
    }
    FUZZ_CHECK(rows <= lines.size());
    return 0;
}
