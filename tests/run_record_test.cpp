// The run records: the digest of a value list, what a result file shows done, and the store.
#include "run_record.h"
#include "test_support_core.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#endif

using namespace varnel;
using namespace varnel::test;

namespace {

// Digests worked out apart from the program (Python's hashlib over the documented framing: each
// value's UTF-8 length as 4 bytes big-endian, then its bytes), so a change of the framing fails.
TEST(ValueListDigest, IsSha256OverEachValuesLengthAndBytes) {
    // The length before each value keeps the boundaries in the digest. {"ab", "c"} is hashed as
    // 00000002 "ab" 00000001 "c" and {"a", "bc"} as 00000001 "a" 00000002 "bc"; without the
    // lengths both would be the same "abc". The length counts UTF-8 bytes, not characters: 表情😀 is
    // 3 + 3 + 4 = 10.
    const struct {
        QStringList values;
        const char* sha256;
    } cases[] = {
        {{}, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {{""}, "df3f619804a92fdb4057192dc43dd748ea778adc52bc498ce80524c014b81119"},
        {{"", ""}, "af5570f5a1810b7af78caf4bc70a660f0df51e42baf91d4de5b2328de0e83dfc"},
        {{"ab", "c"}, "f2939f903016e5bb29b1e4a61cdbd376220ca03a24180b39995f2d50f2e0a647"},
        {{"a", "bc"}, "b534ce16ac9c8b36823f39a395ce8e0e3c7ad9605b82b5444f18cadacd217a5d"},
        {{"银行", "卡"}, "73d03e9246bd69a2e1bf722dfbd48680c51cb756122cb7cdf28367bb89b54246"},
        {{"表情😀"}, "0b27fef4a2fecd18c5784bae23701aeaf25c58b6fe01b7ba09989de81d47e4c3"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ValueListDigest(c.values).toHex(), QByteArray(c.sha256))
            << c.values.join(u'|').toStdString();
}

// The result is a position in the value list, not a number of lines: first position 3 plus two
// good lines gives 5. A message that stops a run leaves its value undone when it comes last, so
// two successes and a stop give 2. Any line that cannot be the run's own makes the whole result 0,
// even after good ones: the lines of values 0 and 2 give 0, not 1.
TEST(DoneValues, CountsTheRunsLinesInOrderAndNotAStopAtTheEnd) {
    const QStringList mobiles{"13800138001", "13800138002", "13800138003",
                              "13800138004", "13800138005", "13800138006"};
    const QStringList cards{"6222020000000001", "6222020000000002", "6222020000000003"};
    const QStringList ips{"8.8.8.8", "1.1.1.1", "表情😀", ""};
    // Takes the position in the list, so a case shows by its indexes which value was repeated or
    // left out.
    auto mob = [&](int i) { return mobiles[i] + QStringLiteral("-中国移动-北京-北京"); };
    const QString cardSuccess = QStringLiteral("-中国工商银行-借记卡-北京-北京-Luhn校验:通过");
    // The values member is a reference. The rows that pass a temporary list are still sound,
    // because brace initialisation of an aggregate extends the temporary's life to that of the
    // array; a constructor in this struct would end that and leave them dangling.
    const struct {
        const char* label;
        LookupKind kind;
        const QStringList& values;
        int firstPosition;
        QByteArray appended;
        int done;
    } cases[] = {
        {"nothing appended", LookupKind::mob, mobiles, 0, "", 0},
        {"nothing appended to a continued run", LookupKind::mob, mobiles, 3, "", 3},
        {"three successes", LookupKind::mob, mobiles, 0, AnsiLines({mob(0), mob(1), mob(2)}), 3},
        {"a stop for points last", LookupKind::mob, mobiles, 0,
         AnsiLines({mob(0), mob(1), mobiles[2] + "-当前用户剩余查询次数为0"}), 2},
        {"a wrong user last", LookupKind::mob, mobiles, 0,
         AnsiLines({mob(0), mobiles[1] + "-错误的用户"}), 1},
        {"a failure that goes on", LookupKind::mob, mobiles, 0,
         AnsiLines({mob(0), mobiles[1] + "-未查询到该号码的归属地"}), 2},
        {"a stop before the last line", LookupKind::mob, mobiles, 0,
         AnsiLines({mobiles[0] + "-错误的用户", mob(1)}), 0},
        {"a continued run counts from its first position", LookupKind::mob, mobiles, 3,
         AnsiLines({mob(3), mob(4)}), 5},
        {"a line of another value", LookupKind::mob, mobiles, 0, AnsiLines({mob(0), mob(2)}), 0},
        {"the value without its separator", LookupKind::mob, mobiles, 0,
         AnsiLines({mobiles[0] + "中国移动"}), 0},
        {"a longer value that starts alike",
         LookupKind::mob,
         {"1380013800"},
         0,
         AnsiLines({mob(0)}),
         0},
        {"a line cut short", LookupKind::mob, mobiles, 0, AnsiLines({mob(0)}) + "1380013", 0},
        {"LF line ends", LookupKind::mob, mobiles, 0, EncodeAnsi(mob(0)) + "\n", 0},
        {"more lines than values", LookupKind::mob, mobiles.mid(0, 1), 0,
         AnsiLines({mob(0), mob(0)}), 0},
        {"an empty line", LookupKind::mob, mobiles, 0, AnsiLines({mob(0), ""}), 0},
        // A card run stops on any message it does not know: its success line is not one.
        {"card successes", LookupKind::card, cards, 0,
         AnsiLines({cards[0] + cardSuccess, cards[1] + cardSuccess}), 2},
        {"a card failure that goes on", LookupKind::card, cards, 0,
         AnsiLines({cards[0] + "-银行卡识别失败"}), 1},
        {"an unknown card message last", LookupKind::card, cards, 0,
         AnsiLines({cards[0] + cardSuccess, cards[1] + "-系统维护中"}), 1},
        {"ip lines", LookupKind::ip, ips, 0,
         AnsiLines({"8.8.8.8 - 美国", "1.1.1.1 - IP地址格式不正确", "表情😀 - x", " - y"}), 4},
        {"an ip line without spaces", LookupKind::ip, ips, 0, AnsiLines({"8.8.8.8-美国"}), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        RunRecord record;
        // Kind, count and first position are all that is set; the record's other fields keep their
        // defaults, so no expected number here depends on them.
        record.kind = c.kind;
        record.count = static_cast<int>(c.values.size());
        record.firstPosition = c.firstPosition;
        EXPECT_EQ(DoneValues(record, c.values, c.appended), c.done);
    }
}

// Gives each test a new folder and a store of its own. Result files lie directly in the folder and
// the store two levels below, so a listing of the store's folder shows only what the store wrote.
class RunRecordsTest : public ::testing::Test {
protected:
    QString Result(const QString& name) const { return folder_.filePath(name); }
    // The assertion ends this helper at the first line that fails, not the test that called it;
    // the test goes on with a shorter file and its own checks fail too.
    void Append(const QString& path, const QStringList& lines) {
        for (const QString& line : lines)
            ASSERT_TRUE(AppendAnsiLine(path, line));
    }
    // Must stay above the store: members are built in order of declaration, and the store's path
    // is taken from this folder.
    QTemporaryDir folder_;
    RunRecords records_{folder_.filePath(QStringLiteral("data/Varnel"))};
};

TEST_F(RunRecordsTest, KeepsTheNewestFiftyAndMarksTheFinishedOne) {
    // 55 runs are begun with i from 0 to 54, so r0 to r4 drop out and ids[5] is the oldest one
    // kept, read first. Only the last is finished, which shows that the mark goes by id. The
    // result files are never created: beginning a run does not need them.
    const QStringList values{"110101"};
    QStringList ids;
    for (int i = 0; i < kMaxRunRecords + 5; ++i)
        ids << records_.Begin(Result(QStringLiteral("r%1.txt").arg(i)), LookupKind::uid, values, 0);
    records_.Finish(ids.last());

    const QList<RunRecord> kept = records_.Read();
    ASSERT_EQ(kept.size(), kMaxRunRecords);
    EXPECT_EQ(kept.first().id, ids[5]);
    EXPECT_EQ(kept.first().resultPath, Result(QStringLiteral("r5.txt")));
    for (const RunRecord& record : kept)
        EXPECT_EQ(record.finished, record.id == ids.last());
    // Replaced whole each time: nothing is left beside the file.
    EXPECT_EQ(QDir(folder_.filePath(QStringLiteral("data/Varnel"))).entryList(QDir::Files),
              QStringList{QString::fromLatin1(kRunRecordFileName)});
}

TEST_F(RunRecordsTest, TheNewestRunOfTheFileKindAndListDecides) {
    const QStringList values{"110101", "310101", "440305"};
    const QString path = Result(QStringLiteral("结果.txt"));
    records_.Begin(path, LookupKind::uid, values, 0);
    Append(path, {"110101-北京市东城区", "310101-上海市黄浦区"});
    // The same file spelled another way.
    const QString spelled = folder_.path() + QStringLiteral("/./子/../结果.txt");
    // The folder 子 is never created, so on Unix the system could not resolve this spelling; the
    // two paths have to be matched by cleaning the text.
    EXPECT_EQ(records_.Earlier(spelled, LookupKind::uid, values).done, 2);

    // A new run from the first value (the user said no) with one line so far.
    records_.Begin(path, LookupKind::uid, values, 0);
    // The file now holds three lines, two of them the first run's. The answer has to be 1, so only
    // lines added since the newest run began may count.
    Append(path, {"110101-北京市东城区"});
    EXPECT_EQ(records_.Earlier(path, LookupKind::uid, values).done, 1);
    EXPECT_EQ(records_.Earlier(path, LookupKind::ip, values).done, 0);
    EXPECT_EQ(records_.Earlier(Result(QStringLiteral("其他.txt")), LookupKind::uid, values).done,
              0);
}

// Killed between its last line and the mark: the file holding every line is what counts. A
// continued run ends the same way; a run short of its last line is still continued.
TEST_F(RunRecordsTest, AnUnmarkedRunWhoseFileHoldsEveryLineIsFinished) {
    const QStringList values{"110101", "310101", "440305"};
    const QStringList lines{"110101-北京市东城区", "310101-上海市黄浦区",
                            "440305-广东省深圳市南山区"};
    const struct {
        const char* label;
        int firstPosition; // of the unmarked run; the lines before it are an earlier run's
        int linesWritten;
        bool finished;
        int done;
    } cases[] = {
        {"from the first", 0, 3, true, 0},
        {"continued", 1, 3, true, 0},
        {"short of its last line", 0, 2, false, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // One file per case, since all three share the store, the kind and the value list: with a
        // common file the lines and records of one case would count in the next.
        const QString path = Result(QString::fromLatin1(c.label) + QStringLiteral(".txt"));
        if (c.firstPosition > 0) {
            records_.Begin(path, LookupKind::uid, values, 0);
            Append(path, lines.mid(0, c.firstPosition));
        }
        records_.Begin(path, LookupKind::uid, values, c.firstPosition);
        // linesWritten is the total in the file, so the run adds the difference: the continued
        // case has 1 line from the earlier run and adds 3 - 1 = 2.
        Append(path, lines.mid(c.firstPosition, c.linesWritten - c.firstPosition));
        const EarlierRun earlier = records_.Earlier(path, LookupKind::uid, values);
        // A finished run reports 0 done, the same number as no run at all; the flag is what tells
        // them apart.
        EXPECT_EQ(earlier.finished, c.finished);
        EXPECT_EQ(earlier.done, c.done);
    }
}

// A run of no values is never kept, so a record that says count 0 is damaged: the whole file
// reads as none and the next run replaces it.
TEST_F(RunRecordsTest, ARecordOfNoValuesIsNeverWrittenNorRead) {
    const QString path = Result(QStringLiteral("结果.txt"));
    EXPECT_TRUE(records_.Begin(path, LookupKind::mob, {}, 0).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(records_.FilePath()));

    const QString good = records_.Begin(path, LookupKind::mob, {"13800138001"}, 0);
    ASSERT_FALSE(good.isEmpty());
    const QByteArray kept = ReadBytes(records_.FilePath());
    // The accepted counts are 1 to 32767, tried at both ends and one step beyond each.
    const struct {
        const char* count;
        bool read;
    } cases[] = {{"0", false}, {"1", true}, {"32767", true}, {"32768", false}, {"-1", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        QByteArray bytes = kept;
        bytes.replace("\"count\":1,", QByteArray("\"count\":") + c.count + ",");
        // A replace that finds nothing changes nothing. If the store wrote its JSON with other
        // spacing or order, the cases would read the intact file, and this stops the test instead.
        ASSERT_TRUE(bytes.contains(QByteArray("\"count\":") + c.count + ","));
        WriteBytes(records_.FilePath(), bytes);
        EXPECT_EQ(records_.Read().size(), c.read ? 1 : 0);
    }
    WriteBytes(records_.FilePath(), QByteArray(kept).replace("\"count\":1,", "\"count\":0,"));
    const QString next = records_.Begin(path, LookupKind::mob, {"13800138002"}, 0);
    const QList<RunRecord> after = records_.Read();
    // One record, with the new id: the damaged one was neither kept nor repaired when the new run
    // was added.
    ASSERT_EQ(after.size(), 1);
    EXPECT_EQ(after.first().id, next);
}

#ifdef Q_OS_UNIX
TEST_F(RunRecordsTest, AWriteThatFailsPartWayKeepsEveryEarlierRecord) {
    const QStringList values{"110101", "310101", "440305"};
    const QString path = Result(QStringLiteral("结果.txt"));
    // Two records of different kinds and files, so that losing either one shows in the count
    // below.
    records_.Begin(Result(QStringLiteral("早先.txt")), LookupKind::ip, values, 0);
    records_.Begin(path, LookupKind::uid, values, 0);
    Append(path, {"110101-北京市东城区"});
    const QByteArray before = ReadBytes(records_.FilePath());
    ASSERT_FALSE(before.isEmpty());
    {
        // Room for a little more than the file as it is, not for the new record.
        FileSizeLimit full(static_cast<rlim_t>(before.size() + 16));
        // Without the limit in force Begin would succeed and the store would be blamed for it. The
        // block ends the limit before the checks below.
        ASSERT_TRUE(full.Ok());
        EXPECT_TRUE(
            records_.Begin(Result(QStringLiteral("新.txt")), LookupKind::mob, values, 0).isEmpty());
    }
    // Same bytes as before: the failed write never touched the old file, and its records still
    // serve to continue a run.
    EXPECT_EQ(ReadBytes(records_.FilePath()), before);
    EXPECT_EQ(records_.Read().size(), 2);
    EXPECT_EQ(records_.Earlier(path, LookupKind::uid, values).done, 1);
}

// Opening a pipe for reading blocks until something opens it for writing, and nothing does here.
// The run is still recorded, and looking it up has to answer 0 from the kind of file alone; a
// mistake shows as a test that never ends.
TEST_F(RunRecordsTest, APipeAsResultFileIsNeverRead) {
    const QString pipe = Result(QStringLiteral("pipe"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    const QStringList values{"8.8.8.8"};
    EXPECT_FALSE(records_.Begin(pipe, LookupKind::ip, values, 0).isEmpty());
    EXPECT_EQ(records_.Earlier(pipe, LookupKind::ip, values).done, 0); // opening it would hang
}
#endif

} // namespace
