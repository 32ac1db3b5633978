#include "keyboard.h"

#include <QContextMenuEvent>
#include <QCoreApplication>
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

// Windows turns Shift+F10 into its context-menu message before Qt sees the key (Qt's Windows
// key handling passes it on), so this acts where the system does not.
class ShiftF10 : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() != Qt::Key_F10 ||
            (key->modifiers() & ~Qt::KeypadModifier) != Qt::ShiftModifier)
            return false;
        // Where the Menu key puts it: at the text cursor.
        auto* widget = static_cast<QWidget*>(watched);
        const QPoint at = widget->inputMethodQuery(Qt::ImCursorRectangle).toRect().center();
        QContextMenuEvent menu(QContextMenuEvent::Keyboard, at, widget->mapToGlobal(at),
                               key->modifiers());
        QCoreApplication::sendEvent(widget, &menu);
        return true;
    }
};
} // namespace

void EnterPressesFocusedButton(QWidget* window) {
    window->installEventFilter(new EnterOnButton(window));
}

void ShiftF10OpensContextMenu(QWidget* widget) {
    widget->installEventFilter(new ShiftF10(widget));
}

} // namespace varnel
