#pragma once

// The batch-run unit with nothing around it: a fixed list of values, a result file and the
// pacing wait, nothing shown and nothing asked. Tests compare other hosts with it; the
// benchmark takes it as the floor every host stands on.
#include "batch_run.h"
#include "module1.h"

#include <QStringList>

namespace varnel::test {

class ListRunHost final : public BatchRunHost {
public:
    ListRunHost(QStringList values, QString resultPath, int delayMs = 10)
        : values_(std::move(values)), resultPath_(std::move(resultPath)),
          delay_(QString::number(delayMs)) {}
    int ValueCount() override { return static_cast<int>(values_.size()); }
    QString ValueAt(int position) override { return values_.value(position); }
    QString ResultPath() override { return resultPath_; }
    QString DelayText() override { return delay_; }
    void ShowLine(const QString&) override {}
    void ShowMessage(const QString&) override {}
    Answer Ask(RunQuestion, const QString&) override { return Answer::No; }
    void ReportProgress(int) override {}
    bool StopRequested() override { return false; }

private:
    QStringList values_;
    QString resultPath_;
    QString delay_;
};

} // namespace varnel::test
