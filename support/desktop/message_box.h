#pragma once

#include <QMessageBox>
#include <QString>
#include <functional>

namespace varnel {

// Every message of the program goes through here: a modal box with the text shown literally,
// one OK button, no icon and the caption "Varnel", unless a caller names another caption/icon.
// Returns after the user has closed the box.
void ShowMessage(const QString& text);
void ShowMessage(const QString& text, const QString& caption, QMessageBox::Icon icon);

// A question with Yes and No buttons (Yes preselected), e.g. the file chooser's create prompt.
// True when the user answered Yes; Esc and the close box answer No.
bool AskYesNo(const QString& text, const QString& caption, QMessageBox::Icon icon);

// How a question was answered: Dismissed when it was closed with Esc or its close box, which
// answers neither button.
enum class QuestionReply { Yes, No, Dismissed };
// A question with Yes and No buttons, `defaultButton` (QMessageBox::Yes or No) the one Enter
// presses. For questions whose answers cost something: a dismissal must not pick one.
QuestionReply AskQuestion(const QString& text, QMessageBox::StandardButton defaultButton,
                          const QString& caption, QMessageBox::Icon icon);

// The caption every box carries unless told otherwise.
QString ApplicationTitle();

} // namespace varnel
