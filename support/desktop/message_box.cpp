/*
 * Builds and runs the program's modal message and question boxes or, while the seam is installed,
 * records each call and answers it from queues without showing a box. Both kinds of box are set up
 * by SetUpBox and fitted to the screen before exec(). ShowMessage uses up queued actions and
 * AskQuestion queued replies, all held in the one g_seam state that the message_box_seam functions
 * edit. AskYesNo narrows AskQuestion's three outcomes to a bool.
 */
#include "message_box.h"
#include "fit_to_screen.h"
#include "message_box_seam.h"
#include "seam.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <deque>
#include <memory>

namespace varnel {

namespace {
// The two queues are separate and first in, first out: a message never uses up an answer, nor a
// question an action.
struct SeamState {
    bool installed = false;
    std::deque<std::function<void(const message_box_seam::ShownMessage&)>> actions;
    std::deque<QuestionReply> answers;
    QList<message_box_seam::ShownMessage> shown;
    std::function<void(const message_box_seam::ShownMessage&)> observer;
};
Seam<SeamState> g_seam("message_box");
} // namespace

QString ApplicationTitle() {
    return QStringLiteral("Varnel");
}

// Esc and the close box end the box without a button: QMessageBox itself would take them as
// a click of No.
namespace {
class QuestionBox final : public QMessageBox {
public:
    bool dismissed = false;

protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (event->matches(QKeySequence::Cancel)) {
            dismissed = true;
            // Ends the box with no clicked button; the return keeps QMessageBox from handling the
            // key as well.
            reject();
            return;
        }
        QMessageBox::keyPressEvent(event);
    }
    void closeEvent(QCloseEvent* event) override {
        dismissed = true;
        // Goes past QMessageBox's own handler, which would record the escape button as the clicked
        // one.
        QDialog::closeEvent(event);
    }
};
} // namespace

namespace {
// What every box of the program has: its caption, icon and text, told to a screen reader too.
void SetUpBox(QMessageBox* box, const QString& text, const QString& caption,
              QMessageBox::Icon icon) {
    box->setWindowTitle(caption);
    box->setIcon(icon);
    // Service replies (an HTML error page among them) must appear as their source.
    box->setTextFormat(Qt::PlainText);
    box->setText(text);
    // A screen reader announces the box with its text, not only its caption.
    box->setAccessibleDescription(text);
    box->setWindowModality(Qt::ApplicationModal);
}
} // namespace

QMessageBox* CreateMessageBox(const QString& text, const QString& caption, QMessageBox::Icon icon) {
    // The box has no parent, so the caller owns it.
    auto* box = new QMessageBox();
    SetUpBox(box, text, caption, icon);
    box->setStandardButtons(QMessageBox::Ok);
    box->setDefaultButton(QMessageBox::Ok);
    // Esc and the close box thus end a message just as OK does.
    box->setEscapeButton(QMessageBox::Ok);
    // A text taller than the screen (an error page) scrolls; the buttons stay in view.
    FitToScreen(box);
    return box;
}

void ShowMessage(const QString& text) {
    ShowMessage(text, ApplicationTitle(), QMessageBox::NoIcon);
}

void ShowMessage(const QString& text, const QString& caption, QMessageBox::Icon icon) {
    if (g_seam.View().installed) {
        const message_box_seam::ShownMessage shown{text, caption, icon};
        std::function<void(const message_box_seam::ShownMessage&)> action;
        g_seam.Edit([&](SeamState& seam) {
            seam.shown.append(shown);
            if (!seam.actions.empty()) {
                // The action leaves the queue before it runs: with A and B queued, a box shown
                // from within A is given B.
                action = std::move(seam.actions.front());
                seam.actions.pop_front();
            }
        });
        // Outside the seam's lock: an action may show the next box.
        if (action)
            action(shown);
        // Looked up after the action has run, so an observer that the action sets is told of this
        // box too.
        if (const auto observer = g_seam.View().observer)
            observer(shown);
        return;
    }
    std::unique_ptr<QMessageBox> box(CreateMessageBox(text, caption, icon));
    box->exec();
}

QMessageBox* CreateQuestionBox(const QString& text, QMessageBox::StandardButton defaultButton,
                               const QString& caption, QMessageBox::Icon icon) {
    auto* box = new QuestionBox();
    SetUpBox(box, text, caption, icon);
    box->setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    // Anything but No falls back to Yes, NoButton included.
    box->setDefaultButton(defaultButton == QMessageBox::No ? QMessageBox::No : QMessageBox::Yes);
    FitToScreen(box);
    return box;
}

QuestionReply Reply(const QMessageBox& questionBox) {
    // The cast is unchecked, so only a box made by CreateQuestionBox may be passed in.
    const auto& box = static_cast<const QuestionBox&>(questionBox);
    // A box that ended with no button recorded also counts as Dismissed, not as No.
    if (box.dismissed || !box.clickedButton())
        return QuestionReply::Dismissed;
    return box.clickedButton() == box.button(QMessageBox::Yes) ? QuestionReply::Yes
                                                               : QuestionReply::No;
}

QuestionReply AskQuestion(const QString& text, QMessageBox::StandardButton defaultButton,
                          const QString& caption, QMessageBox::Icon icon) {
    if (g_seam.View().installed) {
        const message_box_seam::ShownMessage shown{text, caption, icon, defaultButton};
        // The reply is settled before the observer runs, so an answer the observer enqueues goes
        // to a later question.
        const QuestionReply reply = g_seam.Edit([&](SeamState& seam) {
            seam.shown.append(shown);
            if (seam.answers.empty())
                return QuestionReply::Yes;
            const QuestionReply next = seam.answers.front();
            seam.answers.pop_front();
            return next;
        });
        if (const auto observer = g_seam.View().observer)
            observer(shown);
        return reply;
    }
    std::unique_ptr<QMessageBox> box(CreateQuestionBox(text, defaultButton, caption, icon));
    box->exec();
    return Reply(*box);
}

bool AskYesNo(const QString& text, const QString& caption, QMessageBox::Icon icon) {
    // No and Dismissed both give false; a caller that must tell them apart needs AskQuestion.
    return AskQuestion(text, QMessageBox::Yes, caption, icon) == QuestionReply::Yes;
}

namespace message_box_seam {
void Install() {
    // Only the flag changes, so actions and answers queued beforehand still apply.
    g_seam.Edit([](SeamState& seam) { seam.installed = true; });
}
void Uninstall() {
    g_seam.Reset();
}
bool IsInstalled() {
    return g_seam.View().installed;
}
void EnqueueAction(std::function<void(const ShownMessage&)> action) {
    g_seam.Edit([&](SeamState& seam) { seam.actions.push_back(std::move(action)); });
}
void EnqueueAnswer(bool yes) {
    EnqueueReply(yes ? QuestionReply::Yes : QuestionReply::No);
}
void EnqueueReply(QuestionReply reply) {
    g_seam.Edit([&](SeamState& seam) { seam.answers.push_back(reply); });
}
const QList<ShownMessage>& Shown() {
    return g_seam.View().shown;
}
QStringList ShownTexts() {
    QStringList texts;
    for (const auto& shown : g_seam.View().shown)
        texts << shown.text;
    return texts;
}
void ClearShown() {
    // Queued actions, answers and the observer stay in place; only the record is emptied.
    g_seam.Edit([](SeamState& seam) { seam.shown.clear(); });
}
void SetObserver(std::function<void(const ShownMessage&)> observer) {
    // An empty function turns observing off, since it is tested before each call.
    g_seam.Edit([&](SeamState& seam) { seam.observer = std::move(observer); });
}
} // namespace message_box_seam

} // namespace varnel
