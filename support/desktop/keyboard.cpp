#include "keyboard.h"

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QPushButton>

#include <functional>

namespace varnel {

namespace {
// Hands the key presses that reach the widget to `handle`, which returns whether it took one.
class KeyPressFilter : public QObject {
public:
    using Handler = std::function<bool(QWidget* watched, const QKeyEvent& key)>;
    KeyPressFilter(QWidget* widget, Handler handle) : QObject(widget), handle_(std::move(handle)) {
        widget->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        return event->type() == QEvent::KeyPress &&
               handle_(static_cast<QWidget*>(watched), *static_cast<QKeyEvent*>(event));
    }

private:
    Handler handle_;
};
} // namespace

void EnterPressesFocusedButton(QWidget* window) {
    new KeyPressFilter(window, [](QWidget* watched, const QKeyEvent& key) {
        if (key.key() != Qt::Key_Return && key.key() != Qt::Key_Enter)
            return false;
        // The key comes here from the control that has the focus and left it alone.
        auto* button = qobject_cast<QPushButton*>(watched->focusWidget());
        if (!button || !button->isEnabled() || !button->isVisible())
            return false;
        if (!key.isAutoRepeat())
            button->click();
        return true;
    });
}

// Windows turns Shift+F10 into its context-menu message before Qt sees the key (Qt's Windows
// key handling passes it on), so this acts where the system does not.
void ShiftF10OpensContextMenu(QWidget* widget) {
    new KeyPressFilter(widget, [](QWidget* watched, const QKeyEvent& key) {
        if (key.key() != Qt::Key_F10 ||
            (key.modifiers() & ~Qt::KeypadModifier) != Qt::ShiftModifier)
            return false;
        // Where the Menu key puts it: at the text cursor.
        const QPoint at = watched->inputMethodQuery(Qt::ImCursorRectangle).toRect().center();
        QContextMenuEvent menu(QContextMenuEvent::Keyboard, at, watched->mapToGlobal(at),
                               key.modifiers());
        QCoreApplication::sendEvent(watched, &menu);
        return true;
    });
}

} // namespace varnel
