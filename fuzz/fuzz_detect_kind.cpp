// The kind guess over any text, lone surrogates included (the input read as UTF-16 units),
// checked by properties of the outcome instead of a second copy of the rules.
#include "fuzz_check.h"

#include "import.h"
#include "lookup_kind.h"

#include <QList>
#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

using varnel::DetectKind;
using varnel::LookupKind;
using Kind = std::optional<LookupKind>;

constexpr char32_t kOutsideBasicPlane = U'\U0001F600'; // two UTF-16 units, one character

// A same-length stand-in mixes these: blanks count like any other character.
constexpr std::array<char32_t, 5> kStandIns = {U'中', kOutsideBasicPlane, U' ', U'\t', U'x'};

// The lengths import.h documents for text without ".": any length not listed gives none.
struct LengthRule {
    qsizetype first;
    qsizetype last;
    LookupKind kind;
};
constexpr LengthRule kLengthRules[] = {{0, 0, LookupKind::ip},
                                       {6, 6, LookupKind::uid},
                                       {11, 11, LookupKind::mob},
                                       {16, 19, LookupKind::card}};

Kind DocumentedKind(qsizetype length) {
    for (const LengthRule& rule : kLengthRules)
        if (length >= rule.first && length <= rule.last)
            return rule.kind;
    return std::nullopt;
}

// Counted by Qt's own decoder, not by the code under test: a surrogate pair is one character,
// a lone surrogate one replacement character.
qsizetype Characters(const QString& text) {
    return text.toUcs4().size();
}

QString Uniform(qsizetype length) {
    return QString(length, u'x');
}

QString Mixed(qsizetype length) {
    std::u32string characters;
    for (qsizetype i = 0; i < length; ++i)
        characters += kStandIns[static_cast<std::size_t>(i) % kStandIns.size()];
    return QString::fromUcs4(characters.data(), static_cast<qsizetype>(characters.size()));
}

// Input-independent facts, checked once: the length table on plain text around every boundary,
// and one distinct, non-empty message per outcome.
void CheckFixedFacts() {
    for (qsizetype length = 0; length <= 40; ++length)
        FUZZ_CHECK(DetectKind(Uniform(length)) == DocumentedKind(length));
    std::vector<Kind> outcomes = {std::nullopt};
    outcomes.insert(outcomes.end(), varnel::AllLookupKinds().begin(),
                    varnel::AllLookupKinds().end());
    for (std::size_t i = 0; i < outcomes.size(); ++i) {
        FUZZ_CHECK(!varnel::DetectionMessage(outcomes[i]).isEmpty());
        for (std::size_t j = i + 1; j < outcomes.size(); ++j)
            FUZZ_CHECK(varnel::DetectionMessage(outcomes[i]) !=
                       varnel::DetectionMessage(outcomes[j]));
    }
}

bool IsLookupKind(LookupKind kind) {
    const auto& kinds = varnel::AllLookupKinds();
    return std::find(kinds.begin(), kinds.end(), kind) != kinds.end();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool fixedFactsHold = (CheckFixedFacts(), true);
    (void)fixedFactsHold;

    QString text(static_cast<qsizetype>(size / 2), Qt::Uninitialized);
    if (!text.isEmpty())
        std::memcpy(text.data(), data, static_cast<std::size_t>(text.size()) * 2);
    const Kind kind = DetectKind(text);
    FUZZ_CHECK(!kind || IsLookupKind(*kind));

    // A "." anywhere means ip, whatever stands before or after it.
    if (text.contains(u'.'))
        FUZZ_CHECK(kind == LookupKind::ip);
    for (const qsizetype at : {qsizetype{0}, text.size() / 2, text.size()})
        FUZZ_CHECK(DetectKind(QString(text).insert(at, u'.')) == LookupKind::ip);
    if (text.contains(u'.'))
        return 0;

    // Without a ".", only the number of characters matters: not which ones, not how many
    // UTF-16 units they take.
    const qsizetype length = Characters(text);
    FUZZ_CHECK(kind == DetectKind(Uniform(length)));
    FUZZ_CHECK(kind == DetectKind(Mixed(length)));
    const auto basic =
        std::find_if(text.cbegin(), text.cend(), [](QChar unit) { return !unit.isSurrogate(); });
    if (basic != text.cend()) {
        const QString pair = QString::fromUcs4(&kOutsideBasicPlane, 1);
        FUZZ_CHECK(kind == DetectKind(QString(text).replace(basic - text.cbegin(), 1, pair)));
    }
    return 0;
}
