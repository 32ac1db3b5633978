#include "batch_run.h"

#include "ansi_codepage.h"
#include "delay_value.h"
#include "import.h"
#include "long_run.h"
#include "module1.h"
#include "protocol.h"
#include "result_line.h"
#include "run_record.h"
#include "text_files.h"
#include "transport.h"
#include "varnel_error.h"

#include <QSet>

#include <algorithm>
#include <optional>
#include <utility>

namespace varnel {

namespace {
using Clock = std::chrono::steady_clock;
// The longest a run goes without letting its host handle events (a frame or two).
constexpr auto kLongestWithoutEvents = std::chrono::milliseconds(30);

QString Position(int position) {
    return QString::number(position + 1);
}

QString TooManyValuesMessage() {
    return QStringLiteral("待查询数据超过 ") + QString::number(kMaxBatchValues) +
           QStringLiteral(" 个，本次只查询前 ") + QString::number(kMaxBatchValues) +
           QStringLiteral(" 个");
}

QString NoReplyMessage(int position, const QString& value) {
    return QStringLiteral("第 ") + Position(position) + QStringLiteral(" 个数据“") + value +
           QStringLiteral("”查询失败：无法连接查询服务器，或服务器没有返回有效的查询结果。"
                          "查询已停止，该数据没有写入结果，可从它重新开始查询。");
}

QString ResultFileWhich(const QString& path, const QString& reason) {
    return path.isEmpty() ? QStringLiteral("没有指定保存查询结果的文件")
                          : QStringLiteral("无法写入查询结果文件“") + path + QStringLiteral("”（") +
                                reason + QStringLiteral("）");
}

QString ResultFileMessage(const QString& path, const QString& reason, int position,
                          const QString& value, const QString& shownIn) {
    return ResultFileWhich(path, reason) + QStringLiteral("，查询已停止。第 ") +
           Position(position) + QStringLiteral(" 个数据“") + value + QStringLiteral("”的结果只在") +
           shownIn + QStringLiteral("中，请检查保存的文件后从下一个数据重新查询。");
}

QString ResultFileBeforeStartMessage(const QString& path, const QString& reason) {
    return ResultFileWhich(path, reason) +
           QStringLiteral("，查询已停止，没有查询任何数据。请检查保存的文件后重新查询。");
}

QString PauseErrorMessage(const VarnelError& error, int position) {
    return QStringLiteral("查询间隔等待出错（错误 ") + QString::number(error.number) +
           QStringLiteral("，") + error.source + QStringLiteral("：") + error.description +
           QStringLiteral("），查询已在第 ") + Position(position) +
           QStringLiteral(" 个数据后停止。");
}

// When the reply to a request sent at `sent` came in: the transport's own time when that
// request went through it, else now.
Clock::time_point ReplyArrival(Clock::time_point sent) {
    const Clock::time_point now = Clock::now();
    const Clock::time_point arrival = LastReplyArrival();
    return arrival >= sent && arrival <= now ? arrival : now;
}

QString ContinueQuestion(int done) {
    return QStringLiteral("结果文件中已有本批前 ") + QString::number(done) +
           QStringLiteral(" 个数据的查询结果。是否从第 ") + QString::number(done + 1) +
           QStringLiteral(" 个数据继续查询？选“否”则从第 1 个数据重新查询。");
}

QString RunAgainQuestion(int count) {
    return QStringLiteral("结果文件中已有本批全部 ") + QString::number(count) +
           QStringLiteral(" 个数据的查询结果。是否重新查询？重新查询会再次使用查询点数。");
}

QString StartAgainQuestion(int count) {
    return QStringLiteral("结果文件与本批上次查询时写入的结果不符（可能已被修改），"
                          "无法确定哪些数据已经查询过。是否从第 1 个数据开始查询全部 ") +
           QString::number(count) + QStringLiteral(" 个数据？这会再次使用查询点数。");
}

QString EachOnceQuestion(int repeats) {
    return QStringLiteral("本批数据中有 ") + QString::number(repeats) +
           QStringLiteral(" 个数据与前面的数据重复。是否每个数据只查询一次？"
                          "选“是”则重复的数据直接使用前面同一数据的查询结果，不再查询；"
                          "选“否”则每个数据都查询。");
}

QString EndMessage(int reused) {
    const QString end = QStringLiteral("本次批量查询结束");
    if (reused == 0)
        return end;
    return end + QStringLiteral("。") + QString::number(reused) +
           QStringLiteral(" 个重复的数据使用了前面的查询结果，没有再次查询。");
}

// --- Plan: where the run starts and which lines it can reuse ------------------------------

struct RunPlan {
    int first = 0;     // the first position the run works on
    bool once = false; // each value looked up once: a repeat gets the line its value got before
    // With `once`: the lines an interrupted run gave the values it did, read back from the
    // result file (the run continues after them), by value.
    QHash<QString, QString> readBack;
    QString recordedPath; // the result path as the run is recorded under (with records)
};

// A question before the run: yes or no, or the outcome of a run that ends with nothing sent
// (the host stopped while the question was open, or the question went unanswered).
struct Reply {
    bool yes = false;
    std::optional<RunOutcome> ended;
};

Reply AskBeforeRun(BatchRunHost& host, RunQuestion which, const QString& question, int position) {
    const BatchRunHost::Answer answer = host.Ask(which, question);
    if (host.StopRequested())
        return {false, RunOutcome{RunEnd::StoppedByHost, position, {}}};
    if (answer == BatchRunHost::Answer::Unanswered) {
        host.RunEnding(); // nothing started; the start button is given back
        return {false, RunOutcome{RunEnd::Unanswered, position, {}}};
    }
    return {answer == BatchRunHost::Answer::Yes, std::nullopt};
}

// What the records say of an earlier run over this list: a finished batch or a changed file is
// run only on a yes, an interrupted one is continued on a yes. An outcome when the run ends here.
std::optional<RunOutcome> PlanFromRecords(LookupKind kind, BatchRunHost& host,
                                          const QStringList& values, RunPlan& plan) {
    RunRecords* const records = host.Records();
    if (!records)
        return std::nullopt;
    plan.recordedPath = host.ResultPath();
    if (plan.first > 0)
        return std::nullopt; // a start the caller chose is not questioned
    const EarlierRun earlier = records->Earlier(plan.recordedPath, kind, values);
    const int count = static_cast<int>(values.size());
    if (earlier.finished || earlier.mismatched) {
        // Paid for before, or perhaps (a file changed since): never a silent start at the first.
        const bool finished = earlier.finished;
        const Reply again = AskBeforeRun(
            host, finished ? RunQuestion::RunAgain : RunQuestion::StartAgain,
            finished ? RunAgainQuestion(count) : StartAgainQuestion(count), plan.first);
        if (again.ended)
            return again.ended;
        if (!again.yes) {
            host.RunEnding();
            return RunOutcome{
                finished ? RunEnd::NotRunAgain : RunEnd::NotStartedAgain, plan.first, {}};
        }
    } else if (earlier.done > 0 && earlier.done < count) {
        const Reply fromDone =
            AskBeforeRun(host, RunQuestion::Continue, ContinueQuestion(earlier.done), plan.first);
        if (fromDone.ended)
            return fromDone.ended;
        if (fromDone.yes) {
            plan.first = earlier.done;
            // The lines start at the first value of the oldest run they could be read back to,
            // which need not be the list's first.
            for (qsizetype i = 0; i < earlier.lines.size(); ++i) {
                const QString& value = values.at(earlier.linesFrom + static_cast<int>(i));
                if (!plan.readBack.contains(value))
                    plan.readBack.insert(value, DecodeAnsi(earlier.lines.at(i)));
            }
        }
    }
    return std::nullopt;
}

// Where the run starts, and whether its repeats are looked up once (asked when there are any);
// an outcome when a question ends the run before it starts.
std::optional<RunOutcome> PlanRun(LookupKind kind, BatchRunHost& host, const QStringList& values,
                                  RunPlan& plan) {
    if (std::optional<RunOutcome> ended = PlanFromRecords(kind, host, values, plan))
        return ended;
    if (const int repeats = CountRepeats(values, plan.first, plan.readBack); repeats > 0) {
        const Reply once =
            AskBeforeRun(host, RunQuestion::EachOnce, EachOnceQuestion(repeats), plan.first);
        if (once.ended)
            return once.ended;
        plan.once = once.yes;
    }
    if (!plan.once)
        plan.readBack.clear(); // every value is looked up
    return std::nullopt;
}

// --- Run: the values from the plan's first position on ------------------------------------

class Run {
public:
    Run(LookupKind kind, BatchRunHost& host, const QStringList& values, RunPlan plan)
        : kind_(kind), host_(host), records_(host.Records()), values_(values),
          plan_(std::move(plan)), last_(static_cast<int>(values.size()) - 1) {}

    RunOutcome Go(int valueCount);

private:
    // The line this value got before (read back, or earlier in this run), when looked up once.
    std::optional<QString> KnownLine(const QString& value) const;
    // A repeat: its earlier line, with neither a request nor a pause.
    std::optional<RunOutcome> Reuse(int position, const QString& value, const QString& line);
    std::optional<RunOutcome> LookUp(int position, const QString& value);
    // Writes the value's line to the result file and shows it. `done`: the line makes its value
    // done (not a line that stops the run).
    std::optional<RunOutcome> Keep(int position, const QString& value, const QString& line,
                                   bool done);
    // Every way the run ends once it has started, so each outcome carries `reused` and
    // `complete`. A stop the host asked for shows nothing; every other end its message.
    RunOutcome End(RunEnd end, int position, const QString& message = {});

    const LookupKind kind_;
    BatchRunHost& host_;
    RunRecords* const records_;
    const QStringList& values_; // as they stood at the start
    const RunPlan plan_;
    const int last_;
    std::optional<RunRequests> requests_; // from the first position on
    QHash<QString, QString> lookedUp_;    // this run's lines, by value, when looked up once
    QString recordId_;
    int delayMs_ = kFirstDelayMs;
    int reused_ = 0;
    bool complete_ = false; // every value has its line in the file
    // When the host last had its events handled: a long stretch of repeats must not freeze it.
    Clock::time_point lastWait_;
};

RunOutcome Run::Go(int valueCount) {
    // Every lookup costs a point: none is paid for before its line is known to have a place.
    // A start refused here leaves the results of the run before as they were.
    if (!values_.isEmpty()) {
        const QString resultPath = host_.ResultPath();
        QString fileError;
        if (!CanAppendTo(resultPath, &fileError)) {
            return End(RunEnd::ResultFileFailed, plan_.first,
                       ResultFileBeforeStartMessage(resultPath, fileError));
        }
    }
    host_.RunStarting();
    if (valueCount > kMaxBatchValues) {
        host_.ShowMessage(TooManyValuesMessage());
        if (host_.StopRequested())
            return End(RunEnd::StoppedByHost, plan_.first);
    }
    if (records_)
        recordId_ = records_->Begin(plan_.recordedPath, kind_, values_, plan_.first);

    requests_.emplace(host_);
    lastWait_ = Clock::now();
    for (int position = plan_.first; position <= last_; ++position) {
        host_.ValueStarting(position);
        const QString value = host_.ValueAt(position);
        const std::optional<QString> known = KnownLine(value);
        if (std::optional<RunOutcome> ended =
                known ? Reuse(position, value, *known) : LookUp(position, value))
            return *ended;
    }
    if (records_ && !complete_)
        records_->Finish(recordId_); // a run with nothing left to do from its first position
    complete_ = true;
    return End(RunEnd::Finished, last_, EndMessage(reused_));
}

std::optional<QString> Run::KnownLine(const QString& value) const {
    if (!plan_.once)
        return std::nullopt;
    if (const auto read = plan_.readBack.constFind(value); read != plan_.readBack.cend())
        return *read;
    if (const auto line = lookedUp_.constFind(value); line != lookedUp_.cend())
        return *line;
    return std::nullopt;
}

std::optional<RunOutcome> Run::Reuse(int position, const QString& value, const QString& line) {
    if (std::optional<RunOutcome> ended = Keep(position, value, line, true))
        return ended;
    ++reused_;
    host_.ReportProgress(position);
    if (Clock::now() - lastWait_ >= kLongestWithoutEvents) {
        host_.KeepAlive();
        lastWait_ = Clock::now();
        if (host_.StopRequested())
            return End(RunEnd::StoppedByHost, position);
    }
    return std::nullopt;
}

std::optional<RunOutcome> Run::LookUp(int position, const QString& value) {
    const Clock::time_point sent = Clock::now();
    const QString reply = requests_->Post(kind_, value);
    // The pause is counted from the moment the reply came in, so noticing it, writing the line
    // and painting happen inside the pause instead of before it.
    const Clock::time_point replied = ReplyArrival(sent);

    const std::optional<QJsonObject> object = ReadLookupObject(reply);
    if (!object) {
        if (host_.StopRequested())
            return End(RunEnd::StoppedByHost, position);
        return End(RunEnd::NoReply, position, NoReplyMessage(position, value));
    }
    const ResultLine line = BuildResultLine(kind_, value, *object);
    const bool stops = !line.success && StopsRun(kind_, line.message);
    if (std::optional<RunOutcome> ended = Keep(position, value, line.text, !stops))
        return ended;
    if (stops)
        return End(RunEnd::StoppedByService, position, line.message);
    if (plan_.once)
        lookedUp_.insert(value, line.text);

    // An unreadable delay (mid-edit, say) keeps the last one that was readable.
    if (const std::optional<std::int16_t> typed = ReadDelayValue(host_.DelayText()))
        delayMs_ = std::max<int>(*typed, kShortestDelayMs);
    try {
        host_.Pause(replied, delayMs_);
    } catch (const VarnelError& error) {
        if (host_.StopRequested())
            return End(RunEnd::StoppedByHost, position);
        return End(RunEnd::PauseFailed, position, PauseErrorMessage(error, position));
    }
    lastWait_ = Clock::now();
    if (host_.StopRequested())
        return End(RunEnd::StoppedByHost, position);
    host_.ReportProgress(position);
    return std::nullopt;
}

std::optional<RunOutcome> Run::Keep(int position, const QString& value, const QString& line,
                                    bool done) {
    const QString resultPath = host_.ResultPath();
    QString fileError;
    const bool written = AppendAnsiLine(resultPath, line, &fileError);
    // The batch is finished once its last line is in, whatever ends the run after it (a stop,
    // Ctrl-C or a kill in the last pause).
    if (written && done && position == last_) {
        complete_ = true;
        if (records_)
            records_->Finish(recordId_);
    }
    host_.ShowLine(line); // also when the file failed: the lookup is paid for
    // A stop asked for during the request takes effect now that the line is kept.
    if (host_.StopRequested())
        return End(RunEnd::StoppedByHost, position);
    if (!written) {
        return End(RunEnd::ResultFileFailed, position,
                   ResultFileMessage(resultPath, fileError, position, value, host_.LinesShownIn()));
    }
    return std::nullopt;
}

RunOutcome Run::End(RunEnd end, int position, const QString& message) {
    const RunOutcome outcome{end, position, message, reused_, complete_};
    if (end == RunEnd::StoppedByHost)
        return outcome; // the host is going away: nothing more is shown
    EndRun(host_, end);
    if (end == RunEnd::Finished) {
        host_.RunEnding();
        host_.ShowMessage(message);
    } else {
        // A stop's message comes before the start button is given back.
        host_.ShowMessage(message);
        host_.RunEnding();
    }
    return outcome;
}
} // namespace

QString BatchRunHost::PostValue(LookupKind kind, const QString& value) {
    return PostLookup(kind, value);
}

void BatchRunHost::Pause(Clock::time_point from, int milliseconds) {
    DelayMsFrom(from, milliseconds);
}

int CountRepeats(const QStringList& values, int first, const QHash<QString, QString>& known) {
    first = std::max(first, 0);
    QSet<QString> seen;
    seen.reserve(std::max<qsizetype>(values.size() - first, 0));
    int repeats = 0;
    for (qsizetype position = first; position < values.size(); ++position) {
        const QString& value = values.at(position);
        if (known.contains(value) || seen.contains(value))
            ++repeats;
        else
            seen.insert(value);
    }
    return repeats;
}

RunOutcome RunBatch(LookupKind kind, BatchRunHost& host, int firstPosition) {
    const int valueCount = host.ValueCount();
    const int count = std::min(valueCount, kMaxBatchValues);
    // As they stand at the start: what the record is of and what the repeats are counted in.
    QStringList values;
    values.reserve(count);
    for (int position = 0; position < count; ++position)
        values << host.ValueAt(position);

    RunPlan plan;
    plan.first = std::max(firstPosition, 0);
    if (std::optional<RunOutcome> ended = PlanRun(kind, host, values, plan))
        return *ended;
    return Run(kind, host, values, std::move(plan)).Go(valueCount);
}

} // namespace varnel
