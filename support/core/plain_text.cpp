/*
 * Splits text into lines, counts line ends in streamed bytes and measures text in columns. Both
 * SplitLines overloads share one template, which reports each line as a start and length for the
 * caller to cut from its own storage. TextColumns adds up CharacterColumns over code points, and
 * that asks for zero width before it consults the table of wide ranges.
 */
#include "plain_text.h"

#include <QChar>

#include <algorithm>
#include <iterator>

namespace varnel {

namespace {

// Calls line(start, length) for each line of the `size` units at `units`.
template <typename Unit, typename Line>
void ForEachLine(const Unit* units, qsizetype size, LineEnds ends, Line line) {
    qsizetype start = 0;
    for (qsizetype i = 0; i < size; ++i) {
        const bool carriageReturn = units[i] == Unit('\r');
        // The bound check makes a CR in last place a lone one, which under CrLfOnly stays part of
        // the line.
        const bool crLf = carriageReturn && i + 1 < size && units[i + 1] == Unit('\n');
        const bool endsHere =
            ends == LineEnds::CrLfOnly ? crLf : carriageReturn || units[i] == Unit('\n');
        if (!endsHere)
            continue;
        line(start, i - start);
        // Skips the pair's LF, which could otherwise end a second, empty line: in a CR LF b, i
        // goes from 1 to 2 and the next line starts at 3.
        if (crLf)
            ++i;
        start = i + 1;
    }
    // After a final line end, or for empty input, start equals size and nothing is added.
    if (start < size)
        line(start, size - start);
}

struct Range {
    char32_t first;
    char32_t last;
};

// Unicode 14.0's East Asian Width W and F, with the unassigned code points between two such
// ranges taken in (as the CJK blocks and the two ideographic planes are by default).
constexpr Range kWide[] = {
    {0x1100, 0x115F},   {0x231A, 0x231B},   {0x2329, 0x232A},   {0x23E9, 0x23EC},
    {0x23F0, 0x23F0},   {0x23F3, 0x23F3},   {0x25FD, 0x25FE},   {0x2614, 0x2615},
    {0x2648, 0x2653},   {0x267F, 0x267F},   {0x2693, 0x2693},   {0x26A1, 0x26A1},
    {0x26AA, 0x26AB},   {0x26BD, 0x26BE},   {0x26C4, 0x26C5},   {0x26CE, 0x26CE},
    {0x26D4, 0x26D4},   {0x26EA, 0x26EA},   {0x26F2, 0x26F3},   {0x26F5, 0x26F5},
    {0x26FA, 0x26FA},   {0x26FD, 0x26FD},   {0x2705, 0x2705},   {0x270A, 0x270B},
    {0x2728, 0x2728},   {0x274C, 0x274C},   {0x274E, 0x274E},   {0x2753, 0x2755},
    {0x2757, 0x2757},   {0x2795, 0x2797},   {0x27B0, 0x27B0},   {0x27BF, 0x27BF},
    {0x2B1B, 0x2B1C},   {0x2B50, 0x2B50},   {0x2B55, 0x2B55},   {0x2E80, 0x303E},
    {0x3041, 0x3247},   {0x3250, 0x4DBF},   {0x4E00, 0xA4C6},   {0xA960, 0xA97C},
    {0xAC00, 0xD7A3},   {0xF900, 0xFAFF},   {0xFE10, 0xFE19},   {0xFE30, 0xFE6B},
    {0xFF01, 0xFF60},   {0xFFE0, 0xFFE6},   {0x16FE0, 0x1B2FB}, {0x1F004, 0x1F004},
    {0x1F0CF, 0x1F0CF}, {0x1F18E, 0x1F18E}, {0x1F191, 0x1F19A}, {0x1F200, 0x1F320},
    {0x1F32D, 0x1F335}, {0x1F337, 0x1F37C}, {0x1F37E, 0x1F393}, {0x1F3A0, 0x1F3CA},
    {0x1F3CF, 0x1F3D3}, {0x1F3E0, 0x1F3F0}, {0x1F3F4, 0x1F3F4}, {0x1F3F8, 0x1F43E},
    {0x1F440, 0x1F440}, {0x1F442, 0x1F4FC}, {0x1F4FF, 0x1F53D}, {0x1F54B, 0x1F54E},
    {0x1F550, 0x1F567}, {0x1F57A, 0x1F57A}, {0x1F595, 0x1F596}, {0x1F5A4, 0x1F5A4},
    {0x1F5FB, 0x1F64F}, {0x1F680, 0x1F6C5}, {0x1F6CC, 0x1F6CC}, {0x1F6D0, 0x1F6D2},
    {0x1F6D5, 0x1F6DF}, {0x1F6EB, 0x1F6EC}, {0x1F6F4, 0x1F6FC}, {0x1F7E0, 0x1F7F0},
    {0x1F90C, 0x1F93A}, {0x1F93C, 0x1F945}, {0x1F947, 0x1F9FF}, {0x1FA70, 0x1FAF6},
    {0x20000, 0x3FFFD},
};

// Binary search, so kWide must stay sorted and without overlaps. It finds the first range starting
// beyond c; only the one before can hold c. For 0x2330 that one ends at 0x232A, so the answer is
// no.
bool IsWide(char32_t c) {
    const Range* after =
        std::upper_bound(std::begin(kWide), std::end(kWide), c,
                         [](char32_t code, const Range& r) { return code < r.first; });
    // Below 0x1100 no range comes before, and prev would leave the table.
    return after != std::begin(kWide) && c <= std::prev(after)->last;
}

bool HasNoWidth(char32_t c) {
    if (c < 0x20 || (c >= 0x7f && c < 0xa0))
        return true;
    // The vowels and final consonants that join an old Hangul syllable's first letter.
    if (c >= 0x1160 && c <= 0x11ff)
        return true;
    switch (QChar::category(c)) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_Enclosing:
        return true;
    case QChar::Other_Format:
        return c != 0xad; // a soft hyphen is shown
    default:
        return false;
    }
}

} // namespace

QStringList SplitLines(const QString& text, LineEnds ends) {
    QStringList lines;
    ForEachLine(reinterpret_cast<const char16_t*>(text.utf16()), text.size(), ends,
                [&](qsizetype start, qsizetype length) { lines.append(text.mid(start, length)); });
    return lines;
}

QList<QByteArrayView> SplitLines(QByteArrayView bytes, LineEnds ends) {
    QList<QByteArrayView> lines;
    // The views point into the caller's bytes, which must outlive the list.
    ForEachLine(bytes.data(), bytes.size(), ends, [&](qsizetype start, qsizetype length) {
        lines.append(bytes.sliced(start, length));
    });
    return lines;
}

void LineEndCounter::Feed(QByteArrayView bytes) {
    for (const char byte : bytes) {
        // A CR counts at once, and an LF only when no CR came just before it; the flag carries
        // that over to the next call.
        if (byte == '\r' || (byte == '\n' && !afterCarriageReturn_))
            ++lineEnds_;
        afterCarriageReturn_ = byte == '\r';
    }
}

int CharacterColumns(char32_t c) {
    // Zero width wins over wide: the combining mark 0x302A lies inside the range 0x2E80 to 0x303E,
    // yet takes no column.
    if (HasNoWidth(c))
        return 0;
    return IsWide(c) ? 2 : 1;
}

int TextColumns(QStringView text) {
    int columns = 0;
    // Decoding joins surrogate pairs, so a character beyond 0xFFFF is measured once, not as two
    // halves.
    for (const char32_t c : text.toUcs4())
        columns += CharacterColumns(c);
    return columns;
}

} // namespace varnel
