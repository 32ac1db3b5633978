#pragma once

// What a batch run does around its requests because it may last an hour with nobody watching:
// the machine is kept awake from the first request to the end, and a request that could not
// reach the service is sent again after a wait, never one that may have reached it.
#include "batch_run.h"

#include <QString>

namespace varnel {

// The wait before the retry-th retry (from 1), in seconds: 5, 15, 30, then 60 each.
int RetryWaitSeconds(int retry);
// All the waits of one request together stay within this: about ten minutes of retrying.
inline constexpr int kRetryWithinSeconds = 600;

// "网络连接失败，N 秒后重试（第 k 次）", the wait's caption in both programs.
QString RetryWaitText(int secondsLeft, int retry);

// One run's requests: the host's PostValue, sent again after a wait while the failure is one
// where nothing reached the service, until the waits would pass ten minutes. Gives the last
// reply (empty once the retries are given up, a stop was asked for or the wait failed). The
// first one keeps the machine awake (KeepAwake) until EndRun, or until this goes with the run.
class RunRequests {
public:
    explicit RunRequests(BatchRunHost& host) : host_(host) {}
    ~RunRequests();
    RunRequests(const RunRequests&) = delete;
    RunRequests& operator=(const RunRequests&) = delete;
    QString Post(LookupKind kind, const QString& value);

private:
    BatchRunHost& host_;
};

// The run is over (finished or stopped): the machine may sleep again, and the host is told
// (RunOver), before the run's last message.
void EndRun(BatchRunHost& host, RunEnd end);

} // namespace varnel
