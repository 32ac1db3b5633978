// The run records' file and a result file read back from a run's start: any record file reads
// as valid records or as none and is replaced whole by the next run's; any appended bytes show
// a number of done values within the list, and only when they start with the next value's line.
#include "fuzz_check.h"

#include "import.h"
#include "run_record.h"
#include "text_files.h"

#include <QFile>
#include <QTemporaryDir>

#include <algorithm>

namespace {

const QStringList kValues{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("银"),
                          QString()};

void CheckRecordFile(const QByteArray& bytes) {
    static QTemporaryDir folder;
    varnel::RunRecords records(folder.path());
    {
        QFile file(records.FilePath());
        FUZZ_CHECK(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        FUZZ_CHECK(file.write(bytes) == bytes.size());
    }
    const QList<varnel::RunRecord> before = records.Read();
    for (const varnel::RunRecord& record : before) {
        FUZZ_CHECK(!record.id.isEmpty() && !record.resultPath.isEmpty());
        FUZZ_CHECK(record.digest.size() == 32);
        FUZZ_CHECK(record.count > 0 && record.count <= varnel::kMaxBatchValues);
        FUZZ_CHECK(record.firstPosition >= 0 && record.firstPosition <= record.count);
        FUZZ_CHECK(record.startSize >= 0);
    }
    const QString id = records.Begin(folder.filePath(QStringLiteral("结果.txt")),
                                     varnel::LookupKind::mob, kValues, 1);
    FUZZ_CHECK(!id.isEmpty());
    const QList<varnel::RunRecord> after = records.Read();
    FUZZ_CHECK(!after.isEmpty() && after.last().id == id);
    FUZZ_CHECK(after.size() == std::min<qsizetype>(before.size() + 1, varnel::kMaxRunRecords));
    for (qsizetype i = 0; i + 1 < after.size(); ++i)
        FUZZ_CHECK(after[i].id == before[before.size() - (after.size() - 1) + i].id);
}

void CheckAppended(const QByteArray& bytes) {
    for (const varnel::LookupKind kind : varnel::AllLookupKinds()) {
        for (int first = 0; first <= 1; ++first) {
            varnel::RunRecord record;
            record.kind = kind;
            record.count = static_cast<int>(kValues.size());
            record.firstPosition = first;
            QList<QByteArray> lines;
            const int done = varnel::DoneValues(record, kValues, bytes, &lines);
            FUZZ_CHECK(done == 0 || (done >= first && done <= kValues.size()));
            // The lines handed back are those of the values done, each starting with its value.
            FUZZ_CHECK(lines.size() == (done == 0 ? 0 : done - first));
            for (qsizetype i = 0; i < lines.size(); ++i)
                FUZZ_CHECK(lines[i].startsWith(
                    varnel::EncodeAnsi(kValues[first + i] + varnel::InfoFor(kind).separator)));
            if (done > first)
                FUZZ_CHECK(bytes.startsWith(
                    varnel::EncodeAnsi(kValues[first] + varnel::InfoFor(kind).separator)));
            if (bytes.isEmpty())
                FUZZ_CHECK(done == first);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    CheckRecordFile(bytes);
    CheckAppended(bytes);
    return 0;
}
