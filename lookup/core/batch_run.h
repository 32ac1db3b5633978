#pragma once

#include "lookup_kind.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>

namespace varnel {

class KeepAwake;
class RunRecords;
enum class RunEnd;

// The questions RunBatch asks, for a host that answers them from its options.
enum class RunQuestion {
    Continue, // go on after the values an interrupted run did
    RunAgain, // run a batch again that finished into the result file
    EachOnce, // look each repeated value up once
    // start at the first value a batch whose result file no longer holds what its last run
    // wrote there
    StartAgain,
};

// What a batch run needs of the place it runs in: the main window, or the command line. Values,
// the result path and the delay are asked for afresh at the step that uses them, since the user
// may change them during a pause.
class BatchRunHost {
public:
    virtual ~BatchRunHost() = default;

    // The number of values, taken once when the run starts.
    virtual int ValueCount() = 0;
    // The value at a position as the list stands now; the empty text past its end.
    virtual QString ValueAt(int position) = 0;
    virtual QString ResultPath() = 0;
    // The delay as typed (read with ReadDelayValue); read before every pause.
    virtual QString DelayText() = 0;

    // Sends one value's lookup and gives the reply text (empty when the request failed).
    virtual QString PostValue(LookupKind kind, const QString& value);
    // Whether a request that could not reach the service is sent again after a wait
    // (RunRequests); varnel-batch's --no-retry says not.
    virtual bool RetriesUnreached() { return true; }
    // Waits `seconds` before the `retry`-th retry (from 1), keeping the host alive as a pause
    // does: by default a second at a time, ShowRetryWait before each, Pause for it, ended early
    // on StopRequested(). May throw VarnelError.
    virtual void WaitToRetry(int seconds, int retry);
    // The seconds left of a retry wait (RetryWaitText); then RetryWaitOver, when it has ended.
    virtual void ShowRetryWait(int /*secondsLeft*/, int /*retry*/) {}
    virtual void RetryWaitOver() {}
    // The run is over, finished or stopped, just before its last message (EndRun): the machine
    // may sleep again. Not told of a run that ends as the host closes.
    virtual void RunOver(RunEnd /*end*/) {}

    // What the run tells of its course; a host that has nothing to show for one leaves it.
    // The run starts, once any question is answered and the result file is known to take its
    // lines (the window empties its results).
    virtual void RunStarting() {}
    // The value at this position is about to be sent (the window keeps its start button off).
    virtual void ValueStarting(int /*position*/) {}
    // The run ends, just before its last message (the window turns its start button on).
    virtual void RunEnding() {}
    // A stretch of work with no wait in it (repeats given earlier lines) has gone on for a
    // while: the host handles what is pending (the window repaints and takes clicks and a
    // close), as it would in a pause. StopRequested() is asked next.
    virtual void KeepAlive() {}

    // One result line, after it has been written to the result file (or failed to be).
    virtual void ShowLine(const QString& line) = 0;
    // Where ShowLine puts the lines, as the message of a failed result file names it ("…的结果只在
    // <this>中"): each program names its own place (the window its results box, varnel-batch
    // standard output).
    virtual QString LinesShownIn() { return QStringLiteral("已显示的结果"); }
    // A message the user must see; returns when it has been seen.
    virtual void ShowMessage(const QString& text) = 0;
    // A yes/no question, `which` saying which one it is. Unanswered: no one could answer it (no
    // terminal, the end of the input) or it was closed without an answer (Esc, the close box,
    // an empty line); the run ends without sending anything.
    enum class Answer { Yes, No, Unanswered };
    virtual Answer Ask(RunQuestion which, const QString& question) = 0;
    // Where the runs are recorded, so that an interrupted one can be continued; none (null)
    // and no run is recorded or offered to be continued.
    virtual RunRecords* Records() { return nullptr; }
    // Pauses until `milliseconds` after `from` have passed, keeping the host alive meanwhile
    // (DelayMsFrom). May throw VarnelError.
    virtual void Pause(std::chrono::steady_clock::time_point from, int milliseconds);
    // After the pause of the value at this position (counted from 0).
    virtual void ReportProgress(int position) = 0;

    // True once the run is to stop (the window is closing, varnel-batch was interrupted): it
    // ends at its next step as RunEnd::StoppedByHost, with every line so far kept, and sends
    // nothing more. Asked after every wait.
    virtual bool StopRequested() = 0;

private:
    friend class RunRequests;
    friend void EndRun(BatchRunHost& host, RunEnd end);
    // From the run's first request to its end (shared: a host may be copied between runs).
    std::shared_ptr<KeepAwake> awake_;
};

// How a run ended.
enum class RunEnd {
    Finished,         // after the last value
    StoppedByService, // a failure reply that the kind's stop rule ends a run on
    NoReply,          // the service gave no JSON object; that value has no line
    ResultFileFailed, // the result file could not be opened before the first request (nothing
                      // was sent), or a line could not be written to it
    PauseFailed,      // the pause raised an error
    StoppedByHost,    // the host asked for a stop (StopRequested) during a wait
    NotRunAgain,      // a batch finished before was not to be run again: nothing was sent
    NotStartedAgain,  // a batch whose file does not match its record was not to be started
                      // again: nothing was sent
    Unanswered,       // a question before the run got no answer; nothing was sent
};

struct RunOutcome {
    RunEnd end = RunEnd::Finished;
    int position = 0; // the last position that was worked on (from 0)
    QString message;  // what was shown to the user, if anything
    int reused = 0;   // repeated values that got an earlier line instead of a lookup
    // Every value has its line in the result file: the batch is done, also when the run was
    // stopped after that (in its last pause).
    bool complete = false;
};

// One whole run of the kind over the host's values. With records, and no `firstPosition` given,
// a run that an earlier one over the same result file, kind and list left unfinished is offered
// to be continued (Ask: yes goes on after the values done, no starts at the first), and one that
// finished into a file that still holds its lines is run again only on a yes; the run is
// recorded before its first request and marked finished after its last value. When the values
// it will query repeat earlier ones, it asks whether to look each value up once: yes gives a
// repeat the line its first occurrence got, with no request and no pause. Before the first
// request the result file is opened for appending (created) and closed: a file that cannot be
// kept ends the run before anything is paid for.
RunOutcome RunBatch(LookupKind kind, BatchRunHost& host, int firstPosition = 0);

// How many of the values from `first` on equal a value before them (from `first` on) or one
// of `known`: the lookups that looking each value up once saves.
int CountRepeats(const QStringList& values, int first, const QHash<QString, QString>& known = {});

// Until the delay field has been readable once, and the least a pause lasts.
inline constexpr int kFirstDelayMs = 50;
inline constexpr int kShortestDelayMs = 10;

} // namespace varnel
