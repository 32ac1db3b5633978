#pragma once

#include <QRegularExpression>
#include <QString>

// The numeric grammar written a second way, as a regular expression, so the targets that read
// numbers have an oracle that does not share the parser's code: blanks (space, tab), an optional
// sign, digits with at most one decimal point, an optional exponent, blanks.
inline bool MatchesNumericGrammar(const QString& text) {
    static const QRegularExpression grammar(QStringLiteral(
        R"(\A[ \t]*[+-]?(?:[0-9]+(?:\.[0-9]*)?|\.[0-9]+)(?:[eE][+-]?[0-9]+)?[ \t]*\z)"));
    return grammar.match(text).hasMatch();
}
