// The batch run on its own: a small host that records what the run does, against the local
// query service on loopback.
#include "batch_run.h"
#include "keep_awake_seam.h"
#include "long_run_seam.h"
#include "run_record.h"
#include "test_support_core.h"
#include "varnel_error.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>

#include <algorithm>
#include <chrono>
#include <functional>

using namespace varnel;
using namespace varnel::test;
using Clock = std::chrono::steady_clock;

namespace {

// Records every call as a short word, so a test can check the order of the run's steps.
class RecordingHost : public BatchRunHost {
public:
    QStringList values;
    QString resultPath;
    QStringList delays{QStringLiteral("10")}; // one per pause; the last one repeats
    QStringList calls;
    QStringList lines;
    QStringList messages;
    QStringList questions;
    QList<int> pauses;
    Clock::time_point postStarted;
    Clock::time_point lastReply;
    Clock::time_point pauseFrom;
    Clock::duration pauseCountedFrom{}; // how long before the Pause call its start lay
    bool closed = false;
    Answer answer = Answer::Yes;
    bool closeOnAsk = false;
    RunRecords* records = nullptr;
    std::function<void(int position)> duringPause;
    std::function<void(const QString& value)> duringPost;

    int ValueCount() override { return static_cast<int>(values.size()); }
    QString ValueAt(int position) override {
        calls << QStringLiteral("value %1").arg(position);
        return values.value(position);
    }
    QString ResultPath() override { return resultPath; }
    QString DelayText() override { return delays.value(pauses.size(), delays.last()); }
    QString PostValue(LookupKind kind, const QString& value) override {
        calls << QStringLiteral("post ") + value;
        postStarted = Clock::now();
        const QString reply = PostLookup(kind, value);
        lastReply = Clock::now();
        if (duringPost)
            duringPost(value);
        return reply;
    }
    void RunStarting() override { calls << QStringLiteral("clear"); }
    void ValueStarting(int) override { calls << QStringLiteral("disable"); }
    void RunEnding() override { calls << QStringLiteral("enable"); }
    void ShowLine(const QString& line) override {
        calls << QStringLiteral("line");
        lines << line;
    }
    void ShowMessage(const QString& text) override {
        calls << QStringLiteral("message");
        messages << text;
    }
    Answer Ask(RunQuestion, const QString& question) override {
        calls << QStringLiteral("ask");
        questions << question;
        closed = closed || closeOnAsk;
        return answer;
    }
    void Pause(Clock::time_point from, int milliseconds) override {
        calls << QStringLiteral("pause %1").arg(milliseconds);
        pauseCountedFrom = Clock::now() - from;
        pauseFrom = from;
        EXPECT_GE(from, postStarted) << "the pause is counted from before the request";
        EXPECT_LE(from, lastReply) << "the pause is counted from after the reply was noticed";
        pauses << milliseconds;
        if (duringPause)
            duringPause(static_cast<int>(pauses.size()));
    }
    void ReportProgress(int position) override {
        calls << QStringLiteral("progress %1").arg(position);
    }
    bool StopRequested() override { return closed; }
    RunRecords* Records() override { return records; }
    void KeepAlive() override {
        calls << QStringLiteral("keep alive");
        closed = closed || closeOnKeepAlive;
    }
    bool closeOnKeepAlive = false;
    // Retry waits recorded, not waited.
    bool retries = true;
    QList<int> retryWaits;
    std::function<void(int retry)> duringRetryWait;
    bool RetriesUnreached() override { return retries; }
    void WaitToRetry(int seconds, int retry) override {
        calls << QStringLiteral("retry wait %1 (%2)").arg(seconds).arg(retry);
        retryWaits << seconds;
        if (duringRetryWait)
            duringRetryWait(retry);
    }
    void RetryWaitOver() override { calls << QStringLiteral("retry over"); }
};

class BatchRunTest : public LocalServiceSuite {
protected:
    void SetUp() override {
        LocalServiceSuite::SetUp();
        LogIn();
        ASSERT_TRUE(folder_.isValid());
        ResetService(100000);
        host_.resultPath = folder_.filePath(QStringLiteral("结果.txt"));
    }
    std::vector<std::string> LookupBodies() const {
        std::vector<std::string> bodies;
        for (const auto& request : service_->LookupRequests())
            bodies.push_back(request.body);
        return bodies;
    }
    QTemporaryDir folder_;
    RecordingHost host_;
};

TEST_F(BatchRunTest, StepsComeInTheirOrderAndTheFileHoldsEveryLine) {
    host_.values = {QStringLiteral("110101"), QStringLiteral("440305")};
    const RunOutcome outcome = RunBatch(LookupKind::uid, host_);

    EXPECT_EQ(outcome.end, RunEnd::Finished);
    // The values are read once at the start (for repeats) and again at each step.
    EXPECT_EQ(host_.calls,
              (QStringList{"value 0", "value 1", "clear", "disable", "value 0", "post 110101",
                           "line", "pause 10", "progress 0", "disable", "value 1", "post 440305",
                           "line", "pause 10", "progress 1", "enable", "message"}));
    EXPECT_EQ(host_.messages, QStringList{QStringLiteral("本次批量查询结束")});
    EXPECT_EQ(ReadBytes(host_.resultPath), AnsiLines(host_.lines));
    EXPECT_EQ(host_.lines.size(), 2);
}

TEST_F(BatchRunTest, EndsEarlyWithTheRightMessageBeforeTheStartButtonComesBack) {
    const std::string ipPath = "/pcbatch/query_ip.php";
    const struct {
        const char* label;
        std::function<void()> arrange;
        RunEnd end;
        int lines;       // lines shown, of the two values
        QString message; // the message, or its start
    } cases[] = {
        {"account message",
         [&] { service_->EnqueueReply(ipPath, R"({"RESULT":"0","MESSAGE":"错误的用户"})"); },
         RunEnd::StoppedByService, 1, QStringLiteral("错误的用户")},
        {"no JSON object", [&] { service_->EnqueueReply(ipPath, "<html>busy</html>", 500); },
         RunEnd::NoReply, 0, QStringLiteral("第 1 个数据“8.8.8.8”查询失败")},
        // Unwritable from the first reply on (a folder now): the paid line is shown.
        {"unwritable result file",
         [&] { host_.duringPost = [&](const QString&) { host_.resultPath = folder_.path(); }; },
         RunEnd::ResultFileFailed, 1, QStringLiteral("无法写入查询结果文件")},
        {"pause error",
         [&] {
             host_.duringPause = [](int) {
                 throw VarnelError(6, QStringLiteral("Varnel"), QStringLiteral("溢出"));
             };
         },
         RunEnd::PauseFailed, 1, QStringLiteral("查询间隔等待出错（错误 6，Varnel：溢出）")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        host_ = RecordingHost{};
        host_.resultPath = folder_.filePath(QStringLiteral("结果.txt"));
        host_.values = {QStringLiteral("8.8.8.8"), QStringLiteral("1.2.4.8")};
        service_->ClearRequests();
        c.arrange();

        const RunOutcome outcome = RunBatch(LookupKind::ip, host_);
        EXPECT_EQ(outcome.end, c.end);
        EXPECT_EQ(outcome.position, 0);
        EXPECT_EQ(host_.lines.size(), c.lines);
        ASSERT_EQ(host_.messages.size(), 1);
        EXPECT_TRUE(host_.messages[0].startsWith(c.message)) << host_.messages[0].toStdString();
        EXPECT_EQ(host_.calls.mid(host_.calls.size() - 2), (QStringList{"message", "enable"}));
        EXPECT_FALSE(host_.calls.contains(QStringLiteral("progress 0")));
        EXPECT_EQ(LookupBodies().size(), 1u) << "a request after the stop";
    }
}

// Held from just before the first request until the run's last message, or its end as the host
// closes; never for a run that sends nothing.
TEST_F(BatchRunTest, TheMachineIsKeptAwakeFromTheFirstRequestToEachWayOfEnding) {
    const std::string ipPath = "/pcbatch/query_ip.php";
    const struct {
        const char* label;
        std::function<void()> arrange;
        QStringList tail; // of the calls
    } cases[] = {
        {"finished", [] {}, {"progress 1", "asleep", "enable", "message"}},
        {"stopped by the service",
         [&] { service_->EnqueueReply(ipPath, R"({"RESULT":"0","MESSAGE":"错误的用户"})"); },
         {"line", "asleep", "message", "enable"}},
        {"no reply",
         [&] { service_->EnqueueReply(ipPath, "<html>busy</html>", 500); },
         {"post 8.8.8.8", "asleep", "message", "enable"}},
        {"closed in a pause",
         [&] { host_.duringPause = [&](int) { host_.closed = true; }; },
         {"pause 10", "asleep"}},
        {"result file unopenable",
         [&] { host_.resultPath = folder_.path(); },
         {"message", "enable"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        host_ = RecordingHost{};
        host_.resultPath = folder_.filePath(QString::fromLatin1(c.label) + QStringLiteral(".txt"));
        host_.values = {QStringLiteral("8.8.8.8"), QStringLiteral("1.2.4.8")};
        keep_awake_seam::SetObserver(
            [&](bool held) { host_.calls << (held ? QStringLiteral("awake") : "asleep"); });
        c.arrange();
        RunBatch(LookupKind::ip, host_);
        keep_awake_seam::SetObserver(nullptr);

        EXPECT_EQ(host_.calls.mid(host_.calls.size() - c.tail.size()), c.tail);
        const qsizetype firstPost =
            host_.calls.indexOf(QRegularExpression("post .*")); // a whole item
        const int held = firstPost < 0 ? 0 : 1;
        EXPECT_EQ(host_.calls.count(QStringLiteral("awake")), held);
        EXPECT_EQ(host_.calls.count(QStringLiteral("asleep")), held);
        if (held)
            EXPECT_EQ(host_.calls.indexOf(QStringLiteral("awake")), firstPost - 1);
    }
}

// Checked before the first request: a result file that cannot be opened costs no point.
TEST_F(BatchRunTest, AResultFileThatCannotBeOpenedEndsTheRunBeforeAnyRequest) {
    const QString blocker = folder_.filePath(QStringLiteral("一个文件"));
    WriteBytes(blocker, "x");
    const QString missingFolder = folder_.filePath(QStringLiteral("没有的文件夹/结果.txt"));
    const struct {
        QString path;
        QString says;
    } cases[] = {
        {missingFolder, QStringLiteral("无法写入查询结果文件“") + missingFolder +
                            QStringLiteral("”（文件夹不存在），查询已停止")},
        {folder_.path(), QStringLiteral("无法写入查询结果文件“") + folder_.path() + u'”'},
        {blocker + QStringLiteral("/结果.txt"), QStringLiteral("无法写入查询结果文件")},
        {QString(), QStringLiteral("没有指定保存查询结果的文件，查询已停止")},
    };
    RunRecords records(folder_.filePath(QStringLiteral("records")));
    // A batch of one value is checked as well: its first request is its last.
    const QStringList lists[] = {{QStringLiteral("8.8.8.8")},
                                 {QStringLiteral("8.8.8.8"), QStringLiteral("1.2.4.8")}};
    for (const auto& c : cases) {
        for (const QStringList& values : lists) {
            SCOPED_TRACE(c.path.toStdString());
            SCOPED_TRACE(values.size());
            host_ = RecordingHost{};
            host_.records = &records;
            host_.resultPath = c.path;
            host_.values = values;
            service_->ClearRequests();

            const RunOutcome outcome = RunBatch(LookupKind::ip, host_);
            EXPECT_EQ(outcome.end, RunEnd::ResultFileFailed);
            // The records read the values first; the results are not emptied, only told why.
            EXPECT_EQ(host_.calls.mid(host_.values.size()), (QStringList{"message", "enable"}));
            ASSERT_EQ(host_.messages.size(), 1);
            EXPECT_TRUE(host_.messages[0].startsWith(c.says)) << host_.messages[0].toStdString();
            EXPECT_FALSE(host_.messages[0].contains(QStringLiteral("8.8.8.8")));
            EXPECT_TRUE(LookupBodies().empty()) << "a point paid for a line with no place";
        }
    }
    EXPECT_FALSE(QFileInfo::exists(missingFolder));
    EXPECT_FALSE(QFileInfo::exists(records.FilePath())) << "a run that never started is recorded";
}

// Without the converter a line would go out as a bare line end and count as written.
TEST_F(BatchRunTest, WithoutCodePage936NoLineCountsAsWritten) {
    coreSeams_.WithoutAnsiCodePage();
    host_.values = {QStringLiteral("8.8.8.8"), QStringLiteral("1.2.4.8")};
    const RunOutcome outcome = RunBatch(LookupKind::ip, host_);
    EXPECT_EQ(outcome.end, RunEnd::ResultFileFailed);
    EXPECT_FALSE(QFileInfo::exists(host_.resultPath));
    ASSERT_EQ(host_.messages.size(), 1);
    EXPECT_TRUE(host_.messages[0].contains(QStringLiteral("无法使用 GBK（代码页 936）编码")));
}

TEST_F(BatchRunTest, ClosedDuringAWaitEndsAfterTheCurrentLineWithNothingMore) {
    const struct {
        const char* label;
        bool duringPost; // else during the first pause
        QStringList tail;
    } cases[] = {
        {"request", true, {"post 8.8.8.8", "line"}},
        {"pause", false, {"post 8.8.8.8", "line", "pause 10"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        host_ = RecordingHost{};
        host_.resultPath = folder_.filePath(QString::fromLatin1(c.label) + QStringLiteral(".txt"));
        host_.values = {QStringLiteral("8.8.8.8"), QStringLiteral("1.2.4.8")};
        service_->ClearRequests();
        if (c.duringPost)
            host_.duringPost = [&](const QString&) { host_.closed = true; };
        else
            host_.duringPause = [&](int) { host_.closed = true; };

        EXPECT_EQ(RunBatch(LookupKind::ip, host_).end, RunEnd::StoppedByHost);
        EXPECT_EQ(host_.calls.mid(host_.calls.size() - c.tail.size()), c.tail);
        EXPECT_TRUE(host_.messages.isEmpty());
        EXPECT_EQ(LookupBodies().size(), 1u);
        EXPECT_EQ(ReadBytes(host_.resultPath), AnsiLines(host_.lines));
    }
}

TEST_F(BatchRunTest, DelayIsReadAtEveryPauseAndNeverUnderTen) {
    host_.values = {QStringLiteral("8.8.8.8"), QStringLiteral("8.8.4.4"),
                    QStringLiteral("1.1.1.1"), QStringLiteral("9.9.9.9"),
                    QStringLiteral("1.2.4.8"), QStringLiteral("10.0.0.1")};
    // 5 is raised to the least pause; unreadable text keeps the last readable delay.
    host_.delays = {QStringLiteral("20"),     QStringLiteral("5"), QStringLiteral("abc"),
                    QStringLiteral(" 12.5 "), QStringLiteral(""),  QStringLiteral("99999")};
    RunBatch(LookupKind::ip, host_);
    EXPECT_EQ(host_.pauses, (QList<int>{20, 10, 10, 12, 12, 12}));
}

TEST_F(BatchRunTest, UnreadableDelayBeforeAnyReadableOneIsFifty) {
    host_.values = {QStringLiteral("8.8.8.8")};
    host_.delays = {QStringLiteral("x")};
    RunBatch(LookupKind::ip, host_);
    EXPECT_EQ(host_.pauses, QList<int>{kFirstDelayMs});
}

TEST_F(BatchRunTest, ValuesAreReadAfreshAndTheCountOnce) {
    host_.values = {QStringLiteral("8.8.8.8"), QStringLiteral("1.2.4.8"),
                    QStringLiteral("9.9.9.9")};
    // A new import during the first pause: a shorter list; the count stays three.
    host_.duringPause = [&](int pause) {
        if (pause == 1)
            host_.values = {QStringLiteral("x"), QStringLiteral("114.114.114.114")};
    };
    RunBatch(LookupKind::ip, host_);
    const auto bodies = LookupBodies();
    EXPECT_EQ(bodies, (std::vector<std::string>{"ip=8.8.8.8", "ip=114.114.114.114", "ip="}));
}

TEST_F(BatchRunTest, StartsAtTheGivenPosition) {
    host_.values = {QStringLiteral("110101"), QStringLiteral("440305"), QStringLiteral("310101")};
    const RunOutcome outcome = RunBatch(LookupKind::uid, host_, 2);
    EXPECT_EQ(outcome.end, RunEnd::Finished);
    EXPECT_EQ(LookupBodies(), std::vector<std::string>{"id=310101"});
    EXPECT_TRUE(host_.calls.contains(QStringLiteral("progress 2")));
}

TEST_F(BatchRunTest, ThePauseIsCountedFromTheReply) {
    host_.values = {QStringLiteral("8.8.8.8")};
    RunBatch(LookupKind::ip, host_);
    // Writing the line came between the reply and the pause: it belongs to the pause.
    EXPECT_GT(host_.pauseCountedFrom, Clock::duration::zero());
    // ... and the reply was not counted from before the service had the request.
    const auto requests = service_->Requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_GT(host_.pauseFrom, requests.back().receivedAt);
}

// --- Continuing an interrupted batch -------------------------------------------------------

const QString kNoPoints = QStringLiteral("当前用户剩余查询次数为0");

QString StopLine(const QString& value) {
    return value + QStringLiteral("-") + kNoPoints;
}

QString RunAgainQuestion(int count) {
    return QStringLiteral("结果文件中已有本批全部 %1 个数据的查询结果。是否重新查询？"
                          "重新查询会再次使用查询点数。")
        .arg(count);
}

class ContinueTest : public BatchRunTest {
protected:
    void SetUp() override {
        BatchRunTest::SetUp();
        resultPath_ = host_.resultPath;
    }
    // One press of the start button after a new start of the program: a new host and a new
    // record store on the same folder. The account has `points` lookups left.
    RunOutcome Run(const QStringList& values, long points,
                   BatchRunHost::Answer answer = BatchRunHost::Answer::Yes,
                   LookupKind kind = LookupKind::mob,
                   const std::function<void()>& arrange = nullptr) {
        host_ = RecordingHost{};
        host_.resultPath = resultPath_;
        host_.values = values;
        host_.answer = answer;
        records_.emplace();
        host_.records = &*records_;
        if (arrange)
            arrange();
        service_->SetPoints(local::kDemoMobile, points);
        service_->ClearRequests();
        return RunBatch(kind, host_, first_);
    }
    // The same with every question answered yes (true) or no.
    RunOutcome Run(const QStringList& values, long points, bool yes,
                   LookupKind kind = LookupKind::mob,
                   const std::function<void()>& arrange = nullptr) {
        return Run(values, points, yes ? BatchRunHost::Answer::Yes : BatchRunHost::Answer::No, kind,
                   arrange);
    }
    std::vector<std::string> Bodies(const QStringList& values,
                                    LookupKind kind = LookupKind::mob) const {
        std::vector<std::string> bodies;
        for (const QString& value : values)
            bodies.push_back(LookupBody(kind, value).toStdString());
        return bodies;
    }
    QString RecordFile() const { return RunRecords().FilePath(); }

    QString resultPath_;
    std::optional<RunRecords> records_;
    int first_ = 0; // where Run starts
};

TEST_F(ContinueTest, AStopForPointsIsContinuedOrRestartedAsAnswered) {
    const QStringList values = Mobiles(9);
    const struct {
        BatchRunHost::Answer answer;
        int from; // the first position the second run sends
    } cases[] = {{BatchRunHost::Answer::Yes, 4}, {BatchRunHost::Answer::No, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.from);
        resultPath_ = folder_.filePath(QStringLiteral("结果_%1.txt").arg(c.from));
        const RunOutcome stopped = Run(values, 4);
        EXPECT_EQ(stopped.end, RunEnd::StoppedByService);
        EXPECT_EQ(stopped.position, 4);
        EXPECT_TRUE(host_.questions.isEmpty());
        const QStringList firstLines = MobLines(values.mid(0, 4)) << StopLine(values[4]);
        EXPECT_EQ(ReadBytes(resultPath_), AnsiLines(firstLines));

        const RunOutcome second = Run(values, 100, c.answer);
        EXPECT_EQ(second.end, RunEnd::Finished);
        EXPECT_EQ(host_.questions, QStringList{ContinueQuestion(4)});
        EXPECT_EQ(LookupBodies(), Bodies(values.mid(c.from)));
        // Asked before the results are emptied; the progress goes on from the first value sent.
        EXPECT_LT(host_.calls.indexOf(QStringLiteral("ask")),
                  host_.calls.indexOf(QStringLiteral("clear")));
        EXPECT_EQ(host_.calls.contains(QStringLiteral("progress 3")), c.from == 0);
        EXPECT_EQ(host_.lines, MobLines(values.mid(c.from)));
        EXPECT_EQ(host_.messages, QStringList{QStringLiteral("本次批量查询结束")});
        EXPECT_EQ(ReadBytes(resultPath_), AnsiLines(firstLines + MobLines(values.mid(c.from))));

        Run(values, 100); // finished: run again only on a yes, and then an ordinary run
        EXPECT_EQ(host_.questions, QStringList{RunAgainQuestion(9)});
        EXPECT_EQ(LookupBodies(), Bodies(values));
    }
}

TEST_F(ContinueTest, ClosedDuringAPauseOffersTheNextValueAfterANewStart) {
    const QStringList values = Mobiles(6);
    const RunOutcome closed = Run(values, 100, BatchRunHost::Answer::Yes, LookupKind::mob, [&] {
        host_.duringPause = [&](int pause) { host_.closed = host_.closed || pause == 3; };
    });
    EXPECT_EQ(closed.end, RunEnd::StoppedByHost);
    EXPECT_EQ(ReadBytes(resultPath_), AnsiLines(MobLines(values.mid(0, 3))));

    // Closed during the question, or nobody to answer it: nothing is sent, emptied or recorded.
    const struct {
        BatchRunHost::Answer answer;
        bool closeOnAsk;
        RunEnd end;
    } unanswered[] = {
        {BatchRunHost::Answer::Yes, true, RunEnd::StoppedByHost},
        {BatchRunHost::Answer::Unanswered, false, RunEnd::Unanswered},
    };
    for (const auto& c : unanswered) {
        SCOPED_TRACE(static_cast<int>(c.end));
        EXPECT_EQ(
            Run(values, 100, c.answer, LookupKind::mob, [&] { host_.closeOnAsk = c.closeOnAsk; })
                .end,
            c.end);
        EXPECT_EQ(host_.questions, QStringList{ContinueQuestion(3)});
        EXPECT_FALSE(host_.calls.contains(QStringLiteral("clear")));
        EXPECT_TRUE(LookupBodies().empty());
    }

    EXPECT_EQ(Run(values, 100).end, RunEnd::Finished);
    EXPECT_EQ(host_.questions, QStringList{ContinueQuestion(3)});
    EXPECT_EQ(LookupBodies(), Bodies(values.mid(3)));
    EXPECT_EQ(ReadBytes(resultPath_), AnsiLines(MobLines(values)));
}

TEST_F(ContinueTest, TwoInterruptionsInARowAreContinuedWhereTheSecondStopped) {
    const QStringList values = Mobiles(9);
    EXPECT_EQ(Run(values, 2).position, 2);

    EXPECT_EQ(Run(values, 3).position, 5);
    EXPECT_EQ(host_.questions, QStringList{ContinueQuestion(2)});
    EXPECT_EQ(LookupBodies(), Bodies(values.mid(2, 4)));

    EXPECT_EQ(Run(values, 100).end, RunEnd::Finished);
    EXPECT_EQ(host_.questions, QStringList{ContinueQuestion(5)});
    EXPECT_EQ(LookupBodies(), Bodies(values.mid(5)));
    EXPECT_EQ(ReadBytes(resultPath_),
              AnsiLines(QStringList{MobLines(values.mid(0, 2)) << StopLine(values[2])} +
                        (MobLines(values.mid(2, 3)) << StopLine(values[5])) +
                        MobLines(values.mid(5))));
}

// A run continued from the 4th value that ends at the 6th names the 6th, as the list counts.
TEST_F(ContinueTest, AContinuedRunThatEndsEarlyNamesTheValueByItsPlaceInTheList) {
    const QStringList values = Mobiles(9);
    const struct {
        const char* label;
        std::function<void()> arrange; // of the continued run, which sends positions 3, 4, 5...
        RunEnd end;
        QString message;
    } cases[] = {
        {"no JSON object",
         [&] { service_->SetFault(local::Fault::Error500, "/pcbatch/query_", 2, 1); },
         RunEnd::NoReply, QStringLiteral("第 6 个数据“13800138006”查询失败")},
        {"unwritable result file",
         [&] {
             host_.duringPause = [&](int pause) {
                 if (pause == 2)
                     host_.resultPath = folder_.path();
             };
         },
         RunEnd::ResultFileFailed, QStringLiteral("，查询已停止。第 6 个数据“13800138006”的结果")},
        {"pause error",
         [&] {
             host_.duringPause = [](int pause) {
                 if (pause == 3)
                     throw VarnelError(6, QStringLiteral("Varnel"), QStringLiteral("溢出"));
             };
         },
         RunEnd::PauseFailed, QStringLiteral("），查询已在第 6 个数据后停止。")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        resultPath_ = folder_.filePath(QString::fromLatin1(c.label) + QStringLiteral(".txt"));
        ASSERT_EQ(Run(values, 3).position, 3);
        const RunOutcome continued =
            Run(values, 100, BatchRunHost::Answer::Yes, LookupKind::mob, c.arrange);
        service_->ClearFault();
        EXPECT_EQ(host_.questions, QStringList{ContinueQuestion(3)});
        EXPECT_EQ(continued.end, c.end);
        EXPECT_EQ(continued.position, 5);
        ASSERT_EQ(host_.messages.size(), 1);
        EXPECT_TRUE(host_.messages[0].contains(c.message)) << host_.messages[0].toStdString();
        EXPECT_TRUE(host_.calls.contains(QStringLiteral("progress 4")));
    }
}

// Another list, kind or file is another batch: it starts at the first value unasked.
TEST_F(ContinueTest, NoQuestionWhenTheEarlierRunIsOfAnotherBatch) {
    const QStringList values = Mobiles(9);
    const QByteArray earlier = AnsiLines({QStringLiteral("早先的结果")});
    QStringList changedOne = values;
    changedOne[6] = QStringLiteral("13900001111");
    const QString otherFile = folder_.filePath(QStringLiteral("另一个.txt"));
    const struct {
        const char* label;
        long points; // of the first run: 4 stops it at value 5
        std::function<void()> change;
        QStringList values; // of the second run
        LookupKind kind;
    } cases[] = {
        {"one value changed", 4, [] {}, changedOne, LookupKind::mob},
        {"a value more", 4, [] {}, values + QStringList{QStringLiteral("13900001111")},
         LookupKind::mob},
        {"another kind", 4, [] {}, values, LookupKind::uid},
        {"another result file", 4,
         [&] {
             QFile::copy(resultPath_, otherFile);
             resultPath_ = otherFile;
         },
         values, LookupKind::mob},
        {"stopped at its first value", 0, [] {}, values, LookupKind::mob},
        {"the result file removed", 4, [&] { QFile::remove(resultPath_); }, values,
         LookupKind::mob},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        resultPath_ = folder_.filePath(QString::fromLatin1(c.label) + QStringLiteral(".txt"));
        WriteBytes(resultPath_, earlier);
        Run(values, c.points);
        c.change();
        Run(c.values, 100, BatchRunHost::Answer::Yes, c.kind);
        EXPECT_TRUE(host_.questions.isEmpty());
        EXPECT_EQ(LookupBodies(), Bodies(c.values, c.kind));
    }
}

QString StartAgainQuestion(int count) {
    return QStringLiteral("结果文件与本批上次查询时写入的结果不符（可能已被修改），"
                          "无法确定哪些数据已经查询过。是否从第 1 个数据开始查询全部 %1 个数据？"
                          "这会再次使用查询点数。")
        .arg(count);
}

// The file of this batch no longer holds what its last run wrote (a line cut, edited or added,
// the file shortened): what was done cannot be told, so the first value is sent only on a yes.
TEST_F(ContinueTest, AFileThatNoLongerMatchesItsRecordIsStartedAgainOnlyOnAYes) {
    const QStringList values = Mobiles(9);
    const QByteArray earlier = AnsiLines({QStringLiteral("早先的结果")});
    auto cut = [&](qint64 size) { ASSERT_TRUE(QFile::resize(resultPath_, size)); };
    auto size = [&] { return QFileInfo(resultPath_).size(); };
    const auto addLine = [&] {
        WriteBytes(resultPath_, ReadBytes(resultPath_) + AnsiLines({"备注"}));
    };
    const auto editLine = [&] {
        QByteArray bytes = ReadBytes(resultPath_);
        bytes.replace(EncodeAnsi(values[2]), EncodeAnsi(values[3]));
        WriteBytes(resultPath_, bytes);
    };
    const struct {
        const char* label;
        long points; // of the first run: 4 stops it at value 5, 100 finishes it
        std::function<void()> change;
    } cases[] = {
        {"a line edited", 4, editLine},
        {"a line added by hand", 4, addLine},
        {"cut inside its last line", 4, [&] { cut(size() - 3); }},
        {"shrunk below its start", 4, [&] { cut(earlier.size() - 2); }},
        {"finished, then cut back to whole lines", 100,
         [&] { cut(earlier.size() + AnsiLines(MobLines(values.mid(0, 4))).size()); }},
        {"finished, then a line added", 100, addLine},
        {"finished, then a line edited", 100, editLine},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        resultPath_ = folder_.filePath(QString::fromLatin1(c.label) + QStringLiteral(".txt"));
        WriteBytes(resultPath_, earlier);
        Run(values, c.points);
        c.change();
        const QByteArray changed = ReadBytes(resultPath_);
        const struct {
            BatchRunHost::Answer answer;
            RunEnd end;
        } answers[] = {{BatchRunHost::Answer::No, RunEnd::NotStartedAgain},
                       {BatchRunHost::Answer::Unanswered, RunEnd::Unanswered}};
        for (const auto& a : answers) {
            EXPECT_EQ(Run(values, 100, a.answer).end, a.end);
            EXPECT_EQ(host_.questions, QStringList{StartAgainQuestion(9)});
            EXPECT_FALSE(host_.calls.contains(QStringLiteral("clear")));
            EXPECT_EQ(host_.calls.last(), QStringLiteral("enable"));
            EXPECT_TRUE(LookupBodies().empty());
            EXPECT_EQ(ReadBytes(resultPath_), changed);
        }
        EXPECT_EQ(Run(values, 100, true).end, RunEnd::Finished);
        EXPECT_EQ(host_.questions, QStringList{StartAgainQuestion(9)});
        EXPECT_EQ(LookupBodies(), Bodies(values));
    }
}

TEST_F(ContinueTest, ADamagedRecordFileAsksNothingAndIsReplaced) {
    const QStringList values = Mobiles(9);
    const struct {
        const char* label;
        std::function<QByteArray(QByteArray)> damage; // of the file that would offer value 5
    } cases[] = {
        {"empty", [](QByteArray) { return QByteArray(); }},
        {"not JSON", [](QByteArray) { return QByteArray("\x80\x81 garbage"); }},
        {"cut short", [](QByteArray good) { return good.left(good.size() / 2); }},
        {"an unknown kind", [](QByteArray good) { return good.replace("\"mob\"", "\"tel\""); }},
        {"a negative size",
         [](QByteArray good) { return good.replace("\"startSize\":0", "\"startSize\":-1"); }},
        {"another shape", [](QByteArray) { return QByteArray("[1,2,3]"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        resultPath_ = folder_.filePath(QString::fromLatin1(c.label) + QStringLiteral(".txt"));
        Run(values, 4);
        const QByteArray good = ReadBytes(RecordFile());
        const QByteArray damaged = c.damage(good);
        ASSERT_NE(damaged, good);
        WriteBytes(RecordFile(), damaged);

        Run(values, 4);
        EXPECT_TRUE(host_.questions.isEmpty());
        EXPECT_EQ(host_.messages, QStringList{kNoPoints}); // and no word of the damage
        EXPECT_EQ(LookupBodies(), Bodies(values.mid(0, 5)));

        Run(values, 100); // the second run's record was written anew
        EXPECT_EQ(host_.questions, QStringList{ContinueQuestion(4)});
        EXPECT_EQ(LookupBodies(), Bodies(values.mid(4)));
    }
}

// --- Repeated values ----------------------------------------------------------------------

QString EachOnceQuestion(int repeats) {
    return QStringLiteral("本批数据中有 %1 个数据与前面的数据重复。是否每个数据只查询一次？"
                          "选“是”则重复的数据直接使用前面同一数据的查询结果，不再查询；"
                          "选“否”则每个数据都查询。")
        .arg(repeats);
}

QString EndWithReused(int reused) {
    return QStringLiteral("本次批量查询结束。%1 个重复的数据使用了前面的查询结果，没有再次查询。")
        .arg(reused);
}

std::vector<std::string> IpBodies(const QStringList& values) {
    std::vector<std::string> bodies;
    for (const QString& value : values)
        bodies.push_back(LookupBody(LookupKind::ip, value).toStdString());
    return bodies;
}

// "No" queries every value, so its file is what "yes" must give without the repeats' requests.
TEST_F(ContinueTest, RepeatsLookedUpOnceGiveTheLinesOfEveryValueLookedUp) {
    const struct {
        const char* label;
        QStringList values;
        QStringList firsts; // the values "yes" sends
    } cases[] = {
        {"successes", {"8.8.8.8", "223.5.5.5", "8.8.8.8", "8.8.8.8"}, {"8.8.8.8", "223.5.5.5"}},
        {"a failure that goes on", {"abc", "8.8.8.8", "abc"}, {"abc", "8.8.8.8"}},
        {"a trailing blank is another value",
         {"8.8.8.8", "8.8.8.8 ", "8.8.8.8"},
         {"8.8.8.8", "8.8.8.8 "}},
        {"empty values", {"", "1.1.1.1", ""}, {"", "1.1.1.1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const int repeats = static_cast<int>(c.values.size() - c.firsts.size());
        resultPath_ = folder_.filePath(QString::fromLatin1(c.label) + QStringLiteral("_每个.txt"));
        const RunOutcome each = Run(c.values, 100, false, LookupKind::ip);
        EXPECT_EQ(each.end, RunEnd::Finished);
        EXPECT_EQ(host_.questions, QStringList{EachOnceQuestion(repeats)});
        EXPECT_EQ(LookupBodies(), IpBodies(c.values));
        EXPECT_EQ(host_.messages, QStringList{QStringLiteral("本次批量查询结束")});
        const QStringList everyLine = host_.lines;
        const QByteArray everyFile = ReadBytes(resultPath_);

        resultPath_ = folder_.filePath(QString::fromLatin1(c.label) + QStringLiteral("_一次.txt"));
        const RunOutcome once = Run(c.values, 100, true, LookupKind::ip);
        EXPECT_EQ(once.end, RunEnd::Finished);
        EXPECT_EQ(once.reused, repeats);
        EXPECT_EQ(host_.questions, QStringList{EachOnceQuestion(repeats)});
        EXPECT_LT(host_.calls.indexOf(QStringLiteral("ask")),
                  host_.calls.indexOf(QStringLiteral("clear")));
        EXPECT_EQ(LookupBodies(), IpBodies(c.firsts));
        EXPECT_EQ(host_.pauses.size(), c.firsts.size()); // a repeat waits no pause
        EXPECT_EQ(host_.lines, everyLine);
        EXPECT_EQ(ReadBytes(resultPath_), everyFile);
        for (int position = 0; position < c.values.size(); ++position)
            EXPECT_TRUE(host_.calls.contains(QStringLiteral("progress %1").arg(position)));
        EXPECT_EQ(host_.messages, QStringList{EndWithReused(repeats)});
    }
}

TEST_F(ContinueTest, RepeatsAfterAStopOrANewListCountOnlyValuesLookedUp) {
    // The first occurrence of the repeated value stops the run: no repeat of it is reached.
    const QStringList mobiles = Mobiles(3);
    EXPECT_EQ(Run(mobiles + QStringList{mobiles[2], mobiles[0]}, 2).end, RunEnd::StoppedByService);
    EXPECT_EQ(host_.questions, QStringList{EachOnceQuestion(2)});
    EXPECT_EQ(LookupBodies(), Bodies(mobiles));
    EXPECT_EQ(host_.messages, QStringList{kNoPoints});

    // A new list during the first pause: its second value was looked up, its third was not.
    resultPath_ = folder_.filePath(QStringLiteral("新列表.txt"));
    const RunOutcome outcome =
        Run({"8.8.8.8", "223.5.5.5", "8.8.8.8"}, 100, true, LookupKind::ip, [&] {
            host_.duringPause = [&](int pause) {
                if (pause == 1)
                    host_.values = {"x", "8.8.8.8", "1.1.1.1"};
            };
        });
    EXPECT_EQ(outcome.reused, 1);
    EXPECT_EQ(LookupBodies(), IpBodies({"8.8.8.8", "1.1.1.1"}));
    ASSERT_EQ(host_.lines.size(), 3);
    EXPECT_EQ(host_.lines[1], host_.lines[0]);
    EXPECT_EQ(host_.messages, QStringList{EndWithReused(1)});

    // Closed during the question: nothing is sent, emptied or recorded.
    resultPath_ = folder_.filePath(QStringLiteral("关闭.txt"));
    EXPECT_EQ(
        Run(mobiles + mobiles, 100, true, LookupKind::mob, [&] { host_.closeOnAsk = true; }).end,
        RunEnd::StoppedByHost);
    EXPECT_FALSE(host_.calls.contains(QStringLiteral("clear")));
    EXPECT_TRUE(LookupBodies().empty());
    for (const RunRecord& record : RunRecords().Read())
        EXPECT_NE(QFileInfo(record.resultPath), QFileInfo(resultPath_));
}

// Repeats need no wait, so a long run of them hands the host its events now and then (the
// window repaints and takes a close); a close there ends the run with every line so far kept.
TEST_F(ContinueTest, ALongRunOfRepeatsKeepsTheHostAliveAndStopsWhenClosed) {
    const QStringList values = QStringList(20000, QStringLiteral("8.8.8.8"));
    EXPECT_EQ(Run(values, 100, true, LookupKind::ip).end, RunEnd::Finished);
    EXPECT_GT(host_.calls.count(QStringLiteral("keep alive")), 0);
    EXPECT_EQ(host_.lines.size(), values.size());

    resultPath_ = folder_.filePath(QStringLiteral("关闭.txt"));
    const RunOutcome closed =
        Run(values, 100, true, LookupKind::ip, [&] { host_.closeOnKeepAlive = true; });
    EXPECT_EQ(closed.end, RunEnd::StoppedByHost);
    EXPECT_EQ(host_.calls.count(QStringLiteral("keep alive")), 1);
    // Noticed at once: the value before the close is the last with a line, none comes after.
    EXPECT_EQ(
        host_.calls.mid(host_.calls.size() - 3),
        (QStringList{"line", QStringLiteral("progress %1").arg(closed.position), "keep alive"}));
    EXPECT_LT(host_.lines.size(), values.size());
    EXPECT_EQ(closed.position + 1, host_.lines.size());
    EXPECT_EQ(ReadBytes(resultPath_).count("\r\n"), host_.lines.size());
    EXPECT_TRUE(host_.messages.isEmpty());
}

// The lines of values done before an interruption are read back from the result file, through
// every run that continued the one before it.
TEST_F(ContinueTest, AContinuedRunReusesTheLinesOfValuesDoneBefore) {
    const QStringList mobiles = Mobiles(6);
    const QStringList values = mobiles + QStringList{mobiles[0], mobiles[3]};
    EXPECT_EQ(Run(values, 2).position, 2); // mobiles 1 and 2 done, 3 stops
    EXPECT_EQ(host_.questions, QStringList{EachOnceQuestion(2)});

    EXPECT_EQ(Run(values, 2).position, 4); // 3 and 4 done, 5 stops
    // From the third on: the first (done before) and the fourth (in this run) come again.
    EXPECT_EQ(host_.questions, (QStringList{ContinueQuestion(2), EachOnceQuestion(2)}));
    EXPECT_EQ(LookupBodies(), Bodies(values.mid(2, 3)));

    EXPECT_EQ(Run(values, 100).end, RunEnd::Finished);
    EXPECT_EQ(host_.questions, (QStringList{ContinueQuestion(4), EachOnceQuestion(2)}));
    EXPECT_EQ(LookupBodies(), Bodies(mobiles.mid(4)));
    EXPECT_EQ(host_.lines, MobLines(values.mid(4)));
    EXPECT_EQ(host_.messages, QStringList{EndWithReused(2)});
    EXPECT_EQ(ReadBytes(resultPath_),
              AnsiLines((MobLines(mobiles.mid(0, 2)) << StopLine(mobiles[2])) +
                        (MobLines(mobiles.mid(2, 2)) << StopLine(mobiles[4])) +
                        MobLines(values.mid(4))));

    // Restarted instead: nothing done before is reused.
    resultPath_ = folder_.filePath(QStringLiteral("重新.txt"));
    Run(values, 2);
    Run(values, 100, false);
    EXPECT_EQ(host_.questions, (QStringList{ContinueQuestion(2), EachOnceQuestion(2)}));
    EXPECT_EQ(LookupBodies(), Bodies(values));
}

// The records reach back only to a run that started past the first value (the one before it
// dropped as the oldest record, or a start the caller chose): the lines read back belong to
// the values at the positions they were written for, not to the list's first values.
TEST_F(ContinueTest, LinesReadBackFromARunStartedFurtherOnGoToTheirOwnValues) {
    const QStringList mobiles = Mobiles(4);
    const QStringList values = mobiles + QStringList{mobiles[2], mobiles[0]};
    first_ = 2;
    EXPECT_EQ(Run(values, 1).position, 3); // the third done, the fourth stops
    first_ = 0;

    EXPECT_EQ(Run(values, 100).end, RunEnd::Finished);
    EXPECT_EQ(host_.questions, (QStringList{ContinueQuestion(3), EachOnceQuestion(1)}));
    // The third comes again and is given its own line; the first was never read back.
    EXPECT_EQ(LookupBodies(), Bodies({mobiles[3], mobiles[0]}));
    EXPECT_EQ(host_.lines, MobLines(values.mid(3)));
    EXPECT_EQ(ReadBytes(resultPath_), AnsiLines((MobLines({mobiles[2]}) << StopLine(mobiles[3])) +
                                                MobLines(values.mid(3))));
}

// What ends a run in the pause after a value: a close (the window, Ctrl-C, SIGTERM) or a kill,
// which leaves the process at once (thrown here past the run, so nothing of it runs after).
struct Killed {};

TEST_F(ContinueTest, AStopInTheLastPauseLeavesAFinishedBatch) {
    const QStringList values = Mobiles(3);
    const struct {
        const char* label;
        int pause; // the pause it happens in, from 1
        bool kill;
        QString question; // at the next start
        bool finishedRecord;
    } cases[] = {
        {"closed in the last pause", 3, false, RunAgainQuestion(3), true},
        {"killed in the last pause", 3, true, RunAgainQuestion(3), true},
        {"closed in the pause before", 2, false, ContinueQuestion(2), false},
        {"killed in the pause before", 2, true, ContinueQuestion(2), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        resultPath_ = folder_.filePath(QString::fromLatin1(c.label) + QStringLiteral(".txt"));
        const auto stop = [&] {
            host_.duringPause = [&](int pause) {
                if (pause != c.pause)
                    return;
                if (c.kill)
                    throw Killed{};
                host_.closed = true;
            };
        };
        if (c.kill) {
            EXPECT_THROW(Run(values, 100, true, LookupKind::mob, stop), Killed);
        } else {
            const RunOutcome closed = Run(values, 100, true, LookupKind::mob, stop);
            EXPECT_EQ(closed.end, RunEnd::StoppedByHost);
            EXPECT_EQ(closed.complete, c.pause == 3);
        }
        ASSERT_EQ(ReadBytes(resultPath_), AnsiLines(MobLines(values.mid(0, c.pause))));
        // A close marks its record itself; a killed run's file tells the same.
        if (!c.kill)
            EXPECT_EQ(RunRecords().Read().last().finished, c.finishedRecord);

        // Started again: the finished batch is not run again unasked, nor past its end.
        const RunOutcome next = Run(values, 100, false);
        EXPECT_EQ(host_.questions, QStringList{c.question});
        if (c.pause == 3) {
            EXPECT_EQ(next.end, RunEnd::NotRunAgain);
            EXPECT_TRUE(LookupBodies().empty());
            EXPECT_EQ(ReadBytes(resultPath_), AnsiLines(MobLines(values)));
        }
    }
}

#ifdef Q_OS_UNIX
// A full disk in the middle of the third line: the file keeps the two whole lines before it,
// and the next start continues after them with nothing glued to a cut line.
TEST_F(ContinueTest, ALineCutByAFullDiskIsTakenBackAndContinuedAfter) {
    const QStringList values = Mobiles(5);
    std::optional<FileSizeLimit> full;
    const RunOutcome stopped = Run(values, 100, true, LookupKind::mob, [&] {
        host_.duringPause = [&](int pause) {
            if (pause == 2)
                full.emplace(static_cast<rlim_t>(QFileInfo(resultPath_).size() + 13)); // inside 中
        };
    });
    ASSERT_TRUE(full && full->Ok());
    full.reset();
    EXPECT_EQ(stopped.end, RunEnd::ResultFileFailed);
    EXPECT_EQ(stopped.position, 2);
    EXPECT_EQ(host_.lines, MobLines(values.mid(0, 3))); // the third shown, for the user to keep
    EXPECT_EQ(ReadBytes(resultPath_), AnsiLines(MobLines(values.mid(0, 2))));

    EXPECT_EQ(Run(values, 100).end, RunEnd::Finished);
    EXPECT_EQ(host_.questions, QStringList{ContinueQuestion(2)});
    EXPECT_EQ(LookupBodies(), Bodies(values.mid(2)));
    EXPECT_EQ(ReadBytes(resultPath_), AnsiLines(MobLines(values)));
}
#endif

TEST_F(ContinueTest, AFinishedBatchRunsAgainOnlyOnAYes) {
    const QStringList mobiles = Mobiles(3);
    const QStringList values = mobiles + QStringList{mobiles[1]}; // its finished file has a copy
    const QString otherFile = folder_.filePath(QStringLiteral("另一个.txt"));
    const struct {
        const char* label;
        std::function<void()> change; // after the finished run
        QStringList values;           // of the next start
        bool answer;
        bool asked;
    } cases[] = {
        {"yes", [] {}, values, true, true},
        {"no", [] {}, values, false, true},
        {"a changed value", [] {}, mobiles + QStringList{mobiles[0]}, true, false},
        {"a line added to the file",
         [&] { WriteBytes(resultPath_, ReadBytes(resultPath_) + AnsiLines({"备注"})); }, values,
         true, false},
        {"a line edited",
         [&] {
             QByteArray bytes = ReadBytes(resultPath_);
             WriteBytes(resultPath_, bytes.replace(EncodeAnsi(mobiles[2]),
                                                   EncodeAnsi(QStringLiteral("13900001111"))));
         },
         values, true, false},
        {"another result file",
         [&] {
             QFile::copy(resultPath_, otherFile);
             resultPath_ = otherFile;
         },
         values, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        resultPath_ = folder_.filePath(QString::fromLatin1(c.label) + QStringLiteral(".txt"));
        QFile::remove(otherFile);
        ASSERT_EQ(Run(values, 100).end, RunEnd::Finished);
        c.change();
        const QByteArray before = ReadBytes(resultPath_);

        const RunOutcome again = Run(c.values, 100, c.answer);
        const QStringList asked = host_.questions.filter(QStringLiteral("是否重新查询"));
        EXPECT_EQ(asked, c.asked ? QStringList{RunAgainQuestion(4)} : QStringList{});
        if (c.answer) {
            EXPECT_EQ(again.end, RunEnd::Finished);
            EXPECT_EQ(LookupBodies(), Bodies(mobiles.mid(0, 3)));
            EXPECT_EQ(host_.questions.last(), EachOnceQuestion(1)); // and the run as ever
        } else {
            EXPECT_EQ(again.end, RunEnd::NotRunAgain);
            EXPECT_EQ(host_.calls,
                      (QStringList{"value 0", "value 1", "value 2", "value 3", "ask", "enable"}));
            EXPECT_TRUE(service_->Requests().empty());
            EXPECT_EQ(ReadBytes(resultPath_), before);
            // Not run, so it is still the finished batch.
            Run(values, 100, false);
            EXPECT_EQ(host_.questions, QStringList{RunAgainQuestion(4)});
        }
    }
}

} // namespace

namespace {

class RetryTest : public BatchRunTest {
protected:
    void SetUp() override {
        BatchRunTest::SetUp();
        host_.values = {QStringLiteral("8.8.8.8"), QStringLiteral("1.2.4.8"),
                        QStringLiteral("223.5.5.5")};
        // Nothing listens from the pause after the first value on.
        host_.duringPause = [](int pause) {
            if (pause == 1)
                service_->RefuseConnections();
        };
    }
    void TearDown() override { ASSERT_TRUE(service_->AcceptConnections()); }
    // The requests of the value that reached the service.
    std::size_t BodiesOf(const std::string& ip) const {
        const std::vector<std::string> bodies = LookupBodies();
        return static_cast<std::size_t>(std::count(bodies.begin(), bodies.end(), "ip=" + ip));
    }
};

TEST_F(RetryTest, ARequestThatCouldNotReachTheServiceIsSentAgainAfterTheWaits) {
    host_.duringRetryWait = [](int retry) {
        if (retry == 3)
            ASSERT_TRUE(service_->AcceptConnections());
    };
    const RunOutcome outcome = RunBatch(LookupKind::ip, host_);

    EXPECT_EQ(outcome.end, RunEnd::Finished);
    EXPECT_EQ(host_.retryWaits, (QList<int>{5, 15, 30}));
    const qsizetype second = host_.calls.indexOf(QStringLiteral("post 1.2.4.8"));
    ASSERT_GE(second, 0);
    EXPECT_EQ(host_.calls.mid(second, 10),
              (QStringList{"post 1.2.4.8", "retry wait 5 (1)", "retry over", "post 1.2.4.8",
                           "retry wait 15 (2)", "retry over", "post 1.2.4.8", "retry wait 30 (3)",
                           "retry over", "post 1.2.4.8"}));
    EXPECT_EQ(host_.calls.mid(second + 10, 3), (QStringList{"line", "pause 10", "progress 1"}));
    // Each value reached the service once and has its one line; only the end was said.
    EXPECT_EQ(LookupBodies(),
              (std::vector<std::string>{"ip=8.8.8.8", "ip=1.2.4.8", "ip=223.5.5.5"}));
    EXPECT_EQ(host_.lines.size(), 3);
    EXPECT_EQ(ReadBytes(host_.resultPath), AnsiLines(host_.lines));
    EXPECT_EQ(host_.messages, QStringList{QStringLiteral("本次批量查询结束")});
}

TEST_F(RetryTest, AfterTenMinutesOfWaitsTheRunStopsAsWithoutRetries) {
    const RunOutcome outcome = RunBatch(LookupKind::ip, host_);

    // 5 + 15 + 30 + 9 × 60 = 590 seconds; one more minute would pass ten.
    EXPECT_EQ(host_.retryWaits, (QList<int>{5, 15, 30, 60, 60, 60, 60, 60, 60, 60, 60, 60}));
    EXPECT_EQ(outcome.end, RunEnd::NoReply);
    EXPECT_EQ(outcome.position, 1);
    ASSERT_EQ(host_.messages.size(), 1);
    EXPECT_TRUE(host_.messages[0].startsWith(QStringLiteral("第 2 个数据“1.2.4.8”查询失败")));
    EXPECT_EQ(host_.lines.size(), 1);
    EXPECT_EQ(BodiesOf("1.2.4.8"), 0u);
}

// What may have reached the service may have been paid for: never sent twice.
TEST_F(RetryTest, AFailureAfterTheRequestMayHaveGoneOutStopsAtOnce) {
    transport_seam::Limits limits;
    limits.stalledSeconds = 1;
    transport_seam::SetLimits(limits);
    service_->SetSlowDelay(std::chrono::milliseconds(2500));
    const struct {
        const char* label;
        local::Fault fault; // from the second value on; None: nothing listens
        bool retries;
        std::size_t bodies; // of the second value at the service
    } cases[] = {
        {"cut off mid-reply", local::Fault::DropConnection, true, 1},
        {"no reply in time", local::Fault::Slow, true, 1},
        {"an empty reply", local::Fault::EmptyBody, true, 1},
        {"not reached, retries off (--no-retry)", local::Fault::None, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        host_ = RecordingHost{};
        host_.resultPath = folder_.filePath(QString::fromLatin1(c.label) + QStringLiteral(".txt"));
        host_.values = {QStringLiteral("8.8.8.8"), QStringLiteral("1.2.4.8"),
                        QStringLiteral("223.5.5.5")};
        host_.retries = c.retries;
        const local::Fault fault = c.fault;
        host_.duringPause = [fault](int pause) {
            if (pause != 1)
                return;
            if (fault == local::Fault::None)
                service_->RefuseConnections();
            else
                service_->SetFault(fault, "/pcbatch/query_");
        };
        service_->ClearRequests();

        const RunOutcome outcome = RunBatch(LookupKind::ip, host_);
        service_->ClearFault();
        ASSERT_TRUE(service_->AcceptConnections());
        EXPECT_EQ(outcome.end, RunEnd::NoReply);
        EXPECT_TRUE(host_.retryWaits.isEmpty());
        EXPECT_EQ(BodiesOf("1.2.4.8"), c.bodies);
        EXPECT_EQ(BodiesOf("223.5.5.5"), 0u);
        ASSERT_EQ(host_.messages.size(), 1);
        EXPECT_TRUE(host_.messages[0].startsWith(QStringLiteral("第 2 个数据“1.2.4.8”查询失败")));
    }
}

TEST_F(RetryTest, ClosedDuringARetryWaitEndsTheRunWithNothingMoreSent) {
    host_.duringRetryWait = [&](int) { host_.closed = true; };
    const RunOutcome outcome = RunBatch(LookupKind::ip, host_);

    EXPECT_EQ(outcome.end, RunEnd::StoppedByHost);
    EXPECT_EQ(outcome.position, 1);
    EXPECT_EQ(host_.calls.mid(host_.calls.size() - 3),
              (QStringList{"post 1.2.4.8", "retry wait 5 (1)", "retry over"}));
    EXPECT_TRUE(host_.messages.isEmpty());
    EXPECT_EQ(host_.lines.size(), 1);
}

// The wait a host gets unless it has its own: a second at a time, each a pause of the host's,
// the seconds left shown before each.
class CountdownHost : public BatchRunHost {
public:
    QList<int> shown;
    int pauses = 0;
    int closeAfter = -1; // pauses
    int ValueCount() override { return 0; }
    QString ValueAt(int) override { return {}; }
    QString ResultPath() override { return {}; }
    QString DelayText() override { return {}; }
    void ShowLine(const QString&) override {}
    void ShowMessage(const QString&) override {}
    Answer Ask(RunQuestion, const QString&) override { return Answer::No; }
    void ReportProgress(int) override {}
    void ShowRetryWait(int secondsLeft, int retry) override {
        EXPECT_EQ(retry, 2);
        shown << secondsLeft;
    }
    void Pause(Clock::time_point from, int milliseconds) override {
        ++pauses;
        EXPECT_EQ(milliseconds, 3);
        BatchRunHost::Pause(from, milliseconds);
    }
    bool StopRequested() override { return pauses == closeAfter; }
};

TEST(RetryWaitTest, CountsDownASecondAtATimeInPausesAndEndsWhenClosed) {
    test::CoreSeams seams;
    retry_seam::SetSecondMs(3);
    CountdownHost host;
    const Clock::time_point start = Clock::now();
    host.WaitToRetry(5, 2);
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(15));
    EXPECT_EQ(host.shown, (QList<int>{5, 4, 3, 2, 1}));

    CountdownHost closing;
    closing.closeAfter = 2;
    closing.WaitToRetry(15, 2);
    EXPECT_EQ(closing.shown, (QList<int>{15, 14}));
    EXPECT_EQ(RetryWaitText(14, 2), QStringLiteral("网络连接失败，14 秒后重试（第 2 次）"));
}

} // namespace
