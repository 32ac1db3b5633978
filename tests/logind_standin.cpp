// A stand-in for systemd-logind on a test's own session bus (dbus-run-session): it answers
// Inhibit with one end of a pipe, as logind does with its lock, and prints every call and every
// release (the caller closing its end) on standard output, a line each.
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusUnixFileDescriptor>
#include <QObject>
#include <QSocketNotifier>

#include <cstdio>
#include <unistd.h>

namespace {

void Say(const QString& line) {
    std::fputs((line + u'\n').toUtf8().constData(), stdout);
    std::fflush(stdout);
}

class Manager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")

public slots:
    QDBusUnixFileDescriptor Inhibit(const QString& what, const QString& who, const QString& why,
                                    const QString& mode) {
        int ends[2];
        if (::pipe(ends) != 0)
            return {};
        Say(QStringLiteral("inhibit ") + what + u'|' + who + u'|' + why + u'|' + mode);
        // The lock ends when the caller's end (the writing one) is closed: then the reading end
        // reads end of file.
        auto* watch = new QSocketNotifier(ends[0], QSocketNotifier::Read, this);
        connect(watch, &QSocketNotifier::activated, this, [watch, end = ends[0]] {
            char byte;
            if (::read(end, &byte, 1) <= 0) {
                watch->setEnabled(false);
                ::close(end);
                Say(QStringLiteral("released"));
                watch->deleteLater();
            }
        });
        QDBusUnixFileDescriptor given(ends[1]); // a copy: ours is closed now
        ::close(ends[1]);
        return given;
    }
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QDBusConnection bus = QDBusConnection::sessionBus();
    Manager manager;
    if (!bus.registerObject(QStringLiteral("/org/freedesktop/login1"), &manager,
                            QDBusConnection::ExportAllSlots) ||
        !bus.registerService(QStringLiteral("org.freedesktop.login1"))) {
        Say(QStringLiteral("no bus"));
        return 1;
    }
    Say(QStringLiteral("ready"));
    return QCoreApplication::exec();
}

#include "logind_standin.moc"
