// Linux: an inhibitor lock of systemd-logind, over D-Bus.
#include "keep_awake_platform.h"
#include "keep_awake_seam.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusUnixFileDescriptor>

#include <fcntl.h>
#include <unistd.h>

namespace varnel::platform {

namespace {

// The lock lasts as long as logind's descriptor is open.
class InhibitorLock final : public KeepAwake::Lock {
public:
    explicit InhibitorLock(int fd) : fd_(fd) {}
    ~InhibitorLock() override { ::close(fd_); }

private:
    int fd_;
};

// A logind that does not answer must not hold the run up for long.
constexpr int kAnswerWithinMs = 2000;

} // namespace

std::unique_ptr<KeepAwake::Lock> TakeAwakeLock(const QString& who, const QString& why) {
    // A test's session bus only when there is one: no bus is started for it.
    const bool barred = keep_awake_seam::SystemBusBarred();
    if (barred && qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return nullptr;
    QDBusConnection bus = barred ? QDBusConnection::sessionBus() : QDBusConnection::systemBus();
    if (!bus.isConnected())
        return nullptr;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
        QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("Inhibit"));
    call << QStringLiteral("sleep:idle") << who << why << QStringLiteral("block");
    const QDBusMessage reply = bus.call(call, QDBus::Block, kAnswerWithinMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1)
        return nullptr;
    const auto descriptor = qdbus_cast<QDBusUnixFileDescriptor>(reply.arguments().constFirst());
    if (!descriptor.isValid())
        return nullptr;
    // Our own copy: the message's closes with it. Not inherited by a program started later.
    const int fd = ::fcntl(descriptor.fileDescriptor(), F_DUPFD_CLOEXEC, 0);
    if (fd < 0)
        return nullptr;
    return std::make_unique<InhibitorLock>(fd);
}

} // namespace varnel::platform
