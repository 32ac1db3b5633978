// Reading an import file's lines and guessing the kind from its first value: the core alone.
#include "import.h"
#include "qstring_printer.h"
#include "text_files.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <optional>

using namespace varnel;

namespace {

QByteArray Bytes(const char* text) {
    return QByteArray(text);
}

TEST(ImportReading, LineEndsAndEncodings) {
    struct Case {
        const char* label;
        QByteArray bytes;
        QStringList lines;
    };
    const QString chinese = QString::fromUtf8("中文值");
    const Case cases[] = {
        {"CR LF", Bytes("a\r\nb\r\n"), {"a", "b"}},
        {"CR only", Bytes("a\rb\r"), {"a", "b"}},
        {"LF only", Bytes("a\nb\n"), {"a", "b"}},
        {"mixed, last without end", Bytes("a\r\n\rb\nc"), {"a", "", "b", "c"}},
        {"empty lines and blanks", Bytes("\r\n  x \r\n\r\n"), {"", "  x ", ""}},
        {"LF CR is two ends", Bytes("a\n\rb"), {"a", "", "b"}},
        {"empty file", Bytes(""), {}},
        {"code page 936", EncodeAnsi(chinese + "\r\n"), {chinese}},
        {"UTF-8 with mark", Bytes("\xEF\xBB\xBF") + chinese.toUtf8() + "\n1", {chinese, "1"}},
        {"mark only", Bytes("\xEF\xBB\xBF"), {}},
        // Notepad's UTF-8 has no mark.
        {"UTF-8 without mark",
         Bytes("手机号码\r\n13800138000\r\n"),
         {QString::fromUtf8("手机号码"), "13800138000"}},
        {"ASCII only", Bytes("8.8.8.8\r\n110101"), {"8.8.8.8", "110101"}},
        // Valid UTF-8 wins: these code page 936 bytes are exactly the UTF-8 of "手机号码".
        {"code page 936 that is valid UTF-8",
         EncodeAnsi(QString::fromUtf8("鎵嬫満鍙风爜")),
         {QString::fromUtf8("手机号码")}},
    };
    for (const Case& c : cases) {
        const ImportReading reading = ReadImportBytes(c.bytes);
        EXPECT_TRUE(reading.ok()) << c.label;
        EXPECT_EQ(reading.lines, c.lines) << c.label;
    }
    // Not valid UTF-8 (its last character is cut) and no code page 936 either (its last byte
    // is a lead byte alone): refused, as junk would be looked up.
    const ImportReading cut = ReadImportBytes(Bytes("\xE6\x89\x8B\xE6\x9C"));
    EXPECT_EQ(cut.failure, ImportReading::Failure::NotText);
    EXPECT_TRUE(cut.lines.isEmpty());
}

TEST(ImportReading, FilesAtAndOverTheLimits) {
    QTemporaryDir folder;
    const auto write = [&](const QString& name, const QByteArray& bytes) {
        QFile file(folder.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return file.fileName();
    };
    QByteArray lines;
    for (int i = 0; i < kMaxBatchValues; ++i)
        lines += "6222020200112233445\r\n";
    const ImportReading atLimit = ReadImportLines(write("at.txt", lines));
    EXPECT_TRUE(atLimit.ok());
    EXPECT_EQ(atLimit.lines.size(), kMaxBatchValues);

    EXPECT_EQ(ReadImportLines(write("over.txt", lines + "x")).failure,
              ImportReading::Failure::TooManyValues);
    // Refused from the first chunk on, not after reading the whole file.
    EXPECT_EQ(ReadImportLines(write("ends.txt", QByteArray(40 << 20, '\n'))).failure,
              ImportReading::Failure::TooManyValues);

    // A sparse 1 GB file is refused without being read.
    QFile huge(folder.filePath("huge.txt"));
    ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
    ASSERT_TRUE(huge.resize(1LL << 30));
    huge.close();
    const ImportReading refused = ReadImportLines(huge.fileName());
    EXPECT_EQ(refused.failure, ImportReading::Failure::TooLarge);
    EXPECT_FALSE(refused.message.isEmpty());

    EXPECT_EQ(ReadImportLines(folder.path()).failure, ImportReading::Failure::CannotOpen);
    EXPECT_EQ(ReadImportLines(folder.filePath("none.txt")).failure,
              ImportReading::Failure::CannotOpen);
}

TEST(ImportDetection, FirstValueShapes) {
    struct Case {
        QString value;
        std::optional<LookupKind> kind;
    };
    const Case cases[] = {
        {"192.168.1.1", LookupKind::ip},
        {"1.5", LookupKind::ip},
        {"::1", std::nullopt},
        {"", LookupKind::ip},
        {"110101", LookupKind::uid},
        {"abcdef", LookupKind::uid},
        {"中华人民共和", LookupKind::uid}, // a Chinese character counts one
        {"13800138000", LookupKind::mob},
        {"13800138000 ", std::nullopt},
        {QString(12, u'1'), std::nullopt},
        {QString(15, u'1'), std::nullopt},
        {QString(16, u'1'), LookupKind::card},
        {QString(17, u'1'), LookupKind::card},
        {QString(18, u'1'), LookupKind::card},
        {QString(19, u'1'), LookupKind::card},
        {QString(20, u'1'), std::nullopt},
        {QString(5, u'1') + QString::fromUtf8("😀"), LookupKind::uid}, // outside the basic plane
    };
    for (const Case& c : cases)
        EXPECT_EQ(DetectKind(c.value), c.kind) << c.value.toStdString();
}

TEST(ImportDetection, ProposedResultNames) {
    EXPECT_EQ(ProposeResultName("C:\\data\\cards.txt"), "查询结果_cards.txt");
    EXPECT_EQ(ProposeResultName("/home/u/data/cards.txt"), "查询结果_cards.txt");
    EXPECT_EQ(ProposeResultName("cards.txt"), "查询结果_cards.txt");
    EXPECT_EQ(ProposeResultName("C:\\data\\"), "查询结果_");
    // Never a workbook's name: the export beside it would write over the results.
    EXPECT_EQ(ProposeResultName("/home/u/名单.xlsx"), "查询结果_名单.txt");
    EXPECT_EQ(ProposeResultName("C:\\data\\LIST.XLSX"), "查询结果_LIST.txt");
}

} // namespace
