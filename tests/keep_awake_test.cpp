// The machine kept awake through logind, against a stand-in on the test's own session bus (the
// test program runs under dbus-run-session; never the system bus).
#include "batch_run.h"
#include "keep_awake.h"
#include "test_support_core.h"

#include <QCoreApplication>
#include <QProcess>

#include <gtest/gtest.h>

using namespace varnel;
using namespace varnel::test;

namespace {

// The stand-in's lines as they come.
class StandIn {
public:
    StandIn() {
        process_.setProgram(QStringLiteral(VARNEL_LOGIND_STANDIN));
        process_.start();
        EXPECT_TRUE(process_.waitForStarted(10000));
        EXPECT_TRUE(Expect(QStringLiteral("ready")));
    }
    ~StandIn() { Stop(); }
    // Does nothing when the process has already ended, so the destructor may follow an explicit
    // call. Waiting after the kill keeps the QProcess from being destroyed while its child still
    // runs.
    void Stop() {
        if (process_.state() == QProcess::NotRunning)
            return;
        process_.kill();
        process_.waitForFinished(10000);
    }
    // The next line, within a few seconds; empty when none came.
    QString Next() {
        // Output may arrive in pieces, so one read is not taken for one line. The 5 seconds start
        // again with each piece.
        while (!process_.canReadLine()) {
            if (!process_.waitForReadyRead(5000))
                return QString();
        }
        return QString::fromUtf8(process_.readLine()).trimmed();
    }
    // Takes the line even when it differs, so after a mismatch the next call compares the line
    // that follows.
    bool Expect(const QString& line) {
        const QString next = Next();
        EXPECT_EQ(next, line);
        return next == line;
    }
    // Nothing more has come for a moment.
    bool Quiet() {
        // The wait's result is ignored because a line may already be buffered; canReadLine
        // decides, and the line stays there for Next.
        process_.waitForReadyRead(200);
        return !process_.canReadLine();
    }

private:
    QProcess process_;
};

QString InhibitLine() {
    return QStringLiteral("inhibit sleep:idle|") + QCoreApplication::applicationName() +
           QStringLiteral("|批量查询进行中|block");
}

TEST(KeepAwakeOnLogindTest, TakesSleepIdleInBlockModeWithTheProgramsNameUntilItGoes) {
    ASSERT_FALSE(qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        << "run under dbus-run-session";
    StandIn logind;
    {
        // The inner scope ends the lock: the destructor runs at its brace, and only then may
        // "released" come.
        KeepAwake awake;
        EXPECT_TRUE(awake.Held());
        EXPECT_TRUE(logind.Expect(InhibitLine()));
        EXPECT_TRUE(logind.Quiet()) << "released while held";
    }
    EXPECT_TRUE(logind.Expect(QStringLiteral("released")));
}

TEST(KeepAwakeOnLogindTest, WithoutLogindNothingIsHeldAndNothingSaid) {
    KeepAwake awake;
    EXPECT_FALSE(awake.Held());
}

// What logind sees of whole runs: the lock from the first request, released before the last
// message, or when the run ends as the host closes.
class RunOnLogindTest : public LocalServiceSuite {};

class WatchedHost : public BatchRunHost {
public:
    WatchedHost(QStringList values, QString resultPath)
        : values_(std::move(values)), resultPath_(std::move(resultPath)) {}
    // Not owned, and must be set before the run, since PostValue and ShowMessage read through it
    // unchecked.
    StandIn* logind = nullptr;
    QStringList seen;
    bool closeAtPause = false;
    bool closed = false;
    int ValueCount() override { return static_cast<int>(values_.size()); }
    QString ValueAt(int position) override { return values_.value(position); }
    QString ResultPath() override { return resultPath_; }
    QString DelayText() override { return QStringLiteral("10"); }
    void ShowLine(const QString&) override {}
    Answer Ask(RunQuestion, const QString&) override { return Answer::No; }
    void ReportProgress(int) override {}
    QString PostValue(LookupKind kind, const QString& value) override {
        // Only the first request reads a line; a later one would wait out the 5 seconds and add an
        // empty entry.
        if (seen.isEmpty())
            seen << logind->Next(); // taken before the first request goes
        return BatchRunHost::PostValue(kind, value);
    }
    // Each message takes one line, so a lock still held at that moment shows as an empty entry
    // instead of "released".
    void ShowMessage(const QString&) override { seen << logind->Next(); }
    void Pause(std::chrono::steady_clock::time_point from, int milliseconds) override {
        // Set before the base class pauses, so StopRequested already answers true during the
        // pause.
        closed = closeAtPause;
        BatchRunHost::Pause(from, milliseconds);
    }
    bool StopRequested() override { return closed; }

private:
    QStringList values_;
    QString resultPath_;
};

TEST_F(RunOnLogindTest, ARunHoldsTheLockFromItsFirstRequestToEachWayOfEnding) {
    LogIn();
    QTemporaryDir folder;
    const struct {
        const char* label;
        long points;
        bool closeAtPause;
        RunEnd end;
    } cases[] = {
        {"finished", 100, false, RunEnd::Finished},
        {"stopped by the service", 0, false, RunEnd::StoppedByService},
        {"closed in a pause", 100, true, RunEnd::StoppedByHost},
    };
    StandIn logind;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ResetService(c.points);
        WatchedHost host({QStringLiteral("8.8.8.8"), QStringLiteral("1.2.4.8")},
                         folder.filePath(QString::fromLatin1(c.label)));
        host.logind = &logind;
        host.closeAtPause = c.closeAtPause;
        EXPECT_EQ(RunBatch(LookupKind::ip, host).end, c.end);
        // A run the host stops shows no message, so "released" is still unread and is taken here.
        if (c.end == RunEnd::StoppedByHost)
            host.seen << logind.Next();
        EXPECT_EQ(host.seen, (QStringList{InhibitLine(), QStringLiteral("released")}));
    }
}

} // namespace
