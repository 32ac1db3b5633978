#include "frmquery.h"

#include "delay_value.h"
#include "import.h"
#include "message_box.h"
#include "module1.h"
#include "protocol.h"
#include "text_files.h"
#include "transport.h"
#include "varnel_error.h"

#include <QTextCursor>

#include <algorithm>

namespace varnel {

namespace {
constexpr int kFirstDelayMs = 50; // until the delay field has been readable once
constexpr int kShortestDelayMs = 10;

QString Position(int position) {
    return QString::number(position + 1);
}

QString NoReplyMessage(int position, const QString& value) {
    return QStringLiteral("第 ") + Position(position) + QStringLiteral(" 个数据“") + value +
           QStringLiteral("”查询失败：无法连接查询服务器，或服务器没有返回有效的查询结果。"
                          "查询已停止，该数据没有写入结果，可从它重新开始查询。");
}

QString ResultFileMessage(const QString& path, const QString& reason, int position,
                          const QString& value) {
    const QString which = path.isEmpty()
                              ? QStringLiteral("没有指定保存查询结果的文件")
                              : QStringLiteral("无法写入查询结果文件“") + path +
                                    QStringLiteral("”（") + reason + QStringLiteral("）");
    return which + QStringLiteral("，查询已停止。第 ") + Position(position) +
           QStringLiteral(" 个数据“") + value +
           QStringLiteral("”的结果只在查询结果框中，请检查保存的文件后从下一个数据重新查询。");
}
} // namespace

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
    const struct {
        QRadioButton* option;
        void (frmquery::*run)();
    } order[] = {{Option1, &frmquery::card},
                 {Option2, &frmquery::mob},
                 {Option4, &frmquery::uid},
                 {Option3, &frmquery::ip}};
    for (const auto& step : order) {
        if (closed_)
            return;
        if (step.option->isChecked())
            (this->*step.run)();
    }
}

void frmquery::card() {
    RunBatch(LookupKind::card);
}
void frmquery::mob() {
    RunBatch(LookupKind::mob);
}
void frmquery::uid() {
    RunBatch(LookupKind::uid);
}
void frmquery::ip() {
    RunBatch(LookupKind::ip);
}

void frmquery::AppendResultLine(const QString& line) {
    // A cursor of its own at the end: no rebuilding of the whole text, the user's caret,
    // selection and edits stay as they are.
    QTextCursor cursor(Text1->document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(line + QStringLiteral("\r\n"));
}

void frmquery::RunBatch(LookupKind kind) {
    Text1->clear();
    int count = List1->count();
    if (count > kMaxBatchValues) {
        ShowMessage(QStringLiteral("待查询数据超过 ") + QString::number(kMaxBatchValues) +
                    QStringLiteral(" 个，本次只查询前 ") + QString::number(kMaxBatchValues) +
                    QStringLiteral(" 个"));
        if (closed_)
            return;
        count = kMaxBatchValues;
    }
    const int lastPosition = count - 1;
    const QString address = LookupAddress(kind);
    const QString charset = QString::fromUtf16(kReplyCharset);
    int delayMs = kFirstDelayMs;

    for (int position = 0; position <= lastPosition; ++position) {
        Command5->setEnabled(false);
        // The list may have been replaced by an import during a pause.
        const QString value = position < List1->count() ? List1->item(position)->text() : QString();
        const QString reply = PostBody(address, LookupBody(kind, value), charset);

        const std::optional<QJsonObject> object = ReadLookupObject(reply);
        if (!object) {
            if (CompletePendingClose())
                return;
            ShowMessage(NoReplyMessage(position, value));
            Command5->setEnabled(true);
            return;
        }
        const ResultLine line = BuildResultLine(kind, value, *object);
        const QString resultPath = Text4->text();
        QString fileError;
        const bool written = AppendAnsiLine(resultPath, line.text, &fileError);
        AppendResultLine(line.text); // also when the file failed: the lookup is paid for
        // A close asked for during the request takes effect now that the line is kept.
        if (CompletePendingClose())
            return;
        if (!written) {
            ShowMessage(ResultFileMessage(resultPath, fileError, position, value));
            Command5->setEnabled(true);
            return;
        }
        if (!line.success && StopsRun(kind, line.message)) {
            ShowMessage(line.message);
            Command5->setEnabled(true);
            return;
        }

        // An unreadable field (mid-edit, say) keeps the last delay that was readable.
        if (const std::optional<std::int16_t> typed = ReadDelayValue(Text5->text()))
            delayMs = std::max<int>(*typed, kShortestDelayMs);
        try {
            DelayMs(delayMs);
        } catch (const VarnelError& error) {
            if (closed_)
                return;
            ShowMessage(QStringLiteral("查询间隔等待出错（错误 ") + QString::number(error.number) +
                        QStringLiteral("，") + error.source + QStringLiteral("：") +
                        error.description + QStringLiteral("），查询已在第 ") + Position(position) +
                        QStringLiteral(" 个数据后停止。"));
            Command5->setEnabled(true);
            return;
        }
        if (CompletePendingClose())
            return;
        Label2->setText(QStringLiteral("正在查询第:  ") + Position(position) +
                        QStringLiteral("  个"));
    }
    Command5->setEnabled(true);
    ShowMessage(QStringLiteral("本次批量查询结束"));
}

} // namespace varnel
