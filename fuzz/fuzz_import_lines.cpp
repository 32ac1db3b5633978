// An import file from disk and from memory: the same lines, split at CR LF, lone CR and lone LF
// only, decoded as UTF-8 after a byte-order mark or when valid UTF-8, as code page 936 otherwise;
// then the kind detection of its first value.
#include "fuzz_check.h"

#include "import.h"
#include "text_files.h"

#include <QFile>
#include <QStringDecoder>
#include <QTemporaryDir>

namespace {

QString DecodedText(const QByteArray& bytes) {
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes.mid(3));
    // Valid UTF-8 that is not plain ASCII is UTF-8; a plain ASCII text reads the same both ways.
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QString text = utf8(bytes);
    if (!utf8.hasError())
        return text;
    return varnel::DecodeAnsi(bytes);
}

// The lines as a plain split over the decoded text, for comparison.
QStringList ExpectedLines(QString text) {
    if (text.isEmpty())
        return {};
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    if (text.endsWith(u'\n'))
        text.chop(1);
    return text.split(u'\n');
}

qsizetype LineBreakCharacters(const QString& text) {
    return text.count(u'\r') + text.count(u'\n');
}

qsizetype LineBreakBytes(const QByteArray& bytes) {
    return bytes.count('\r') + bytes.count('\n');
}

// Counted on the bytes alone: every line end closes a value, and bytes after the last one make
// one more, whatever they decode to.
qsizetype ExpectedLineCount(const QByteArray& bytes) {
    qsizetype count = 0;
    qsizetype start = 0;
    if (bytes.startsWith("\xEF\xBB\xBF")) {
        // QString::fromUtf8 drops a leading mark of its own, so a second mark goes too.
        start = bytes.mid(3).startsWith("\xEF\xBB\xBF") ? 6 : 3;
    }
    for (qsizetype i = start; i < bytes.size(); ++i) {
        if (bytes[i] != '\r' && bytes[i] != '\n')
            continue;
        ++count;
        if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    return start < bytes.size() ? count + 1 : count;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static QTemporaryDir folder;
    static const QString path = folder.filePath(QStringLiteral("import.txt"));
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    {
        QFile file(path);
        FUZZ_CHECK(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        FUZZ_CHECK(file.write(bytes) == bytes.size());
    }

    const varnel::ImportReading fromFile = varnel::ReadImportLines(path);
    const varnel::ImportReading fromBytes = varnel::ReadImportBytes(bytes);
    FUZZ_CHECK(fromFile.failure == fromBytes.failure);
    FUZZ_CHECK(fromFile.lines == fromBytes.lines);
    if (!fromFile.ok()) {
        FUZZ_CHECK(fromFile.lines.isEmpty() && !fromFile.message.isEmpty());
        FUZZ_CHECK(fromFile.failure == varnel::ImportReading::Failure::TooManyValues ||
                   fromFile.failure == varnel::ImportReading::Failure::NotText);
        // Only bytes with NUL, or valid in neither code page, are no text.
        if (fromFile.failure == varnel::ImportReading::Failure::NotText)
            FUZZ_CHECK(bytes.contains('\0') ||
                       DecodedText(bytes).contains(QChar(QChar::ReplacementCharacter)));
        return 0;
    }

    // Line ends are single bytes in both encodings: decoding must neither eat nor invent one.
    const QString text = DecodedText(bytes);
    FUZZ_CHECK(LineBreakCharacters(text) == LineBreakBytes(bytes));
    const QStringList& lines = fromFile.lines;
    FUZZ_CHECK(lines.size() <= varnel::kMaxBatchValues);
    FUZZ_CHECK(lines == ExpectedLines(text));
    FUZZ_CHECK(lines.size() == ExpectedLineCount(bytes));
    for (const QString& line : lines)
        FUZZ_CHECK(!line.contains(u'\r') && !line.contains(u'\n'));
    if (!lines.isEmpty())
        FUZZ_CHECK(!varnel::DetectionMessage(varnel::DetectKind(lines.first())).isEmpty());
    return 0;
}
