#include "numeric.h"

#include <cstdlib>
#include <string>

namespace varnel {

namespace {

bool IsBlank(QChar c) { return c == u' ' || c == u'\t'; }
bool IsDigit(QChar c) { return c >= u'0' && c <= u'9'; }

// Returns the trimmed number as ASCII when the whole text matches the grammar.
std::optional<std::string> MatchNumber(const QString& text) {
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
    return text.mid(begin, end - begin).toStdString();
}

} // namespace

bool IsNumeric(const QString& text) { return MatchNumber(text).has_value(); }

std::optional<double> ReadNumber(const QString& text) {
    const auto ascii = MatchNumber(text);
    if (!ascii)
        return std::nullopt;
    // strtod is locale-dependent for the decimal point; the grammar only admits '.',
    // and Qt programs run with the "C" numeric locale.
    return std::strtod(ascii->c_str(), nullptr);
}

} // namespace varnel
