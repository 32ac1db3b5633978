#include "import.h"

#include "plain_text.h"
#include "text_files.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <algorithm>

namespace varnel {

namespace {

const QByteArray kUtf8ByteOrderMark("\xEF\xBB\xBF");

ImportReading Refused(ImportReading::Failure failure, const QString& message) {
    ImportReading reading;
    reading.failure = failure;
    reading.message = message;
    return reading;
}

ImportReading TooManyValues() {
    return TooManyImportValues();
}

ImportReading NotText(const QString& why) {
    return Refused(ImportReading::Failure::NotText,
                   QStringLiteral("导入文件") + why +
                       QStringLiteral("，不是可以导入的文本文件。\n请在记事本或 Excel 中另存为"
                                      "文本文件（ANSI 或 UTF-8 编码）、CSV 文件或 Excel 工作簿"
                                      "（.xlsx）后重新导入。"));
}

} // namespace

ImportReading TooManyImportValues() {
    return Refused(ImportReading::Failure::TooManyValues,
                   QStringLiteral("导入文件超过 %1 行，每次最多导入 %1 条待查询数据，"
                                  "请拆分文件后重新导入")
                       .arg(kMaxBatchValues));
}

namespace {

ImportReading TooLarge() {
    return Refused(ImportReading::Failure::TooLarge,
                   QStringLiteral("导入文件过大（超过 %1 MB），请拆分文件后重新导入")
                       .arg(kMaxImportFileBytes >> 20));
}

// A character outside the basic plane (two UTF-16 units) counts once, like any other.
qsizetype CharacterCount(const QString& text) {
    qsizetype count = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
        ++count;
    }
    return count;
}

bool HasNonAscii(const QByteArray& bytes) {
    return std::any_of(bytes.cbegin(), bytes.cend(),
                       [](char byte) { return static_cast<unsigned char>(byte) >= 0x80; });
}

} // namespace

// Notepad saves UTF-8 without a mark, and code page 936 text of real Chinese is practically
// never valid UTF-8: such bytes are read as UTF-8. Pure ASCII reads the same either way.
std::optional<QString> DecodeImportText(const QByteArray& bytes, ImportReading* refusal) {
    // A UTF-16 text, a program or a picture: its "values" would be junk lookups.
    if (bytes.contains('\0')) {
        *refusal =
            NotText(QStringLiteral("中含有空字符（可能是 UTF-16 编码的文本或其他格式的文件）"));
        return std::nullopt;
    }
    if (bytes.startsWith(kUtf8ByteOrderMark)) {
        QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
        // The decoder drops a second mark at the start too, as the import always did.
        QString text = utf8(QByteArrayView(bytes).sliced(kUtf8ByteOrderMark.size()));
        if (utf8.hasError()) {
            *refusal = NotText(QStringLiteral("标为 UTF-8 编码，但其中有不是 UTF-8 的字节"));
            return std::nullopt;
        }
        return text;
    }
    if (HasNonAscii(bytes)) {
        // Stateless: a sequence cut at the end is an error, not left waiting for more bytes.
        QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
        QString text = utf8(bytes);
        if (!utf8.hasError())
            return text;
        // Code page 936 decodes no valid pair to U+FFFD: one there marks an invalid byte.
        text = DecodeAnsi(bytes);
        if (text.contains(QChar(QChar::ReplacementCharacter))) {
            *refusal = NotText(QStringLiteral("既不是 GBK（ANSI）编码，也不是 UTF-8 编码"));
            return std::nullopt;
        }
        return text;
    }
    return QString::fromLatin1(bytes);
}

ImportReading ReadImportBytes(const QByteArray& bytes) {
    if (bytes.size() > kMaxImportFileBytes)
        return TooLarge();
    LineEndCounter counter;
    counter.Feed(bytes);
    if (counter.LineEnds() > kMaxBatchValues)
        return TooManyValues();
    ImportReading reading;
    const std::optional<QString> text = DecodeImportText(bytes, &reading);
    if (!text)
        return reading;
    reading.lines = SplitLines(*text);
    if (reading.lines.size() > kMaxBatchValues)
        return TooManyValues();
    return reading;
}

ImportReading ReadImportFile(const QString& importPath, QByteArray* content, bool countLineEnds) {
    const QString cannotOpen =
        QStringLiteral("无法打开导入文件，请确认文件存在并且可以读取：\n") + importPath;
    // Folders, devices and pipes are refused before opening: a pipe would block the window.
    const QFileInfo info(importPath);
    if (importPath.isEmpty() || !info.isFile())
        return Refused(ImportReading::Failure::CannotOpen, cannotOpen);
    QFile file(importPath);
    if (!file.open(QIODevice::ReadOnly))
        return Refused(ImportReading::Failure::CannotOpen, cannotOpen);
    if (file.size() > kMaxImportFileBytes)
        return TooLarge();

    content->clear();
    content->reserve(file.size());
    LineEndCounter counter;
    constexpr qint64 kChunkBytes = 1 << 16;
    QByteArray chunk(kChunkBytes, Qt::Uninitialized);
    for (;;) {
        const qint64 got = file.read(chunk.data(), kChunkBytes);
        if (got < 0)
            return Refused(ImportReading::Failure::ReadError,
                           QStringLiteral("读取导入文件时出错，请重新导入：\n") + importPath);
        if (got == 0)
            break;
        // The file may grow while it is read; the limits hold for what is actually read.
        if (content->size() + got > kMaxImportFileBytes)
            return TooLarge();
        if (countLineEnds) {
            counter.Feed(QByteArrayView(chunk.constData(), got));
            if (counter.LineEnds() > kMaxBatchValues)
                return TooManyValues();
        }
        content->append(chunk.constData(), got);
    }
    return ImportReading();
}

ImportReading ReadImportLines(const QString& importPath) {
    QByteArray content;
    if (ImportReading refused = ReadImportFile(importPath, &content, true); !refused.ok())
        return refused;
    return ReadImportBytes(content);
}

QString ProposeResultName(const QString& importPath) {
    const qsizetype separator =
        std::max(importPath.lastIndexOf(u'\\'), importPath.lastIndexOf(u'/'));
    QString name = importPath.mid(separator + 1);
    // Results are text lines: a workbook's name would have the export write over them.
    if (name.endsWith(QLatin1String(".xlsx"), Qt::CaseInsensitive))
        name = name.chopped(4) + QStringLiteral("txt");
    return QStringLiteral("查询结果_") + name;
}

std::optional<LookupKind> DetectKind(const QString& firstValue) {
    if (firstValue.contains(u'.'))
        return LookupKind::ip;
    switch (CharacterCount(firstValue)) {
    case 0:
        return LookupKind::ip;
    case 6:
        return LookupKind::uid;
    case 11:
        return LookupKind::mob;
    case 16:
    case 17:
    case 18:
    case 19:
        return LookupKind::card;
    default:
        return std::nullopt;
    }
}

QString DetectionMessage(std::optional<LookupKind> kind) {
    if (!kind)
        return QStringLiteral("当前程序无法判断导入数据所属查询 请手动选择！");
    return QStringLiteral("当前程序判断是") + InfoFor(*kind).caption +
           QStringLiteral("查询 如判断有误请手动选择");
}

} // namespace varnel
