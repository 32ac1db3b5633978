// Code page 936 gives the same bytes on every platform: the converters differ (ICU on Linux,
// the Win32 code-page calls on Windows), the files people move between them do not.
#include "ansi_codepage.h"
#include "qstring_printer.h"

#include <gtest/gtest.h>

using namespace varnel;

namespace {

QString Text(std::initializer_list<char16_t> units) {
    QString text;
    for (char16_t unit : units)
        text += QChar(unit);
    return text;
}

TEST(AnsiCodePageTest, TextsGoBothWaysAsTheirBytes) {
    ASSERT_TRUE(AnsiCodePageUsable());
    const struct {
        QString text;
        QByteArray bytes;
    } cases[] = {
        {QStringLiteral("中文"), "\xD6\xD0\xCE\xC4"},
        {QStringLiteral("€"), "\x80"},
        {QStringLiteral("€中"), "\x80\xD6\xD0"},
        {QStringLiteral("a\r\nb\r\n"), "a\r\nb\r\n"},
        {QStringLiteral("é·　"), "\xA8\xA6\xA1\xA4\xA1\xA1"},
        {QStringLiteral("北京市东城区"), "\xB1\xB1\xBE\xA9\xCA\xD0\xB6\xAB\xB3\xC7\xC7\xF8"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EncodeAnsi(c.text), c.bytes) << c.text.toStdString();
        EXPECT_EQ(DecodeAnsi(c.bytes), c.text) << c.text.toStdString();
    }
}

TEST(AnsiCodePageTest, CharactersTheCodePageLacksBecomeOneQuestionMarkEach) {
    const struct {
        QString text;
        QByteArray bytes;
    } cases[] = {
        {QStringLiteral("😀😀x"), "??x"}, // beyond 16 bits: two UTF-16 units, one "?"
        {QStringLiteral("한"), "?"},
        {QStringLiteral("・•"), "??"}, // no look-alike stands in (U+30FB is not "·")
        {QString(QChar::ReplacementCharacter), "?"},
        {Text({u'a', 0xD800, u'b'}), "a?b"}, // a lone surrogate
        {Text({u'x', 0xD800}), "x?"},        // ... at the very end, too
        {Text({0xDC00, u'x', 0xDC00}), "?x?"},
        {Text({0xD800, 0xD800}), "??"},
        {Text({u'x', 0xD83D, 0xDE00, 0xD83D}), "x??"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EncodeAnsi(c.text), c.bytes) << c.text.toStdString();
}

TEST(AnsiCodePageTest, InvalidBytesBecomeReplacementsWithoutTakingTheNextByte) {
    const QChar r = QChar::ReplacementCharacter;
    const struct {
        QByteArray bytes;
        QString text;
        const char* what;
    } cases[] = {
        {"\xD6\xD0\x81", QStringLiteral("中") + r, "a character cut off at the end"},
        {"\x81", QString(r), "only a lead byte"},
        {"a\x81 b\r\n", QStringLiteral("a") + r + QStringLiteral(" b\r\n"), "lead byte, blank"},
        {"\x81\r\n", r + QStringLiteral("\r\n"), "the line end stays"},
        {"\x81\x7F", r + QString(QChar(0x7F)), "lead byte, DEL"},
        {"\x81\x30\x81\x30", r + QStringLiteral("0") + r + QStringLiteral("0"), "GB18030 only"},
        {"\xFF", QString(QChar(0xF8F5)), "the single byte 0xFF"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DecodeAnsi(c.bytes), c.text) << c.what;
}

} // namespace
