#include "keyboard.h"

#include <QKeyEvent>
#include <QPushButton>

namespace varnel {

namespace {
class EnterOnButton : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter)
            return false;
        // The key comes here from the control that has the focus and left it alone.
        auto* window = static_cast<QWidget*>(watched);
        auto* button = qobject_cast<QPushButton*>(window->focusWidget());
        if (!button || !button->isEnabled() || !button->isVisible())
            return false;
        if (!key->isAutoRepeat())
            button->click();
        return true;
    }
};
} // namespace

void EnterPressesFocusedButton(QWidget* window) {
    window->installEventFilter(new EnterOnButton(window));
}

} // namespace varnel
