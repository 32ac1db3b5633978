#include "message_box.h"
#include "fit_to_screen.h"
#include "message_box_seam.h"
#include "seam_registry.h"

#include <QApplication>
#include <deque>
#include <memory>

namespace varnel {

namespace {
struct SeamState {
    bool installed = false;
    std::deque<std::function<void(const message_box_seam::ShownMessage&)>> actions;
    std::deque<bool> answers;
    QList<message_box_seam::ShownMessage> shown;
    std::function<void(const message_box_seam::ShownMessage&)> observer;
};
SeamState& Seam() {
    static SeamState state;
    return state;
}
} // namespace

QString ApplicationTitle() {
    return QStringLiteral("Varnel");
}

QMessageBox* CreateMessageBox(const QString& text, const QString& caption, QMessageBox::Icon icon) {
    auto* box = new QMessageBox();
    box->setWindowTitle(caption);
    box->setIcon(icon);
    // Service replies (an HTML error page among them) must appear as their source.
    box->setTextFormat(Qt::PlainText);
    box->setText(text);
    // A screen reader announces the box with its text, not only its caption.
    box->setAccessibleDescription(text);
    box->setStandardButtons(QMessageBox::Ok);
    box->setDefaultButton(QMessageBox::Ok);
    box->setEscapeButton(QMessageBox::Ok);
    box->setWindowModality(Qt::ApplicationModal);
    // A text taller than the screen (an error page) scrolls; the buttons stay in view.
    FitToScreen(box);
    return box;
}

void ShowMessage(const QString& text) {
    ShowMessage(text, ApplicationTitle(), QMessageBox::NoIcon);
}

void ShowMessage(const QString& text, const QString& caption, QMessageBox::Icon icon) {
    auto& seam = Seam();
    if (seam.installed) {
        const message_box_seam::ShownMessage shown{text, caption, icon};
        seam.shown.append(shown);
        if (!seam.actions.empty()) {
            auto action = std::move(seam.actions.front());
            seam.actions.pop_front();
            action(shown);
        }
        if (seam.observer)
            seam.observer(shown);
        return;
    }
    std::unique_ptr<QMessageBox> box(CreateMessageBox(text, caption, icon));
    box->exec();
}

bool AskYesNo(const QString& text, const QString& caption, QMessageBox::Icon icon) {
    auto& seam = Seam();
    if (seam.installed) {
        const message_box_seam::ShownMessage shown{text, caption, icon};
        seam.shown.append(shown);
        bool yes = true;
        if (!seam.answers.empty()) {
            yes = seam.answers.front();
            seam.answers.pop_front();
        }
        if (seam.observer)
            seam.observer(shown);
        return yes;
    }
    std::unique_ptr<QMessageBox> box(CreateMessageBox(text, caption, icon));
    box->setStandardButtons(QMessageBox::Yes | QMessageBox::No);
    box->setDefaultButton(QMessageBox::Yes);
    box->setEscapeButton(QMessageBox::No);
    return box->exec() == QMessageBox::Yes;
}

namespace message_box_seam {
void Install() {
    Seam().installed = true;
}
void Uninstall() {
    auto& seam = Seam();
    seam.installed = false;
    seam.actions.clear();
    seam.answers.clear();
    seam.shown.clear();
    seam.observer = nullptr;
}
bool IsInstalled() {
    return Seam().installed;
}
void EnqueueAction(std::function<void(const ShownMessage&)> action) {
    Seam().actions.push_back(std::move(action));
}
void EnqueueAnswer(bool yes) {
    Seam().answers.push_back(yes);
}
const QList<ShownMessage>& Shown() {
    return Seam().shown;
}
QStringList ShownTexts() {
    QStringList texts;
    for (const auto& shown : Seam().shown)
        texts << shown.text;
    return texts;
}
void ClearShown() {
    Seam().shown.clear();
}
void SetObserver(std::function<void(const ShownMessage&)> observer) {
    Seam().observer = std::move(observer);
}
namespace {
[[maybe_unused]] const bool kSeamRegistered = seam_registry::Register(&Uninstall);
}
} // namespace message_box_seam

} // namespace varnel
