// The batch run on its own: a small host that records what the run does, against the local
// query service on loopback.
#include "batch_run.h"
#include "test_support_core.h"
#include "varnel_error.h"

#include <QFileInfo>
#include <QStringList>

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
    QList<int> pauses;
    Clock::time_point postStarted;
    Clock::time_point lastReply;
    Clock::time_point pauseFrom;
    Clock::duration pauseCountedFrom{}; // how long before the Pause call its start lay
    bool closed = false;
    bool answer = true;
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
    void ClearResults() override { calls << QStringLiteral("clear"); }
    void SetStartEnabled(bool enabled) override {
        calls << (enabled ? QStringLiteral("enable") : QStringLiteral("disable"));
    }
    void ShowLine(const QString& line) override {
        calls << QStringLiteral("line");
        lines << line;
    }
    void ShowMessage(const QString& text) override {
        calls << QStringLiteral("message");
        messages << text;
    }
    bool Ask(const QString& question) override {
        calls << QStringLiteral("ask");
        messages << question;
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
    void ReportProgress(int position) override { calls << QStringLiteral("progress %1").arg(position); }
    bool Closed() override { return closed; }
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
        for (const auto& request : service_->Requests())
            if (request.path.rfind("/pcbatch/query_", 0) == 0)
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
    EXPECT_EQ(host_.calls, (QStringList{"clear", "disable", "value 0", "post 110101", "line",
                                        "pause 10", "progress 0", "disable", "value 1",
                                        "post 440305", "line", "pause 10", "progress 1", "enable",
                                        "message"}));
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
        int lines;         // lines shown, of the two values
        QString message;   // the message, or its start
    } cases[] = {
        {"account message",
         [&] { service_->EnqueueReply(ipPath, R"({"RESULT":"0","MESSAGE":"错误的用户"})"); },
         RunEnd::StoppedByService, 1, QStringLiteral("错误的用户")},
        {"no JSON object",
         [&] { service_->EnqueueReply(ipPath, "<html>busy</html>", 500); },
         RunEnd::NoReply, 0, QStringLiteral("第 1 个数据“8.8.8.8”查询失败")},
        {"unwritable result file", [&] { host_.resultPath = folder_.path(); },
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

// Without the converter a line would go out as a bare line end and count as written.
TEST_F(BatchRunTest, WithoutCodePage936NoLineCountsAsWritten) {
    CoreSeams seams;
    seams.ServiceAt(Utf8(service_->BaseUrl())).WithoutAnsiCodePage();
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

        EXPECT_EQ(RunBatch(LookupKind::ip, host_).end, RunEnd::Closed);
        EXPECT_EQ(host_.calls.mid(host_.calls.size() - c.tail.size()), c.tail);
        EXPECT_TRUE(host_.messages.isEmpty());
        EXPECT_EQ(LookupBodies().size(), 1u);
        EXPECT_EQ(ReadBytes(host_.resultPath), AnsiLines(host_.lines));
    }
}

TEST_F(BatchRunTest, DelayIsReadAtEveryPauseAndNeverUnderTen) {
    host_.values = QStringList(6, QStringLiteral("8.8.8.8"));
    // 5 is raised to the least pause; unreadable text keeps the last readable delay.
    host_.delays = {QStringLiteral("20"), QStringLiteral("5"), QStringLiteral("abc"),
                    QStringLiteral(" 12.5 "), QStringLiteral(""), QStringLiteral("99999")};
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
    host_.values = {QStringLiteral("8.8.8.8"), QStringLiteral("1.2.4.8"), QStringLiteral("9.9.9.9")};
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

} // namespace
