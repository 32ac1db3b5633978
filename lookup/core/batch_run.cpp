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

// Shows the message of a run that ends early and enables the start button after it.
RunOutcome Stop(BatchRunHost& host, RunEnd end, int position, const QString& message) {
    EndRun(host, end);
    host.ShowMessage(message);
    host.RunEnding();
    return RunOutcome{end, position, message};
}
// A question closed without an answer starts nothing; the start button is given back.
RunOutcome NotAnswered(BatchRunHost& host, int position) {
    host.RunEnding();
    return RunOutcome{RunEnd::Unanswered, position, {}};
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
    firstPosition = std::max(firstPosition, 0);

    // As they stand at the start: what the record is of and what the repeats are counted in.
    QStringList values;
    values.reserve(count);
    for (int position = 0; position < count; ++position)
        values << host.ValueAt(position);
    // Each value looked up, or done before an interruption, with the line it got.
    QHash<QString, QString> lineOf;

    RunRecords* const records = host.Records();
    QString recordedPath;
    if (records) {
        recordedPath = host.ResultPath();
        // A start the caller chose is not questioned.
        const EarlierRun earlier =
            firstPosition > 0 ? EarlierRun{} : records->Earlier(recordedPath, kind, values);
        if (earlier.finished || earlier.mismatched) {
            // Paid for before, or perhaps (a file changed since): run again only on a yes, never
            // a silent start at the first value.
            const bool finished = earlier.finished;
            const BatchRunHost::Answer again =
                host.Ask(finished ? RunQuestion::RunAgain : RunQuestion::StartAgain,
                         finished ? RunAgainQuestion(count) : StartAgainQuestion(count));
            if (host.Closed())
                return RunOutcome{RunEnd::Closed, firstPosition, {}};
            if (again == BatchRunHost::Answer::Unanswered)
                return NotAnswered(host, firstPosition);
            if (again == BatchRunHost::Answer::No) {
                host.RunEnding();
                return RunOutcome{
                    finished ? RunEnd::NotRunAgain : RunEnd::NotStartedAgain, firstPosition, {}};
            }
        } else if (earlier.done > 0 && earlier.done < count) {
            const BatchRunHost::Answer answer =
                host.Ask(RunQuestion::Continue, ContinueQuestion(earlier.done));
            if (host.Closed())
                return RunOutcome{RunEnd::Closed, firstPosition, {}};
            if (answer == BatchRunHost::Answer::Unanswered)
                return NotAnswered(host, firstPosition);
            const bool fromDone = answer == BatchRunHost::Answer::Yes;
            firstPosition = fromDone ? earlier.done : 0;
            if (fromDone) {
                for (qsizetype i = 0; i < earlier.lines.size(); ++i) {
                    const QString& value = values.at(earlier.linesFrom + static_cast<int>(i));
                    if (!lineOf.contains(value))
                        lineOf.insert(value, DecodeAnsi(earlier.lines.at(i)));
                }
            }
        }
    }

    bool once = false;
    if (const int repeats = CountRepeats(values, firstPosition, lineOf); repeats > 0) {
        const BatchRunHost::Answer answer =
            host.Ask(RunQuestion::EachOnce, EachOnceQuestion(repeats));
        if (host.Closed())
            return RunOutcome{RunEnd::Closed, firstPosition, {}};
        if (answer == BatchRunHost::Answer::Unanswered)
            return NotAnswered(host, firstPosition);
        once = answer == BatchRunHost::Answer::Yes;
    }
    if (!once)
        lineOf.clear();

    // Every lookup costs a point: none is paid for before its line is known to have a place.
    // A start refused here leaves the results of the run before as they were.
    if (count > 0) {
        const QString resultPath = host.ResultPath();
        QString fileError;
        if (!CanAppendTo(resultPath, &fileError)) {
            return Stop(host, RunEnd::ResultFileFailed, firstPosition,
                        ResultFileBeforeStartMessage(resultPath, fileError));
        }
    }
    host.RunStarting();
    if (valueCount > kMaxBatchValues) {
        host.ShowMessage(TooManyValuesMessage());
        if (host.Closed())
            return RunOutcome{RunEnd::Closed, firstPosition, {}};
    }
    const int lastPosition = count - 1;
    int delayMs = kDefaultDelayMs;
    int reused = 0;
    bool complete = false; // every value has its line in the file
    const QString recordId =
        records ? records->Begin(recordedPath, kind, values, firstPosition) : QString();

    const auto counted = [&](RunOutcome outcome) {
        outcome.reused = reused;
        outcome.complete = complete;
        return outcome;
    };
    // Writes the value's line to the result file and shows it; an outcome when the run ends.
    // `done`: the line makes its value done (not a line that stops the run).
    const auto keepLine = [&](int position, const QString& value, const QString& line,
                              bool done) -> std::optional<RunOutcome> {
        const QString resultPath = host.ResultPath();
        QString fileError;
        const bool written = AppendAnsiLine(resultPath, line, &fileError);
        // The batch is finished once its last line is in, whatever ends the run after it (a
        // close, Ctrl-C or a kill in the last pause).
        if (written && done && position == lastPosition) {
            complete = true;
            if (records)
                records->Finish(recordId);
        }
        host.ShowLine(line); // also when the file failed: the lookup is paid for
        // A close asked for during the request takes effect now that the line is kept.
        if (host.Closed())
            return RunOutcome{RunEnd::Closed, position, {}};
        if (!written) {
            return Stop(
                host, RunEnd::ResultFileFailed, position,
                ResultFileMessage(resultPath, fileError, position, value, host.LinesShownIn()));
        }
        return std::nullopt;
    };

    RunRequests requests(host);
    // When the host last had its events handled: a long run of repeats must not freeze it.
    Clock::time_point lastWait = Clock::now();
    for (int position = firstPosition; position <= lastPosition; ++position) {
        host.ValueStarting(position);
        const QString value = host.ValueAt(position);
        if (once) {
            // A repeat costs neither a request nor a pause.
            if (const auto known = lineOf.constFind(value); known != lineOf.cend()) {
                if (std::optional<RunOutcome> ended = keepLine(position, value, *known, true))
                    return counted(*ended);
                ++reused;
                host.ReportProgress(position);
                if (Clock::now() - lastWait >= kLongestWithoutEvents) {
                    host.KeepAlive();
                    lastWait = Clock::now();
                    if (host.Closed())
                        return counted(RunOutcome{RunEnd::Closed, position, {}});
                }
                continue;
            }
        }
        const Clock::time_point sent = Clock::now();
        const QString reply = requests.Post(kind, value);
        // The pause is counted from the moment the reply came in, so noticing it, writing the
        // line and painting happen inside the pause instead of before it.
        const Clock::time_point replied = ReplyArrival(sent);

        const std::optional<QJsonObject> object = ReadLookupObject(reply);
        if (!object) {
            if (host.Closed())
                return counted(RunOutcome{RunEnd::Closed, position, {}});
            return counted(Stop(host, RunEnd::NoReply, position, NoReplyMessage(position, value)));
        }
        const ResultLine line = BuildResultLine(kind, value, *object);
        const bool stops = !line.success && StopsRun(kind, line.message);
        if (std::optional<RunOutcome> ended = keepLine(position, value, line.text, !stops))
            return counted(*ended);
        if (stops)
            return counted(Stop(host, RunEnd::StoppedByService, position, line.message));
        if (once)
            lineOf.insert(value, line.text);

        // An unreadable delay (mid-edit, say) keeps the last one that was readable.
        if (const std::optional<std::int16_t> typed = ReadDelayValue(host.DelayText()))
            delayMs = std::max<int>(*typed, kShortestDelayMs);
        try {
            host.Pause(replied, delayMs);
        } catch (const VarnelError& error) {
            if (host.Closed())
                return counted(RunOutcome{RunEnd::Closed, position, {}});
            return counted(
                Stop(host, RunEnd::PauseFailed, position, PauseErrorMessage(error, position)));
        }
        lastWait = Clock::now();
        if (host.Closed())
            return counted(RunOutcome{RunEnd::Closed, position, {}});
        host.ReportProgress(position);
    }
    if (records && !complete)
        records->Finish(recordId); // a run with nothing left to do from its first position
    EndRun(host, RunEnd::Finished);
    host.RunEnding();
    const QString end = EndMessage(reused);
    host.ShowMessage(end);
    return RunOutcome{RunEnd::Finished, lastPosition, end, reused, true};
}

} // namespace varnel
