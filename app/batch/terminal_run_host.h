#pragma once

#include "batch_run.h"
#include "long_run.h"
#include "options.h"
#include "progress.h"
#include "run_record.h"

#include <QCoreApplication>
#include <QStringList>

namespace varnel::batch {

// The batch-run unit in a terminal: the values of the import file, lines to standard output,
// messages and progress to standard error, questions answered by the options or on the
// terminal. A stop is asked for once an interrupt came: from then on nothing more goes to the
// service.
class TerminalRunHost final : public BatchRunHost {
public:
    TerminalRunHost(const QStringList& values, const QString& resultPath, int delayMs,
                    Resume resume, Repeats repeats, bool retry, Progress& progress)
        : values_(values), resultPath_(resultPath), delayText_(QString::number(delayMs)),
          resume_(resume), repeats_(repeats), retry_(retry), progress_(progress) {}

    int ValueCount() override { return static_cast<int>(values_.size()); }
    QString ValueAt(int position) override {
        current_ = position;
        return values_.value(position);
    }
    QString ResultPath() override { return resultPath_; }
    QString DelayText() override { return delayText_; }
    QString PostValue(LookupKind kind, const QString& value) override {
        // An interrupt that came after the run's last look sends nothing more.
        if (StopRequested())
            return QString();
        progress_.Begin(current_);
        return BatchRunHost::PostValue(kind, value);
    }
    bool RetriesUnreached() override { return retry_; }
    void ShowRetryWait(int secondsLeft, int retry) override {
        progress_.RetryWait(RetryWaitText(secondsLeft, retry), retry != shownRetry_);
        shownRetry_ = retry;
    }
    void RetryWaitOver() override { progress_.RetryWaitOver(); }
    void ShowLine(const QString& line) override {
        progress_.Begin(current_); // a repeat's line may come before any request
        ++linesShown_;
        lastShown_ = current_;
        progress_.Line(current_, line);
    }
    QString LinesShownIn() override { return QStringLiteral("标准输出"); }
    void ShowMessage(const QString& text) override { progress_.Message(text); }
    Answer Ask(RunQuestion which, const QString& question) override;
    void Pause(std::chrono::steady_clock::time_point from, int milliseconds) override {
        struct Pausing {
            bool& flag;
            explicit Pausing(bool& f) : flag(f) { flag = true; }
            ~Pausing() { flag = false; }
        } pausing(pausing_);
        // Stopping already: the run stops right after the pause, so none is taken.
        if (!StopRequested())
            BatchRunHost::Pause(from, milliseconds);
    }
    void ReportProgress(int position) override { progress_.Done(position); }
    // The window program's records: a batch stopped in either continues in either.
    RunRecords* Records() override { return &records_; }
    bool StopRequested() override {
        return terminal::ReceivedInterrupt() != terminal::Interrupt::None;
    }

    // From the event loop, after the first interrupt.
    void OnInterrupt() {
        if (pausing_) {
            // Ends every event loop running, the pause's too, and later ones return at once;
            // the run sees StopRequested() next and needs no event loop after its stop.
            QCoreApplication::exit(0);
            return;
        }
        progress_.Message(QStringLiteral(
            "正在停止：当前数据的结果写入后退出（再中断一次则立即退出，不等待查询结果）。"));
    }

    int LinesShown() const { return linesShown_; }
    int LastShown() const { return lastShown_; }
    // The question that went unanswered, when the run ended as RunEnd::Unanswered.
    RunQuestion Unanswered() const { return unanswered_; }

private:
    const QStringList& values_;
    const QString resultPath_;
    const QString delayText_;
    const Resume resume_;
    const Repeats repeats_;
    const bool retry_;
    Progress& progress_;
    int shownRetry_ = 0;
    RunRecords records_;
    int current_ = 0;
    int linesShown_ = 0;
    int lastShown_ = -1;
    bool pausing_ = false;
    RunQuestion unanswered_ = RunQuestion::Continue;
};

} // namespace varnel::batch
