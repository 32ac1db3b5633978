#include "frmquery.h"

#include "batch_run.h"
#include "import.h"
#include "long_run.h"
#include "message_box.h"
#include "module1.h"
#include "run_record.h"
#include "taskbar.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QScrollBar>
#include <QTextCursor>

#include <algorithm>

namespace varnel {

// The main window as the place a batch runs in: the run reads its controls afresh at every
// step and writes its lines, progress and messages into them.
class WindowRunHost final : public BatchRunHost {
public:
    explicit WindowRunHost(frmquery& window) : window_(window), taskbar_(&window) {}

    int ValueCount() override { return window_.List1->count(); }
    QString ValueAt(int position) override {
        // The list may have been replaced by an import during a pause.
        const QListWidgetItem* item = window_.List1->item(position);
        return item ? item->text() : QString();
    }
    QString ResultPath() override { return window_.Text4->text(); }
    QString DelayText() override { return window_.Text5->text(); }
    void RunStarting() override {
        window_.Text1->clear();
        total_ = std::min(window_.List1->count(), kMaxBatchValues);
        taskbar_.Progress(0, total_);
    }
    void ValueStarting(int position) override {
        window_.Command5->setEnabled(false);
        taskbar_.Progress(position, total_);
    }
    void RunEnding() override {
        taskbar_.None(); // a stop's error state stays until its message is closed
        window_.Command5->setEnabled(true);
    }
    void RunOver(RunEnd end) override {
        if (end == RunEnd::Finished)
            taskbar_.None();
        else
            taskbar_.Error();
        taskbar_.Alert();
    }
    // Like a pause of no length: a close now closes the window at once (no request is out).
    void KeepAlive() override { QCoreApplication::processEvents(QEventLoop::AllEvents); }
    void ShowLine(const QString& line) override { window_.AppendResultLine(line); }
    QString LinesShownIn() override { return QStringLiteral("查询结果框"); }
    void ShowMessage(const QString& text) override {
        taskbar_.Paused(true);
        varnel::ShowMessage(text);
        taskbar_.Paused(false);
    }
    Answer Ask(RunQuestion which, const QString& question) override {
        // Enter gives the answer that spends fewer points; Esc or the close box starts nothing.
        // A box closed with the window is told by StopRequested(), which the run asks next.
        const QMessageBox::StandardButton byDefault =
            which == RunQuestion::RunAgain || which == RunQuestion::StartAgain ? QMessageBox::No
                                                                               : QMessageBox::Yes;
        taskbar_.Paused(true);
        const QuestionReply reply =
            AskQuestion(question, byDefault, ApplicationTitle(), QMessageBox::NoIcon);
        taskbar_.Paused(false);
        switch (reply) {
        case QuestionReply::Yes:
            return Answer::Yes;
        case QuestionReply::No:
            return Answer::No;
        case QuestionReply::Dismissed:
            break;
        }
        return Answer::Unanswered;
    }
    void ReportProgress(int position) override {
        window_.Label2->setText(QStringLiteral("正在查询第:  ") + QString::number(position + 1) +
                                QStringLiteral("  个"));
        taskbar_.Progress(position + 1, total_);
    }
    // The caption goes back to the progress once the wait is over.
    void ShowRetryWait(int secondsLeft, int retry) override {
        if (!retryWaiting_) {
            retryWaiting_ = true;
            captionBeforeWait_ = window_.Label2->text();
        }
        window_.Label2->setText(RetryWaitText(secondsLeft, retry));
    }
    void RetryWaitOver() override {
        if (retryWaiting_)
            window_.Label2->setText(captionBeforeWait_);
        retryWaiting_ = false;
    }
    bool StopRequested() override { return window_.closeRule_.StopAfterWait(); }
    RunRecords* Records() override { return &records_; }

private:
    frmquery& window_;
    RunRecords records_; // in the per-user data folder
    bool retryWaiting_ = false;
    QString captionBeforeWait_;
    TaskbarProgress taskbar_;
    int total_ = 0;
};

void frmquery::Command5_Click() {
    if (Text4->text().isEmpty()) {
        ShowMessage(QStringLiteral("保存查询结果文档不可以为空，请重新导入需要查询的文件！"));
        return;
    }
    if (List1->count() == 0) {
        ShowMessage(QStringLiteral("请导入需要查询的数据"));
        return;
    }
    // Each button is tested only after the run before it has returned, so one switched on
    // during a run starts its own run next.
    for (const LookupKind kind : AllLookupKinds()) {
        if (closeRule_.StopAfterWait())
            return;
        if (OptionFor(kind)->isChecked())
            Run(kind);
    }
}

void frmquery::card() {
    Run(LookupKind::card);
}
void frmquery::mob() {
    Run(LookupKind::mob);
}
void frmquery::uid() {
    Run(LookupKind::uid);
}
void frmquery::ip() {
    Run(LookupKind::ip);
}

void frmquery::Run(LookupKind kind) {
    const QString resultPath = Text4->text();
    const bool newFile = QFileInfo(resultPath).size() == 0;
    WindowRunHost host(*this);
    RunBatch(kind, host);
    oneRunFile_.reset();
    if (newFile && Text4->text() == resultPath && QFileInfo(resultPath).size() > 0)
        oneRunFile_ = OneRunFile{resultPath, kind, QFileInfo(resultPath).size()};
}

void frmquery::AppendResultLine(const QString& line) {
    // The newest line stays in view while the box is at its end; a user who has scrolled away
    // keeps the view there until scrolling back to the end.
    QScrollBar* const bar = Text1->verticalScrollBar();
    const bool followEnd = bar->value() == bar->maximum();
    // A cursor of its own at the end: no rebuilding of the whole text, the user's caret,
    // selection and edits stay as they are.
    QTextCursor cursor(Text1->document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(line + QStringLiteral("\r\n"));
    if (followEnd)
        bar->setValue(bar->maximum());
}

void frmquery::closeEvent(QCloseEvent* event) {
    closeRule_.OnCloseEvent(event);
}

} // namespace varnel
