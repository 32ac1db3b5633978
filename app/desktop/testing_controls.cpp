/*
 * Answers a script that asks where the controls are. A timer looks for the ask file every 100 ms;
 * when it is there, ControlPlaces lists the visible named widgets, the list replaces the file at
 * path, and the ask file is removed last. Without VARNEL_TESTING_CONTROLS no timer is made.
 */
#include "testing_controls.h"

#include <QApplication>
#include <QFile>
#include <QSaveFile>
#include <QTimer>
#include <QWidget>

namespace varnel {

namespace {

QByteArray ControlPlaces() {
    QByteArray lines;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (!window->isVisible())
            continue;
        QList<QWidget*> widgets = window->findChildren<QWidget*>();
        // findChildren leaves out the window itself.
        widgets.prepend(window);
        for (const QWidget* widget : widgets) {
            if (!widget->isVisible() || widget->objectName().isEmpty())
                continue;
            // Device pixels: what the script's mouse and screenshots count in.
            const qreal ratio = widget->devicePixelRatioF();
            // At a ratio of 1.5 an origin x of 101 becomes 151.5 and is written as 152.
            const QPoint origin = widget->mapToGlobal(QPoint(0, 0));
            for (const QByteArray& part :
                 {widget->objectName().toUtf8(), QByteArray::number(qRound(origin.x() * ratio)),
                  QByteArray::number(qRound(origin.y() * ratio)),
                  QByteArray::number(qRound(widget->width() * ratio)),
                  QByteArray::number(qRound(widget->height() * ratio))})
                lines += part + ' ';
            // Turns the space after the last number into the line's end.
            lines.back() = '\n';
        }
    }
    return lines;
}

} // namespace

void StartTellingControlPlaces() {
    const QString path = qEnvironmentVariable("VARNEL_TESTING_CONTROLS");
    if (path.isEmpty())
        return;
    // Owned by qApp, so the application has to exist before this call.
    auto* timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, qApp, [path] {
        const QString ask = path + QStringLiteral(".ask");
        if (!QFile::exists(ask))
            return;
        QSaveFile file(path);
        if (file.open(QIODevice::WriteOnly)) {
            file.write(ControlPlaces());
            file.commit();
        }
        QFile::remove(ask);
    });
    timer->start(100);
}

} // namespace varnel
