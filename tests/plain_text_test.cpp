// The plain-text rules shared by the import, the result file's readers, the workbook and the
// terminal: where lines end, and the columns a character takes.
#include "plain_text.h"
#include "test_support_core.h"

using namespace varnel;

namespace {

TEST(PlainTextTest, LinesEndAtAnyLineEndOrAtCrLfAlone) {
    const struct {
        const char* text;
        QStringList anyEnd;
        QStringList crLfOnly;
    } cases[] = {
        {"", {}, {}},
        {"a", {"a"}, {"a"}},
        {"a\r\n", {"a"}, {"a"}},
        {"a\r\n\r\nb", {"a", "", "b"}, {"a", "", "b"}},
        {"a\nb\rc\r\n", {"a", "b", "c"}, {"a\nb\rc"}},
        {"\r\r\n\n", {"", "", ""}, {"\r", "\n"}},
        {"a\r", {"a"}, {"a\r"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const QString text = QString::fromLatin1(c.text);
        EXPECT_EQ(SplitLines(text), c.anyEnd);
        EXPECT_EQ(SplitLines(text, LineEnds::CrLfOnly), c.crLfOnly);
        // Bytes split the same way.
        QStringList fromBytes;
        for (const QByteArrayView line : SplitLines(QByteArrayView(c.text), LineEnds::CrLfOnly))
            fromBytes << QString::fromLatin1(line);
        EXPECT_EQ(fromBytes, c.crLfOnly);
        LineEndCounter counter;
        const QByteArrayView bytes(c.text);
        // Fed in two pieces, a CR LF between them counts once.
        counter.Feed(bytes.first(bytes.size() / 2));
        counter.Feed(bytes.sliced(bytes.size() / 2));
        const bool lastEndsLine = bytes.endsWith('\r') || bytes.endsWith('\n');
        EXPECT_EQ(counter.LineEnds(), c.anyEnd.size() - (lastEndsLine || bytes.isEmpty() ? 0 : 1));
    }
}

// East Asian Width W and F take two columns, controls and combining marks none.
TEST(PlainTextTest, WideCharactersTakeTwoColumnsAndMarksNone) {
    const struct {
        char32_t c;
        int columns;
    } cases[] = {
        {U'a', 1},   {U'中', 2},   {U'，', 2},   {U'　', 2},   {U'가', 2},
        {U'ｱ', 1},   {0x303f, 1},  {0xfe50, 2},  {0x1f600, 2}, {0x1f321, 1},
        {0x2615, 2}, {0x20000, 2}, {0x2a6df, 2}, {U'\t', 0},   {0x85, 0},
        {0x0301, 0}, {0x200b, 0},  {0xad, 1},    {0x1160, 0},  {U'é', 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CharacterColumns(c.c), c.columns) << std::hex << quint32(c.c);
    EXPECT_EQ(TextColumns(u"北京 Google"), 11);
}

} // namespace
