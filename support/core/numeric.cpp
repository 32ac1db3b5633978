#include "numeric.h"

#include <QLocale>

namespace varnel {

namespace {

bool IsBlank(QChar c) {
    return c == u' ' || c == u'\t';
}
bool IsDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

// Returns the trimmed number when the whole text matches the grammar.
std::optional<QString> MatchNumber(const QString& text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && IsBlank(text[begin]))
        ++begin;
    while (end > begin && IsBlank(text[end - 1]))
        --end;
    qsizetype i = begin;
    if (i < end && (text[i] == u'+' || text[i] == u'-'))
        ++i;
    qsizetype digits = 0;
    while (i < end && IsDigit(text[i])) {
        ++i;
        ++digits;
    }
    if (i < end && text[i] == u'.') {
        ++i;
        while (i < end && IsDigit(text[i])) {
            ++i;
            ++digits;
        }
    }
    if (digits == 0)
        return std::nullopt;
    if (i < end && (text[i] == u'e' || text[i] == u'E')) {
        ++i;
        if (i < end && (text[i] == u'+' || text[i] == u'-'))
            ++i;
        qsizetype expDigits = 0;
        while (i < end && IsDigit(text[i])) {
            ++i;
            ++expDigits;
        }
        if (expDigits == 0)
            return std::nullopt;
    }
    if (i != end)
        return std::nullopt;
    return text.mid(begin, end - begin);
}

} // namespace

bool IsNumeric(const QString& text) {
    return MatchNumber(text).has_value();
}

std::optional<double> ReadNumber(const QString& text) {
    const auto number = MatchNumber(text);
    if (!number)
        return std::nullopt;
    // Not strtod: QCoreApplication puts the C library in the user's locale, where the decimal
    // point may be a comma. The "C" locale gives infinity on overflow and 0 on underflow, as the
    // delay's range check expects; the grammar has already been matched, so "ok" adds nothing.
    return QLocale::c().toDouble(*number);
}

} // namespace varnel
