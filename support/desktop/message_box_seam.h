#pragma once

// Test seam of the message boxes.
#include "message_box.h"
#include <QList>
#include <QStringList>

namespace varnel {
// Builds the real box without showing it (used by ShowMessage and by the test of the real box).
QMessageBox* CreateMessageBox(const QString& text, const QString& caption, QMessageBox::Icon icon);
// The real box of AskQuestion, not shown; Reply() tells how it was closed once exec() returned.
QMessageBox* CreateQuestionBox(const QString& text, QMessageBox::StandardButton defaultButton,
                               const QString& caption, QMessageBox::Icon icon);
QuestionReply Reply(const QMessageBox& questionBox);

// Test seam. While installed, no real box is shown: each call is recorded and answered by the
// next queued action (or simply "closed" when the queue is empty). An action runs in place of
// the box's modal loop, so it may do what a user could do while the box is open.
namespace message_box_seam {
struct ShownMessage {
    QString text;
    QString caption;
    QMessageBox::Icon icon;
    // Of a question, the button Enter presses; none for a message.
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
};
void Install();
void Uninstall();
bool IsInstalled();
void EnqueueAction(std::function<void(const ShownMessage&)> action);
// Answers for AskYesNo and AskQuestion, in order; with none queued a question is answered Yes.
// Questions are recorded in Shown() like any box but do not take the queued actions.
void EnqueueAnswer(bool yes);
// The same, Dismissed as with Esc or the close box (AskYesNo takes it as No).
void EnqueueReply(QuestionReply reply);
const QList<ShownMessage>& Shown();
QStringList ShownTexts();
void ClearShown();
// Called (if set) for every box, after the queued action; lets tests watch boxes as they come.
void SetObserver(std::function<void(const ShownMessage&)> observer);
} // namespace message_box_seam

} // namespace varnel
