// While a request waits for its reply the windows repaint and timers run, but clicks and keys
// wait until the reply is in.
#include "lookup_kind.h"
#include "module1.h"
#include "test_support.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <functional>

#ifdef VARNEL_HAVE_QPA_HEADERS
#include <qpa/qwindowsysteminterface.h>
#endif

#include <gtest/gtest.h>

using namespace varnel;
using namespace std::chrono_literals;

namespace {

const QString kUtf8 = QStringLiteral("utf-8");

class HeldInputTest : public test::LocalServiceSuite {};

// Counts what reaches it.
class Probe : public QWidget {
public:
    int paints = 0;
    int inputs = 0;
    std::function<void()> onInput;

protected:
    void paintEvent(QPaintEvent*) override { ++paints; }
    void keyPressEvent(QKeyEvent*) override { Input(); }
    void mousePressEvent(QMouseEvent*) override { Input(); }

private:
    void Input() {
        ++inputs;
        if (onInput)
            onInput();
    }
};

TEST_F(HeldInputTest, WindowsRepaintAndTimersRunWhileInputWaitsForTheReply) {
    Probe probe;
    probe.resize(200, 100);
    probe.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&probe));
    QApplication::processEvents();
    const int paintsBefore = probe.paints;

    int ticks = 0;
    QTimer timer;
    timer.setInterval(20);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        ++ticks;
        probe.update();
#ifdef VARNEL_HAVE_QPA_HEADERS
        if (ticks == 1) {
            // The road real input takes: the window system's queue.
            QWindow* window = probe.windowHandle();
            QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::AsynchronousDelivery>(
                window, QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
            QWindowSystemInterface::handleMouseEvent<QWindowSystemInterface::AsynchronousDelivery>(
                window, QPointF(10, 10), window->mapToGlobal(QPointF(10, 10)), Qt::LeftButton,
                Qt::LeftButton, QEvent::MouseButtonPress);
        }
#endif
    });
    timer.start();

    service_->SetSlowDelay(400ms);
    service_->SetFault(local::Fault::Slow, "/pcbatch/query_ip.php", 0, 1);
    const QString reply =
        PostBody(LookupAddress(LookupKind::ip), LookupBody(LookupKind::ip, "8.8.8.8"), kUtf8);
    const int inputsDuringRequest = probe.inputs;
    timer.stop();

    EXPECT_FALSE(reply.isEmpty());
    EXPECT_GE(ticks, 5);
    EXPECT_GT(probe.paints, paintsBefore);
    EXPECT_EQ(inputsDuringRequest, 0);
#ifdef VARNEL_HAVE_QPA_HEADERS
    QElapsedTimer waited;
    waited.start();
    while (probe.inputs < 2 && waited.elapsed() < 2000)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(probe.inputs, 2);
#else
    GTEST_SKIP() << "Qt platform headers missing (qt6-base-private-dev): input not injected";
#endif
}

// The pause is where the window answers during a run: a click that comes through the window
// system's queue in the middle of a pause is handled before the pause returns.
TEST_F(HeldInputTest, AClickDuringAPauseIsHandledBeforeItEnds) {
#ifdef VARNEL_HAVE_QPA_HEADERS
    Probe probe;
    probe.resize(200, 100);
    probe.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&probe));
    QApplication::processEvents();

    QTimer::singleShot(100, [&] {
        QWindow* window = probe.windowHandle();
        QWindowSystemInterface::handleMouseEvent<QWindowSystemInterface::AsynchronousDelivery>(
            window, QPointF(10, 10), window->mapToGlobal(QPointF(10, 10)), Qt::LeftButton,
            Qt::LeftButton, QEvent::MouseButtonPress);
    });
    QElapsedTimer pause;
    qint64 handledAt = -1;
    probe.onInput = [&] { handledAt = pause.elapsed(); };
    pause.start();
    DelayMs(1000);
    EXPECT_GE(pause.elapsed(), 1000);
    EXPECT_EQ(probe.inputs, 1);
    // Handled while the pause still ran, not by the dispatch after its timer fired.
    EXPECT_GE(handledAt, 100);
    EXPECT_LT(handledAt, 900) << "the click waited for the end of the pause";
#else
    GTEST_SKIP() << "Qt platform headers missing (qt6-base-private-dev): input not injected";
#endif
}

} // namespace
