// Excel workbooks (.xlsx): the zip read by minizip over the bytes in memory, each XML part by
// QXmlStreamReader, every part within the limits against hostile files.
#include "import_readers.h"

#include <QHash>
#include <QXmlStreamReader>

#include <unzip.h>

#include <algorithm>
#include <cstring>

namespace varnel {

namespace {

using Failure = ImportReading::Failure;

// ---- The zip in memory ----

struct MemoryStream {
    // Borrowed, not owned: the array has to outlive the stream.
    const QByteArray* bytes = nullptr;
    ZPOS64_T position = 0;
};

// minizip's open callback. The opaque pointer is the QByteArray that Zip's constructor registers,
// and the file name is ignored. A write mode gets null, which minizip takes as a failed open. The
// stream allocated here is released in CloseMemory.
voidpf ZCALLBACK OpenMemory(voidpf opaque, const void*, int mode) {
    if ((mode & ZLIB_FILEFUNC_MODE_WRITE) != 0)
        return nullptr;
    auto* stream = new MemoryStream;
    stream->bytes = static_cast<const QByteArray*>(opaque);
    return stream;
}

// Copies what is left when fewer bytes remain than asked for and gives that count: with 100 bytes,
// position 90 and size 64 it copies 10. At the end it gives 0.
uLong ZCALLBACK ReadMemory(voidpf, voidpf stream, void* buffer, uLong size) {
    auto* memory = static_cast<MemoryStream*>(stream);
    const auto total = static_cast<ZPOS64_T>(memory->bytes->size());
    const ZPOS64_T left = memory->position < total ? total - memory->position : 0;
    const ZPOS64_T count = std::min<ZPOS64_T>(size, left);
    if (count > 0)
        std::memcpy(buffer, memory->bytes->constData() + memory->position, count);
    memory->position += count;
    return static_cast<uLong>(count);
}

uLong ZCALLBACK WriteMemory(voidpf, voidpf, const void*, uLong) {
    return 0;
}

ZPOS64_T ZCALLBACK TellMemory(voidpf, voidpf stream) {
    return static_cast<MemoryStream*>(stream)->position;
}

// Gives 0 on success and -1 with the position unchanged on failure. The offset is unsigned, so a
// seek from the end can only succeed with offset 0: in 100 bytes that gives position 100, while
// offset 1 would give 101 and is refused.
long ZCALLBACK SeekMemory(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
    auto* memory = static_cast<MemoryStream*>(stream);
    const auto total = static_cast<ZPOS64_T>(memory->bytes->size());
    ZPOS64_T base = 0;
    switch (origin) {
    case ZLIB_FILEFUNC_SEEK_SET:
        base = 0;
        break;
    case ZLIB_FILEFUNC_SEEK_CUR:
        base = memory->position;
        break;
    case ZLIB_FILEFUNC_SEEK_END:
        base = total;
        break;
    default:
        return -1;
    }
    // The offset is tested alone first: with both base and offset at most the total, their sum
    // cannot wrap around and pass the second test.
    if (offset > total || base + offset > total)
        return -1;
    memory->position = base + offset;
    return 0;
}

int ZCALLBACK CloseMemory(voidpf, voidpf stream) {
    delete static_cast<MemoryStream*>(stream);
    return 0;
}

int ZCALLBACK ErrorMemory(voidpf, voidpf) {
    return 0;
}

// The reason is put into a sentence that already ends in a full stop, so callers pass it without
// one.
ImportReading Damaged(const QString& reason) {
    return ImportRefusal(Failure::DamagedWorkbook,
                         QStringLiteral("无法读取这个 Excel 工作簿：") + reason +
                             QStringLiteral("。\n请在 Excel 中打开它并重新保存后再导入。"));
}

ImportReading Encrypted() {
    return ImportRefusal(Failure::EncryptedWorkbook,
                         QStringLiteral("这个 Excel 工作簿设有打开密码（已加密），无法导入。\n"
                                        "请在 Excel 中打开它，删除打开密码并保存后重新导入。"));
}

// Owns the minizip handle and gives out whole parts by name. The handle has one current entry,
// which the const methods move too, so each of them locates its entry anew and relies on nothing
// an earlier call left behind.
class Zip {
public:
    // Keeps a reference to the bytes, not a copy, so they must stay alive and unchanged as long as
    // this object.
    explicit Zip(const QByteArray& bytes) : bytes_(bytes) {
        zlib_filefunc64_def functions{};
        functions.zopen64_file = OpenMemory;
        functions.zread_file = ReadMemory;
        functions.zwrite_file = WriteMemory;
        functions.ztell64_file = TellMemory;
        functions.zseek64_file = SeekMemory;
        functions.zclose_file = CloseMemory;
        functions.zerror_file = ErrorMemory;
        // The cast is needed because opaque is a plain void pointer; OpenMemory turns it back into
        // a pointer to const and the callbacks only read through it.
        functions.opaque = const_cast<QByteArray*>(&bytes_);
        // The name is a placeholder that OpenMemory ignores. minizip copies the function table, so
        // the local may go out of scope. The result is null when the bytes cannot be opened as a
        // zip, which Check reports.
        zip_ = unzOpen2_64("workbook", &functions);
    }
    ~Zip() {
        if (zip_)
            unzClose(zip_);
    }
    // A copy would hold the same handle and close it a second time.
    Zip(const Zip&) = delete;
    Zip& operator=(const Zip&) = delete;

    // Why the zip cannot be read at all; empty when it can.
    ImportReading Check() const {
        if (!zip_)
            return Damaged(
                QStringLiteral("文件不是完整的 zip 压缩文件（可能已损坏或没有下载完整）"));
        unz_global_info64 info{};
        if (unzGetGlobalInfo64(zip_, &info) != UNZ_OK)
            return Damaged(QStringLiteral("zip 压缩文件的目录已损坏"));
        // Limits the number of entries early, since finding a part by name walks through the
        // directory entry by entry.
        if (info.number_entry > static_cast<ZPOS64_T>(kMaxWorkbookEntries))
            return Damaged(QStringLiteral("压缩文件中的文件超过 %1 个").arg(kMaxWorkbookEntries));
        return ImportReading();
    }

    bool Has(const QString& name) const {
        // The 2 makes minizip compare names without regard to case, so an entry stored as
        // "XL/Workbook.xml" is found too. Read uses the same mode, so both agree on what exists.
        return zip_ && unzLocateFile(zip_, name.toUtf8().constData(), 2) == UNZ_OK;
    }

    // One part, whole and checked, or the refusal.
    ImportReading Read(const QString& name, QByteArray* content) const {
        // Cleared before the first check, and again on failures after data has come out, so a
        // refusal never leaves a partial part with the caller.
        content->clear();
        if (!zip_ || unzLocateFile(zip_, name.toUtf8().constData(), 2) != UNZ_OK)
            return Damaged(QStringLiteral("缺少其中的 ") + name);
        unz_file_info64 info{};
        if (unzGetCurrentFileInfo64(zip_, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK)
            return Damaged(QStringLiteral("zip 压缩文件的目录已损坏"));
        // Bit 0 of a zip entry's flags marks it as encrypted. Testing it before opening gives the
        // password message instead of one about damaged data.
        if ((info.flag & 1) != 0)
            return Encrypted();
        // Method 0 is stored without compression; deflate is the other one accepted.
        if (info.compression_method != 0 && info.compression_method != Z_DEFLATED)
            return Damaged(QStringLiteral("其中的 ") + name +
                           QStringLiteral(" 用了不支持的压缩方式"));
        // The shift by 20 turns bytes into whole megabytes: 1 << 20 bytes shows as 1.
        const QString tooLarge =
            QStringLiteral("其中的 ") + name +
            QStringLiteral(" 解压后超过 %1 MB").arg(kMaxWorkbookPartBytes >> 20);
        // Also bounds the reserve below, which uses this size as the entry declares it.
        if (info.uncompressed_size > static_cast<ZPOS64_T>(kMaxWorkbookPartBytes))
            return Damaged(tooLarge);
        if (unzOpenCurrentFile(zip_) != UNZ_OK)
            return Damaged(QStringLiteral("无法解压其中的 ") + name);
        // The size in the directory may lie: the limit holds for what actually comes out.
        content->reserve(static_cast<qsizetype>(info.uncompressed_size));
        constexpr int kChunk = 1 << 16;
        char chunk[kChunk];
        for (;;) {
            const int got = unzReadCurrentFile(zip_, chunk, kChunk);
            if (got < 0) {
                unzCloseCurrentFile(zip_);
                content->clear();
                return Damaged(QStringLiteral("其中的 ") + name +
                               QStringLiteral(" 的压缩数据已损坏"));
            }
            if (got == 0)
                break;
            // Tested before the append, so the content never grows past the limit, not even by one
            // chunk.
            if (content->size() + got > kMaxWorkbookPartBytes) {
                unzCloseCurrentFile(zip_);
                content->clear();
                return Damaged(tooLarge);
            }
            content->append(chunk, got);
        }
        // minizip compares the CRC when the entry is closed, and does so only if it was read to
        // its end. The loop above goes on until 0 bytes come, so a mismatch shows up here.
        if (unzCloseCurrentFile(zip_) != UNZ_OK) {
            content->clear();
            return Damaged(QStringLiteral("其中的 ") + name +
                           QStringLiteral(" 的校验和不符（数据已损坏）"));
        }
        return ImportReading();
    }

private:
    const QByteArray& bytes_;
    unzFile zip_ = nullptr;
};

// ---- The XML parts ----

// Steps through a part's elements within the depth limit; refuses a DTD (no entity of any kind
// is expanded) and malformed XML.
class PartReader {
public:
    PartReader(const QByteArray& content, QString name) : xml_(content), name_(std::move(name)) {}

    // The next start or end of an element; false at the end of the part or on a refusal.
    bool Next() {
        // An XML error also makes atEnd true, so malformed input ends the loop and is told apart
        // from a normal end after it.
        while (!xml_.atEnd()) {
            switch (xml_.readNext()) {
            case QXmlStreamReader::StartElement:
                // The root element has depth 1, so exactly kMaxWorkbookXmlDepth nested elements
                // pass and one more is refused.
                if (++depth_ > kMaxWorkbookXmlDepth) {
                    refusal_ = Damaged(QStringLiteral("其中的 ") + name_ +
                                       QStringLiteral(" 嵌套超过 %1 层").arg(kMaxWorkbookXmlDepth));
                    return false;
                }
                return true;
            case QXmlStreamReader::EndElement:
                --depth_;
                return true;
            // The predefined entities such as &amp; and numeric character references arrive as
            // ordinary text and are not affected.
            case QXmlStreamReader::DTD:
            case QXmlStreamReader::EntityReference:
                refusal_ = Damaged(QStringLiteral("其中的 ") + name_ +
                                   QStringLiteral(" 含有不允许的文档类型声明"));
                return false;
            default:
                break;
            }
        }
        if (xml_.hasError())
            refusal_ =
                Damaged(QStringLiteral("其中的 ") + name_ +
                        QStringLiteral(" 不是正确的 XML（第 %1 行）").arg(xml_.lineNumber()));
        return false;
    }
    // Compares the local name, so a prefixed element such as x:row matches "row" as well.
    bool IsStart(QStringView name) const { return xml_.isStartElement() && xml_.name() == name; }
    bool IsEnd(QStringView name) const { return xml_.isEndElement() && xml_.name() == name; }
    // Gives the first attribute with this local name, whatever its prefix: "id" finds r:id but not
    // sheetId, as the whole name has to match, case included. A missing attribute gives the empty
    // text, the same as an empty one.
    QString Attribute(QStringView localName) const {
        for (const QXmlStreamAttribute& attribute : xml_.attributes()) {
            if (attribute.name() == localName)
                return attribute.value().toString();
        }
        return QString();
    }
    // The text of the current element up to its end (the element holds text only).
    bool ReadText(QString* text) {
        *text = xml_.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
        // readElementText has consumed the end tag, which Next therefore never sees. Without this
        // step each text element would add a level for good, and a long flat sheet would run into
        // the depth limit.
        --depth_;
        if (xml_.hasError()) {
            refusal_ =
                Damaged(QStringLiteral("其中的 ") + name_ +
                        QStringLiteral(" 不是正确的 XML（第 %1 行）").arg(xml_.lineNumber()));
            return false;
        }
        return true;
    }
    // Next gives false both at the normal end and on a refusal, so callers have to ask Refused
    // after their loop.
    const ImportReading& Refusal() const { return refusal_; }
    bool Refused() const { return !refusal_.ok(); }

private:
    QXmlStreamReader xml_;
    QString name_;
    int depth_ = 0;
    ImportReading refusal_;
};

// One sheet in workbook order: its displayed name, the zip entry that holds its cells, and whether
// the workbook hides it.
struct SheetEntry {
    QString name;
    QString part;
    bool hidden = false;
};

// "worksheets/sheet1.xml" below xl/, or "/xl/worksheets/sheet1.xml" from the root.
QString PartName(const QString& target) {
    if (target.startsWith(u'/'))
        return target.mid(1);
    // Relative targets start from xl, and ".." removes the last piece: "../customXml/item1.xml"
    // becomes "customXml/item1.xml". A ".." with nothing left to remove is ignored, so the result
    // cannot climb above the zip's root.
    QStringList parts = QStringLiteral("xl/").split(u'/', Qt::SkipEmptyParts);
    for (const QString& piece : target.split(u'/', Qt::SkipEmptyParts)) {
        if (piece == u"..") {
            if (!parts.isEmpty())
                parts.removeLast();
        } else if (piece != u".") {
            parts << piece;
        }
    }
    return parts.join(u'/');
}

// The digits a spreadsheet shows for a number cell: a whole number without exponent or ".0";
// another number as written. *lost: a whole number of more than 15 digits.
QString NumberText(const QString& written, bool* lost) {
    *lost = false;
    // Works on the text alone, with no floating-point conversion that could change digits.
    // "1.38E10" gives digits 138, point 1 and exponent 10, so 11 integer digits: 138 and eight
    // zeros, "13800000000".
    const QString text = written.trimmed();
    qsizetype i = 0;
    const bool negative = text.startsWith(u'-');
    if (negative || text.startsWith(u'+'))
        ++i;
    QString digits;
    // The number of digits before the decimal point, -1 until one is seen: 2 for "12.50". A second
    // point ends the loop, and the text is then returned as written.
    qsizetype point = -1;
    for (; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c >= u'0' && c <= u'9')
            digits += c;
        else if (c == u'.' && point < 0)
            point = digits.size();
        else
            break;
    }
    if (digits.isEmpty())
        return written;
    if (point < 0)
        point = digits.size();
    qint64 exponent = 0;
    if (i < text.size() && (text.at(i) == u'e' || text.at(i) == u'E')) {
        bool ok = false;
        exponent = text.mid(i + 1).toLongLong(&ok);
        if (!ok)
            return written;
        // Keeps the sum below from overflowing; exponents this far out are well beyond the
        // 400-digit bound used further down.
        exponent = std::clamp<qint64>(exponent, -100000, 100000);
    } else if (i != text.size()) {
        return written;
    }
    // The value is 0.digits × 10^(point + exponent) with leading zeros gone.
    qsizetype leading = 0;
    while (leading < digits.size() && digits.at(leading) == u'0')
        ++leading;
    // Nothing but zeros, as in "0.00" or "-0": the sign and the decimals are dropped.
    if (leading == digits.size())
        return QStringLiteral("0");
    digits = digits.mid(leading);
    qint64 integerDigits = static_cast<qint64>(point - leading) + exponent;
    // Trailing zeros must go before the test for a whole number. "12.00" becomes 12 with 2 integer
    // digits and is whole; "12.50" becomes 125 with 2 integer digits, fewer than its 3 digits, and
    // stays as written.
    while (digits.endsWith(u'0'))
        digits.chop(1);
    if (integerDigits < static_cast<qint64>(digits.size()))
        return written; // not whole
    // Excel keeps 15 significant digits, so the later digits of a longer number may no longer be
    // those that were typed. The text is still produced, and the flag travels with the cell into
    // the table.
    if (integerDigits > 15) {
        *lost = true;
        // Stops a short text such as 1E100000 from growing into a hundred thousand zeros. The lost
        // flag stays set.
        if (integerDigits > 400)
            return written;
    }
    // Puts back the zeros cut off above and those the exponent adds. The count cannot be negative,
    // because numbers with more digits than integer digits have returned already.
    QString whole = digits + QString(integerDigits - digits.size(), u'0');
    return negative ? u'-' + whole : whole;
}

// Reads the workbook's parts out of one Zip, which must outlive it. ReadSheetList has to run
// first: it finds the shared strings part that ReadSheet later needs for cells of type "s".
class WorkbookParts {
public:
    explicit WorkbookParts(const Zip& zip) : zip_(zip) {}

    ImportReading ReadSheetList(QList<SheetEntry>* sheets) {
        QHash<QString, QString> targets;
        QString sharedStringsPart;
        QByteArray content;
        const QString relations = QStringLiteral("xl/_rels/workbook.xml.rels");
        // The relationships part is optional: without it, the usual part names below are tried.
        if (zip_.Has(relations)) {
            if (ImportReading refused = zip_.Read(relations, &content); !refused.ok())
                return refused;
            PartReader part(content, relations);
            while (part.Next()) {
                if (!part.IsStart(u"Relationship"))
                    continue;
                const QString target = PartName(part.Attribute(u"Target"));
                targets.insert(part.Attribute(u"Id"), target);
                // Only the end of the type is compared, since the URI in front of it differs
                // between the transitional and strict forms of the format.
                if (part.Attribute(u"Type").endsWith(u"/sharedStrings"))
                    sharedStringsPart = target;
            }
            if (part.Refused())
                return part.Refusal();
        }
        if (sharedStringsPart.isEmpty() && zip_.Has(QStringLiteral("xl/sharedStrings.xml")))
            sharedStringsPart = QStringLiteral("xl/sharedStrings.xml");
        sharedStringsPart_ = sharedStringsPart;

        const QString workbook = QStringLiteral("xl/workbook.xml");
        if (ImportReading refused = zip_.Read(workbook, &content); !refused.ok())
            return refused;
        PartReader part(content, workbook);
        int number = 0;
        while (part.Next()) {
            if (!part.IsStart(u"sheet"))
                continue;
            ++number;
            SheetEntry sheet;
            sheet.name = part.Attribute(u"name");
            const QString state = part.Attribute(u"state");
            sheet.hidden = state == u"hidden" || state == u"veryHidden";
            sheet.part = targets.value(part.Attribute(u"id"));
            // Falls back on the sheet's place in the list, counted from 1 with hidden sheets
            // included: the second sheet becomes xl/worksheets/sheet2.xml.
            if (sheet.part.isEmpty())
                sheet.part = QStringLiteral("xl/worksheets/sheet%1.xml").arg(number);
            sheets->append(sheet);
        }
        if (part.Refused())
            return part.Refusal();
        if (sheets->isEmpty())
            return Damaged(QStringLiteral("其中没有工作表"));
        return ImportReading();
    }

    // Fills the list that cells of type "s" index into. It runs at the first such cell, so a
    // workbook without one never unpacks this part, and later sheets reuse the list.
    ImportReading ReadSharedStrings() {
        if (sharedStringsPart_.isEmpty() || sharedRead_)
            return ImportReading();
        // Set before reading, so the part is read at most once. After a failure the list would be
        // incomplete, but the refusal ends the import.
        sharedRead_ = true;
        QByteArray content;
        if (ImportReading refused = zip_.Read(sharedStringsPart_, &content); !refused.ok())
            return refused;
        PartReader part(content, sharedStringsPart_);
        QString item;
        bool inItem = false;
        int phonetic = 0; // the reading of East Asian text is no part of the cell's text
        while (part.Next()) {
            if (part.IsStart(u"si")) {
                inItem = true;
                item.clear();
            } else if (part.IsEnd(u"si")) {
                // Appended even when empty, because cells refer to an item by its position and a
                // skipped one would shift all that follow. The text runs of a formatted item have
                // been joined by now.
                shared_.append(item);
                inItem = false;
            } else if (part.IsStart(u"rPh")) {
                ++phonetic;
            } else if (part.IsEnd(u"rPh")) {
                --phonetic;
            } else if (part.IsStart(u"t") && inItem) {
                QString text;
                if (!part.ReadText(&text))
                    return part.Refusal();
                if (phonetic == 0)
                    item += text;
            }
        }
        if (part.Refused())
            return part.Refusal();
        return ImportReading();
    }

    // The sheet's cells into a table's columns.
    ImportTable ReadSheet(const SheetEntry& sheet) {
        ImportTable table;
        table.format = ImportFormat::Workbook;
        table.sheetName = sheet.name;
        QByteArray content;
        if (ImportReading refused = zip_.Read(sheet.part, &content); !refused.ok())
            return TableRefused(refused, ImportFormat::Workbook);
        PartReader part(content, sheet.part);
        // The XML reader holds its own share of the bytes, so this one can be let go.
        content.clear();
        TableBuilder builder;
        // Both count from 0, and -1 means that nothing has come before, so that adding one gives
        // the first row or column.
        qint64 row = -1;
        qint64 column = -1;
        QString type, value, inlineText;
        bool inCell = false, inInline = false;
        const auto refuse = [&](const ImportReading& refusal) {
            return TableRefused(refusal, ImportFormat::Workbook);
        };
        while (part.Next()) {
            if (part.IsStart(u"row")) {
                const QString r = part.Attribute(u"r");
                bool ok = true;
                // Row numbers are written from 1: r="3" gives 2. A row without a number follows
                // the one before it.
                row = r.isEmpty() ? row + 1 : r.toLongLong(&ok) - 1;
                // 1 << 20 is 1048576, the number of rows an Excel sheet can have.
                if (!ok || row < 0 || row >= (1 << 20))
                    return refuse(Damaged(QStringLiteral("行号有误：") + r));
                // Cells without a reference count on from the previous cell, so each row has to
                // start over.
                column = -1;
            } else if (part.IsStart(u"c")) {
                inCell = true;
                type = part.Attribute(u"t");
                value.clear();
                inlineText.clear();
                const QString reference = part.Attribute(u"r");
                if (reference.isEmpty()) {
                    ++column;
                } else {
                    // Takes the leading letters, "BC" of "BC12". The digits are not compared with
                    // the row, which comes from the enclosing row element.
                    qsizetype letters = 0;
                    while (letters < reference.size() && reference.at(letters).isLetter())
                        ++letters;
                    column = ColumnIndex(reference.left(letters));
                    if (column < 0)
                        return refuse(Damaged(QStringLiteral("单元格位置有误：") + reference));
                }
                // A cell outside any row element is placed in the first row.
                if (row < 0)
                    row = 0;
            } else if (inCell && part.IsStart(u"v")) {
                if (!part.ReadText(&value))
                    return refuse(part.Refusal());
            } else if (inCell && part.IsStart(u"is")) {
                inInline = true;
            } else if (inCell && part.IsEnd(u"is")) {
                inInline = false;
            } else if (inInline && part.IsStart(u"t")) {
                QString text;
                if (!part.ReadText(&text))
                    return refuse(part.Refusal());
                inlineText += text;
            } else if (inInline && part.IsStart(u"rPh")) {
                // Inline phonetic runs hold a <t> of their own; skip the whole run.
                int depth = 1;
                while (depth > 0 && part.Next()) {
                    if (part.IsStart(u"rPh"))
                        ++depth;
                    else if (part.IsEnd(u"rPh"))
                        --depth;
                }
            } else if (part.IsEnd(u"c")) {
                // The cell is settled at its end tag, when its type and whichever of value and
                // inline text it has are known. An empty element such as <c r="A1"/> also gets
                // here and adds an empty text.
                inCell = false;
                bool lost = false;
                QString text;
                if (type == u"s") {
                    if (const ImportReading refused = ReadSharedStrings(); !refused.ok())
                        return refuse(refused);
                    bool ok = false;
                    const qsizetype index = value.trimmed().toLongLong(&ok);
                    // An index outside the list is refused rather than read as empty, which also
                    // covers a workbook without shared strings. A cell with no value at all is
                    // allowed and gives an empty text.
                    if (!value.isEmpty() && (!ok || index < 0 || index >= shared_.size()))
                        return refuse(Damaged(QStringLiteral("共享字符串的序号有误：") + value));
                    text = value.isEmpty() ? QString() : shared_.at(index);
                } else if (type == u"inlineStr") {
                    text = inlineText;
                } else if (type == u"str" || type == u"e" || type == u"d") {
                    // A formula's text result, an error such as #DIV/0! and an ISO date are taken
                    // as written.
                    text = value;
                } else if (type == u"b") {
                    text = value.trimmed() == u"1"   ? QStringLiteral("TRUE")
                           : value.trimmed() == u"0" ? QStringLiteral("FALSE")
                                                     : value;
                } else if (!value.isEmpty()) {
                    // Cells with no type or type "n", and those of a type not handled above, are
                    // treated as numbers; text that is not a number comes back unchanged.
                    text = NumberText(value, &lost);
                }
                if (!builder.Add(row, column, text, lost))
                    return refuse(builder.Refusal());
            }
        }
        if (part.Refused())
            return refuse(part.Refusal());
        table.columns = builder.TakeColumns();
        return table;
    }

private:
    const Zip& zip_;
    QString sharedStringsPart_;
    // True from the first attempt on, whether it succeeded or not.
    bool sharedRead_ = false;
    QStringList shared_;
};

} // namespace

// The first signature opens a local file header, the second the end-of-directory record, which is
// where a zip with no entries begins.
bool LooksLikeZip(const QByteArray& content) {
    return content.startsWith("PK\x03\x04") || content.startsWith("PK\x05\x06");
}

ImportTable WorkbookReader::Read(const QByteArray& content, const ImportChoice& choice) const {
    const Zip zip(content);
    if (const ImportReading refused = zip.Check(); !refused.ok())
        return TableRefused(refused, ImportFormat::Workbook);
    if (!zip.Has(QStringLiteral("xl/workbook.xml"))) {
        // Office's encrypted workbooks are no zip; one with encrypted entries is one still.
        return TableRefused(
            ImportRefusal(Failure::NotWorkbook,
                          QStringLiteral("这是一个压缩文件（zip），不是 Excel 工作簿，无法导入。\n"
                                         "请导入 Excel 工作簿（.xlsx）、CSV 文件或文本文件。")),
            ImportFormat::Workbook);
    }
    // Holds a reference to the local zip, which in turn refers to the content; the order of
    // declaration destroys them in the reverse order.
    WorkbookParts parts(zip);
    QList<SheetEntry> sheets;
    if (const ImportReading refused = parts.ReadSheetList(&sheets); !refused.ok())
        return TableRefused(refused, ImportFormat::Workbook);
    QStringList names;
    for (const SheetEntry& sheet : sheets)
        names << sheet.name;

    ImportTable table;
    if (!choice.sheet.isEmpty()) {
        // An exact match goes first: with sheets "Data" and "data", asking for "data" gives the
        // second. The comparison without case is tried after that fails. A hidden sheet can be
        // chosen by name as well.
        auto named = std::find_if(sheets.cbegin(), sheets.cend(), [&](const SheetEntry& sheet) {
            return sheet.name == choice.sheet;
        });
        if (named == sheets.cend())
            named = std::find_if(sheets.cbegin(), sheets.cend(), [&](const SheetEntry& sheet) {
                return sheet.name.compare(choice.sheet, Qt::CaseInsensitive) == 0;
            });
        if (named == sheets.cend())
            return TableRefused(ImportRefusal(Failure::NoSuchSheet,
                                              QStringLiteral("工作簿中没有名为“") + choice.sheet +
                                                  QStringLiteral("”的工作表。工作簿中的工作表：") +
                                                  names.join(QStringLiteral("、"))),
                                ImportFormat::Workbook);
        table = parts.ReadSheet(*named);
        if (table.ok() && table.columns.isEmpty())
            return TableRefused(
                ImportRefusal(Failure::NoSuchSheet, QStringLiteral("工作表“") + named->name +
                                                        QStringLiteral("”中没有数据。")),
                ImportFormat::Workbook);
    } else {
        // The first visible sheet with data; past one without a column of lookup values (an
        // exported workbook's 汇总, a sheet of notes) to the first sheet that has one.
        std::optional<ImportTable> firstWithData;
        for (const SheetEntry& sheet : sheets) {
            if (sheet.hidden)
                continue;
            table = parts.ReadSheet(sheet);
            // A sheet that cannot be read ends the search, and its refusal is the result even if
            // an earlier sheet had data.
            if (!table.ok())
                break;
            if (table.columns.isEmpty())
                continue;
            const bool values =
                std::any_of(table.columns.cbegin(), table.columns.cend(),
                            [](const ImportColumn& c) { return ColumnKind(c).has_value(); });
            if (values)
                break;
            // Kept in case no sheet has lookup values; later sheets do not replace it.
            if (!firstWithData)
                firstWithData = std::move(table);
            // Empty columns after the loop must mean that no sheet with lookup values was found.
            // With two sheets of notes, the second would otherwise stay in the table and be
            // returned in place of the first.
            table = ImportTable();
        }
        // If every sheet is hidden, the table is still untouched and nothing was kept, so the
        // refusal below applies.
        if (table.ok() && table.columns.isEmpty() && firstWithData)
            table = std::move(*firstWithData);
        if (table.ok() && table.columns.isEmpty())
            return TableRefused(
                ImportRefusal(Failure::NoSuchSheet,
                              QStringLiteral("这个 Excel 工作簿的工作表中都没有数据，没有可以导入的"
                                             "待查询数据。")),
                ImportFormat::Workbook);
    }
    // All names, hidden sheets included. They are also set when the table is a refusal from
    // reading a sheet.
    table.sheetNames = names;
    return table;
}

} // namespace varnel
