/*
 * Turns a Shift+F10 press on a widget into a keyboard context-menu event, through an event filter
 * that sees the key before the widget does and swallows it once the event is sent.
 */
#include "keyboard.h"

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QWidget>

namespace varnel {

namespace {
class ShiftF10 : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        // The keypad flag is masked out first; Ctrl+Shift+F10 still fails the test and goes on to
        // the widget.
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

void ShiftF10OpensContextMenu(QWidget* widget) {
    // The widget is the filter's parent and deletes it.
    widget->installEventFilter(new ShiftF10(widget));
}

} // namespace varnel
