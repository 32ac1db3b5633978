#include "run_record.h"

#include "text_files.h"
#include "user_data_folder.h"

#include "import.h"
#include "plain_text.h"
#include "result_line.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>
#include <QtEndian>

#include <algorithm>
#include <optional>
#include <utility>

namespace varnel {

namespace {

// A few dozen records are a few kilobytes; anything far larger is not the program's file.
constexpr qint64 kMaxRecordFileBytes = 1 << 20;
// What a result file may have gained since a run started for it to be read back at all.
constexpr qint64 kMaxAppendedBytes = 256LL << 20;

QString AbsolutePath(const QString& path) {
    return path.isEmpty() ? QString() : QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

bool SamePath(const QString& a, const QString& b) {
#ifdef Q_OS_WIN
    return a.compare(b, Qt::CaseInsensitive) == 0;
#else
    return a == b;
#endif
}

// Only a plain file can be read back: a named pipe would block the window in open().
std::optional<qint64> PlainFileSize(const QString& path) {
    const QFileInfo info(path);
    if (!info.exists())
        return 0;
    if (!info.isFile())
        return std::nullopt;
    return info.size();
}

QJsonObject ToJson(const RunRecord& record) {
    return QJsonObject{
        {QStringLiteral("id"), record.id},
        {QStringLiteral("resultPath"), record.resultPath},
        {QStringLiteral("kind"), InfoFor(record.kind).name},
        {QStringLiteral("digest"), QString::fromLatin1(record.digest.toHex())},
        {QStringLiteral("count"), record.count},
        {QStringLiteral("startSize"), record.startSize},
        {QStringLiteral("firstPosition"), record.firstPosition},
        {QStringLiteral("finished"), record.finished},
    };
}

// Whole numbers only, within [0, most].
std::optional<qint64> WholeNumber(const QJsonValue& value, qint64 most) {
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    if (!(number >= 0 && number <= static_cast<double>(most)) ||
        number != static_cast<double>(static_cast<qint64>(number)))
        return std::nullopt;
    return static_cast<qint64>(number);
}

std::optional<RunRecord> FromJson(const QJsonValue& value) {
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject object = value.toObject();
    RunRecord record;
    record.id = object.value(QStringLiteral("id")).toString();
    record.resultPath = object.value(QStringLiteral("resultPath")).toString();
    const std::optional<LookupKind> kind =
        KindNamed(object.value(QStringLiteral("kind")).toString());
    const QString digest = object.value(QStringLiteral("digest")).toString();
    record.digest = QByteArray::fromHex(digest.toLatin1());
    // Begin keeps no run of an empty list, so a count of 0 is as damaged as any other.
    const auto count = WholeNumber(object.value(QStringLiteral("count")), kMaxBatchValues);
    const auto startSize = WholeNumber(object.value(QStringLiteral("startSize")), qint64(1) << 53);
    const auto first = WholeNumber(object.value(QStringLiteral("firstPosition")), kMaxBatchValues);
    const QJsonValue finished = object.value(QStringLiteral("finished"));
    if (record.id.isEmpty() || record.resultPath.isEmpty() || !kind || digest.size() != 64 ||
        record.digest.size() != 32 || !count || *count == 0 || !startSize || !first ||
        *first > *count || !finished.isBool())
        return std::nullopt;
    record.kind = *kind;
    record.count = static_cast<int>(*count);
    record.startSize = *startSize;
    record.firstPosition = static_cast<int>(*first);
    record.finished = finished.toBool();
    return record;
}

// The file's bytes from `from` to `to`, when they are few enough to be read back.
std::optional<QByteArray> BytesBetween(const QString& path, qint64 from, qint64 to) {
    if (from > to || to - from > kMaxAppendedBytes)
        return std::nullopt;
    if (from == to)
        return QByteArray();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || !file.seek(from))
        return std::nullopt;
    QByteArray bytes = file.read(to - from);
    if (bytes.size() != to - from)
        return std::nullopt;
    return bytes;
}

EarlierRun Mismatched() {
    EarlierRun earlier;
    earlier.mismatched = true;
    return earlier;
}

// What the file holds of the newest run of the list, from its start size to the file's end.
EarlierRun ReadBackNewest(const RunRecord& newest, const QString& path, const QStringList& values) {
    const std::optional<qint64> size = PlainFileSize(path);
    // A file removed since holds nothing that a new run could add to twice.
    if (!size || !QFileInfo::exists(path))
        return {};
    if (*size < newest.startSize)
        return Mismatched();
    const std::optional<QByteArray> appended = BytesBetween(path, newest.startSize, *size);
    if (!appended)
        return {};
    QList<QByteArray> lines;
    const std::optional<int> done = ReadDoneValues(newest, values, *appended, &lines);
    if (!done)
        return Mismatched();
    EarlierRun earlier;
    // The newest run of this list decides, a finished one too: it is not continued. A run whose
    // every value has its line is finished however it ended (a stop or a kill in its last pause
    // leaves its record unmarked).
    if (newest.finished || *done == values.size()) {
        earlier.finished = *done == values.size();
        earlier.mismatched = !earlier.finished; // finished, and lines gone since
        return earlier;
    }
    if (*done > 0) {
        earlier.done = *done;
        earlier.linesFrom = newest.firstPosition;
        earlier.lines = std::move(lines);
    }
    return earlier;
}

// A continued run's record starts where the run it continued left off: that one's lines lie
// between its start and the newer one's. Goes back through `runs` (newest first) while each
// older run did exactly the values before the newer one's first.
void ReadBackContinued(EarlierRun& earlier, const QList<RunRecord>& runs, const QString& path,
                       const QStringList& values) {
    qint64 end = runs.first().startSize;
    for (qsizetype i = 1; i < runs.size() && earlier.linesFrom > 0; ++i) {
        const RunRecord& older = runs.at(i);
        if (older.finished || older.firstPosition >= earlier.linesFrom)
            return;
        const std::optional<QByteArray> bytes = BytesBetween(path, older.startSize, end);
        QList<QByteArray> lines;
        if (!bytes || ReadDoneValues(older, values, *bytes, &lines) != earlier.linesFrom)
            return;
        earlier.lines = lines + earlier.lines;
        earlier.linesFrom = older.firstPosition;
        end = older.startSize;
    }
}

} // namespace

QByteArray ValueListDigest(const QStringList& values) {
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const QString& value : values) {
        const QByteArray bytes = value.toUtf8();
        const quint32 length = qToBigEndian(static_cast<quint32>(bytes.size()));
        hash.addData(QByteArrayView(reinterpret_cast<const char*>(&length), sizeof length));
        hash.addData(bytes);
    }
    return hash.result();
}

int DoneValues(const RunRecord& record, const QStringList& values, QByteArrayView appended,
               QList<QByteArray>* lines) {
    return ReadDoneValues(record, values, appended, lines).value_or(0);
}

std::optional<int> ReadDoneValues(const RunRecord& record, const QStringList& values,
                                  QByteArrayView appended, QList<QByteArray>* lines) {
    const int first = record.firstPosition;
    if (first < 0 || first > values.size())
        return std::nullopt;
    if (appended.isEmpty())
        return first;
    if (!appended.endsWith("\r\n"))
        return std::nullopt;
    // CR LF only: a lone CR or LF in a line is a service's text written as it came.
    const QList<QByteArrayView> appendedLines = SplitLines(appended, LineEnds::CrLfOnly);
    QList<QByteArray> done;
    for (qsizetype i = 0; i < appendedLines.size(); ++i) {
        const QByteArrayView line = appendedLines[i];
        const int position = first + static_cast<int>(done.size());
        if (position >= values.size())
            return std::nullopt;
        const ContinueReading reading = ReadLineFor(record.kind, values.at(position), line);
        if (reading == ContinueReading::NotThisValue)
            return std::nullopt;
        if (reading == ContinueReading::Stop) {
            if (i + 1 != appendedLines.size())
                return std::nullopt; // a stop ends the run's lines
            break;
        }
        done << line.toByteArray();
    }
    const int count = first + static_cast<int>(done.size());
    if (lines)
        *lines = std::move(done);
    return count;
}

RunRecords::RunRecords(const QString& folder)
    : folder_(folder.isEmpty() ? UserDataFolder() : folder) {}

QString RunRecords::FilePath() const {
    return folder_.isEmpty() ? QString()
                             : QDir(folder_).filePath(QLatin1String(kRunRecordFileName));
}

QList<RunRecord> RunRecords::Read() const {
    QFile file(FilePath());
    if (FilePath().isEmpty() || !file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray content = file.read(kMaxRecordFileBytes + 1);
    if (content.size() > kMaxRecordFileBytes)
        return {};
    const QJsonDocument document = QJsonDocument::fromJson(content);
    const QJsonValue runs = document.object().value(QStringLiteral("runs"));
    if (!runs.isArray())
        return {};
    // One bad record and the whole file is taken as damaged.
    QList<RunRecord> records;
    for (const QJsonValue& value : runs.toArray()) {
        const std::optional<RunRecord> record = FromJson(value);
        if (!record)
            return {};
        records << *record;
    }
    return records;
}

EarlierRun RunRecords::Earlier(const QString& resultPath, LookupKind kind,
                               const QStringList& values) const {
    const QString path = AbsolutePath(resultPath);
    if (path.isEmpty() || values.isEmpty())
        return {};
    const QByteArray digest = ValueListDigest(values);
    // The runs of this list over this file, newest first.
    QList<RunRecord> runs;
    const QList<RunRecord> records = Read();
    for (auto it = records.crbegin(); it != records.crend(); ++it) {
        if (SamePath(it->resultPath, path) && it->kind == kind && it->count == values.size() &&
            it->digest == digest)
            runs << *it;
    }
    if (runs.isEmpty())
        return {};
    EarlierRun earlier = ReadBackNewest(runs.first(), path, values);
    if (earlier.done > 0)
        ReadBackContinued(earlier, runs, path, values);
    return earlier;
}

QString RunRecords::Begin(const QString& resultPath, LookupKind kind, const QStringList& values,
                          int firstPosition) {
    RunRecord record;
    record.resultPath = AbsolutePath(resultPath);
    if (record.resultPath.isEmpty() || values.isEmpty())
        return {};
    // A missing file starts empty; a pipe or device is never read back, whatever is kept here.
    const std::optional<qint64> size = PlainFileSize(record.resultPath);
    record.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    record.kind = kind;
    record.digest = ValueListDigest(values);
    record.count = static_cast<int>(values.size());
    record.startSize = size.value_or(0);
    record.firstPosition = std::clamp(firstPosition, 0, record.count);
    QList<RunRecord> records = Read();
    records << record;
    if (records.size() > kMaxRunRecords)
        records.remove(0, records.size() - kMaxRunRecords);
    return Write(records) ? record.id : QString();
}

void RunRecords::Finish(const QString& id) {
    if (id.isEmpty())
        return;
    QList<RunRecord> records = Read();
    for (RunRecord& record : records) {
        if (record.id == id) {
            record.finished = true;
            Write(records);
            return;
        }
    }
}

bool RunRecords::Write(const QList<RunRecord>& records) const {
    if (FilePath().isEmpty() || !QDir().mkpath(folder_))
        return false;
    QJsonArray runs;
    for (const RunRecord& record : records)
        runs.append(ToJson(record));
    const QByteArray content =
        QJsonDocument(QJsonObject{{QStringLiteral("runs"), runs}}).toJson(QJsonDocument::Compact);
    return WriteWholeFile(FilePath(), content);
}

} // namespace varnel
