// CSV and tab-separated text (a CSV file, the clipboard of a spreadsheet): RFC 4180 fields.
#include "import_readers.h"

namespace varnel {

ImportTable ReadDelimitedText(const QString& text, QChar delimiter, const QString& source) {
    ImportTable table;
    table.format = ImportFormat::Csv;
    TableBuilder builder;
    const QChar* c = text.constData();
    const qsizetype length = text.size();
    qsizetype i = 0;
    qint64 row = 0;
    qint64 column = 0;
    QString field;
    const auto endField = [&]() {
        const bool added = builder.Add(row, column, field);
        field.clear();
        return added;
    };
    while (i < length) {
        // One field from here: quoted when its first character is a quote.
        if (c[i] == u'"') {
            const qint64 quoteRow = row;
            ++i;
            for (;;) {
                if (i >= length) {
                    return TableRefused(
                        ImportRefusal(ImportReading::Failure::BadCsv,
                                      source + QStringLiteral("格式有误：第 %1 行开始的带引号的"
                                                              "内容没有结束的引号，无法导入。")
                                                   .arg(quoteRow + 1)),
                        ImportFormat::Csv);
                }
                if (c[i] == u'"') {
                    if (i + 1 < length && c[i + 1] == u'"') {
                        field += u'"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                field += c[i++];
            }
        }
        // Unquoted text, or what stands after a closing quote, up to the field's end as it is.
        const qsizetype start = i;
        while (i < length && c[i] != delimiter && c[i] != u'\r' && c[i] != u'\n')
            ++i;
        field += QStringView(c + start, i - start);
        if (!endField())
            return TableRefused(builder.Refusal(), ImportFormat::Csv);
        if (i >= length)
            break;
        if (c[i] == delimiter) {
            ++i;
            ++column;
            // A delimiter at the very end opens one more, empty, field.
            continue;
        }
        // A line end: CR LF, a lone CR or a lone LF.
        if (c[i] == u'\r' && i + 1 < length && c[i + 1] == u'\n')
            ++i;
        ++i;
        ++row;
        column = 0;
    }
    table.columns = builder.TakeColumns();
    return table;
}

ImportTable CsvReader::Read(const QByteArray& content, const ImportChoice&) const {
    ImportReading refusal;
    const std::optional<QString> text = DecodeImportText(content, &refusal);
    if (!text)
        return TableRefused(refusal, ImportFormat::Csv);
    return ReadDelimitedText(*text, delimiter_, QStringLiteral("CSV 文件"));
}

} // namespace varnel
