/*
 * Reads an .xlsx file back into plain structures so that tests can check what was written.
 * ReadXlsx loads the whole file, ReadZip unpacks it into a map from part name to bytes, and small
 * streaming XML readers turn the parts into styles, shared strings and sheets. The styles and
 * shared strings are read before the sheets, because a cell refers to a shared string by its
 * index. A broken archive or a missing sheet part gives no workbook at all, never a partial one.
 */
#include "xlsx_reader.h"

#include <QFile>
#include <QXmlStreamReader>
#include <QtEndian>

#include <zlib.h>

namespace varnel::test {

namespace {

// Reads at any alignment, in the byte order ZIP uses, and does not check the range: the caller
// must know that four bytes are there.
quint32 U32(const QByteArray& bytes, qsizetype at) {
    return qFromLittleEndian<quint32>(bytes.constData() + at);
}
quint16 U16(const QByteArray& bytes, qsizetype at) {
    return qFromLittleEndian<quint16>(bytes.constData() + at);
}

// Expects exactly size bytes, the length the directory states. The output buffer has just that
// length, so one call with Z_FINISH must reach the end of the stream; a shorter or longer result
// gives nullopt.
std::optional<QByteArray> Inflate(const QByteArray& deflated, qsizetype size) {
    QByteArray out(size, Qt::Uninitialized);
    z_stream stream{};
    // Negative window bits select raw deflate data, since ZIP entries carry no zlib header or
    // checksum.
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK)
        return std::nullopt;
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(deflated.constData()));
    stream.avail_in = static_cast<uInt>(deflated.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    const int result = inflate(&stream, Z_FINISH);
    inflateEnd(&stream);
    if (result != Z_STREAM_END || stream.total_out != static_cast<uLong>(size))
        return std::nullopt;
    return out;
}

std::optional<QHash<QString, QByteArray>> ReadZip(const QByteArray& zip) {
    // The end record, then the central directory it points at.
    qsizetype end = zip.lastIndexOf(QByteArray("PK\x05\x06", 4));
    // The end record has a fixed part of 22 bytes. It is searched from the back because it closes
    // the archive, after all the entries.
    if (end < 0 || end + 22 > zip.size())
        return std::nullopt;
    const quint16 entries = U16(zip, end + 10);
    qsizetype at = U32(zip, end + 16);
    QHash<QString, QByteArray> parts;
    for (quint16 i = 0; i < entries; ++i) {
        if (at + 46 > zip.size() || U32(zip, at) != 0x02014b50)
            return std::nullopt;
        const quint16 method = U16(zip, at + 10);
        // The sizes come from the directory, because a local header may hold zeros when the writer
        // put them after the data.
        const quint32 packed = U32(zip, at + 20);
        const quint32 size = U32(zip, at + 24);
        const quint16 nameLength = U16(zip, at + 28);
        const quint16 extraLength = U16(zip, at + 30);
        const quint16 commentLength = U16(zip, at + 32);
        const quint32 local = U32(zip, at + 42);
        const QString name = QString::fromUtf8(zip.mid(at + 46, nameLength));
        at += 46 + nameLength + extraLength + commentLength;
        if (local + 30 > zip.size() || U32(zip, local) != 0x04034b50)
            return std::nullopt;
        // Uses the local header's own name and extra lengths, since its extra field may differ
        // from the directory's. With a name of 15 bytes and no extra field the data starts 45
        // bytes after the header's start.
        const qsizetype data = local + 30 + U16(zip, local + 26) + U16(zip, local + 28);
        const QByteArray stored = zip.mid(data, packed);
        if (method == 0) {
            parts.insert(name, stored);
        } else if (method == 8) {
            const std::optional<QByteArray> inflated = Inflate(stored, size);
            if (!inflated)
                return std::nullopt;
            parts.insert(name, *inflated);
        } else {
            // Only stored (0) and deflated (8) entries are understood; one of another kind fails
            // the whole archive.
            return std::nullopt;
        }
    }
    return parts;
}

// "C12" → column 2 (from 0), row 11 (from 0).
std::pair<int, int> CellPlace(const QString& ref) {
    // Letters count in base 26 without a zero: for "AB12", A gives 1, then B gives 1 * 26 + 2 =
    // 28, so the column is 27 and the row 11.
    int column = 0;
    qsizetype i = 0;
    for (; i < ref.size() && ref[i].isLetter(); ++i)
        column = column * 26 + (ref[i].toLatin1() - 'A' + 1);
    return {column - 1, ref.mid(i).toInt() - 1};
}

QStringList SharedStrings(const QByteArray& xml) {
    QStringList strings;
    QXmlStreamReader reader(xml);
    QString current;
    bool inItem = false;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement() && reader.name() == u"si") {
            inItem = true;
            current.clear();
        } else if (reader.isStartElement() && reader.name() == u"t" && inItem) {
            // An item with mixed formatting has several text runs, which are joined. An empty item
            // is still added, because cells refer to these strings by position.
            current += reader.readElementText();
        } else if (reader.isEndElement() && reader.name() == u"si") {
            strings << current;
            inItem = false;
        }
    }
    return strings;
}

XlsxSheet ReadSheet(const QByteArray& xml, const QStringList& shared) {
    XlsxSheet sheet;
    QXmlStreamReader reader(xml);
    XlsxCell cell;
    std::pair<int, int> place{0, 0};
    bool inCell = false;
    while (!reader.atEnd()) {
        reader.readNext();
        if (!reader.isStartElement()) {
            // A cell is stored at its end tag, when its value has been read from the elements
            // inside it.
            if (reader.isEndElement() && reader.name() == u"c" && inCell) {
                inCell = false;
                // Until here the text of such a cell is an index into the shared strings; one out
                // of range gives an empty text.
                if (cell.type == u"s")
                    cell.text = shared.value(cell.text.toInt());
                // Files leave out empty rows and cells, so the gaps are filled: a lone cell C12
                // makes 12 rows, the last with 3 cells, and positions in the lists match those in
                // the sheet.
                while (sheet.rows.size() <= place.second)
                    sheet.rows.append(QList<XlsxCell>());
                QList<XlsxCell>& row = sheet.rows[place.second];
                while (row.size() <= place.first)
                    row.append(XlsxCell());
                row[place.first] = cell;
            }
            continue;
        }
        const QXmlStreamAttributes attributes = reader.attributes();
        if (reader.name() == u"pane" && attributes.value("state") == u"frozen") {
            sheet.frozenPane = attributes.value("topLeftCell").toString();
        } else if (reader.name() == u"pageSetUpPr") {
            sheet.fitToPage = attributes.value("fitToPage") == u"1";
        } else if (reader.name() == u"pageSetup") {
            for (const QXmlStreamAttribute& attribute : attributes)
                sheet.pageSetup.insert(attribute.name().toString(), attribute.value().toString());
        } else if (reader.name() == u"ignoredError") {
            for (const QXmlStreamAttribute& attribute : attributes) {
                // sqref holds the range and the other attributes are switches, so
                // numberStoredAsText="1" with sqref="A1:A9" is kept as that name with A1:A9.
                if (attribute.name() != u"sqref" && attribute.value() == u"1")
                    sheet.ignoredErrors.insert(attribute.name().toString(),
                                               attributes.value("sqref").toString());
            }
        } else if (reader.name() == u"col") {
            // One width for each col element, which in this format may span several columns.
            sheet.widths << attributes.value("width").toDouble();
        } else if (reader.name() == u"c") {
            inCell = true;
            cell = XlsxCell{QString(), attributes.value("t").toString(),
                            attributes.value("s").toInt()};
            place = CellPlace(attributes.value("r").toString());
        } else if (inCell && (reader.name() == u"v" || reader.name() == u"t")) {
            cell.text += reader.readElementText();
        }
    }
    return sheet;
}

QList<bool> BoldStyles(const QByteArray& xml) {
    QList<bool> boldFonts;
    QList<bool> styles;
    QXmlStreamReader reader(xml);
    // The flags are needed because font and xf elements also occur in other sections of the
    // styles, and counting those would shift the indexes. The fonts come first in the file, so
    // they are known when fontId is looked up.
    bool inFonts = false, inCellXfs = false;
    while (!reader.atEnd()) {
        reader.readNext();
        const auto name = reader.name();
        if (reader.isStartElement()) {
            if (name == u"fonts")
                inFonts = true;
            else if (name == u"cellXfs")
                inCellXfs = true;
            else if (inFonts && name == u"font")
                boldFonts << false;
            else if (inFonts && name == u"b" && !boldFonts.isEmpty())
                boldFonts.last() = true;
            else if (inCellXfs && name == u"xf")
                styles << boldFonts.value(reader.attributes().value("fontId").toInt());
        } else if (reader.isEndElement()) {
            if (name == u"fonts")
                inFonts = false;
            else if (name == u"cellXfs")
                inCellXfs = false;
        }
    }
    return styles;
}

} // namespace

// A row beyond the end gives an empty list.
QStringList XlsxSheet::Texts(qsizetype row) const {
    QStringList texts;
    for (const XlsxCell& cell : rows.value(row))
        texts << cell.text;
    return texts;
}

QStringList XlsxWorkbook::SheetNames() const {
    QStringList names;
    for (const XlsxSheet& sheet : sheets)
        names << sheet.name;
    return names;
}

// The pointer leads into this workbook's list, so it holds only while the workbook lives and its
// sheets are not changed. It is null when no sheet has the name.
const XlsxSheet* XlsxWorkbook::Sheet(const QString& name) const {
    for (const XlsxSheet& sheet : sheets) {
        if (sheet.name == name)
            return &sheet;
    }
    return nullptr;
}

std::optional<XlsxWorkbook> ReadXlsx(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const std::optional<QHash<QString, QByteArray>> parts = ReadZip(file.readAll());
    if (!parts || !parts->contains("xl/workbook.xml"))
        return std::nullopt;
    XlsxWorkbook workbook;
    workbook.parts = *parts;
    // A missing styles or shared strings part reads as empty bytes and gives an empty list, not a
    // failure.
    workbook.boldStyles = BoldStyles(parts->value("xl/styles.xml"));
    const QStringList shared = SharedStrings(parts->value("xl/sharedStrings.xml"));
    // Sheets in the workbook's order; libxlsxwriter names their parts sheet1.xml, sheet2.xml...
    QXmlStreamReader reader(parts->value("xl/workbook.xml"));
    int index = 0;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement() && reader.name() == u"sheet") {
            ++index;
            const QString part = QStringLiteral("xl/worksheets/sheet%1.xml").arg(index);
            if (!parts->contains(part))
                return std::nullopt;
            XlsxSheet sheet = ReadSheet(parts->value(part), shared);
            sheet.name = reader.attributes().value("name").toString();
            workbook.sheets << sheet;
        } else if (reader.isStartElement() && reader.name() == u"definedName" &&
                   reader.attributes().value("name") == u"_xlnm.Print_Titles") {
            const qsizetype sheet = reader.attributes().value("localSheetId").toInt();
            const QString titles = reader.readElementText();
            // localSheetId counts from 0 in workbook order. Defined names come after the sheets in
            // the file, so the sheet is already in the list.
            if (sheet >= 0 && sheet < workbook.sheets.size())
                workbook.sheets[sheet].printTitles = titles;
        }
    }
    return workbook;
}

} // namespace varnel::test
