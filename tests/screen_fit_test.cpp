// Both windows on the screen this run was given (VARNEL_TEST_SCREEN in device pixels and
// QT_SCALE_FACTOR, one ctest entry per pair): the frame within the screen's available area and
// every control reachable by scrolling; where the form fits, the design's size and no scroll bar.
#include "fit_to_screen.h"
#include "test_support.h"

#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace varnel;

namespace {

class ScreenFitTest : public ::testing::Test {
protected:
    test::CoreSeams coreSeams_;
    test::SavedLoginFolders folders_{coreSeams_};
    test::DesktopSeams desktopSeams_{test::DesktopSeams::MessageBoxes |
                                     test::DesktopSeams::Browser | test::DesktopSeams::FileDialogs};
};

struct WindowCase {
    const char* name;
    QSize design;
    QStringList tabOrder;
    std::function<QWidget*()> make;
};

QStringList TabOrderFrom(QWidget* first, QWidget* window) {
    QStringList order;
    QWidget* widget = first;
    do {
        if ((widget->focusPolicy() & Qt::TabFocus) && window->isAncestorOf(widget))
            order << widget->objectName();
        widget = widget->nextInFocusChain();
    } while (widget != first && order.size() < 100);
    return order;
}

TEST_F(ScreenFitTest, FrameWithinTheAvailableAreaAndEveryControlReachable) {
    const QStringList scrolling =
        QString::fromLatin1(qgetenv("VARNEL_EXPECT_SCROLL")).split(u',', Qt::SkipEmptyParts);
    const WindowCase cases[] = {
        {"frmquery",
         {648, 681},
         {"Text3", "Text4", "Command3", "Command5", "List1", "Text1", "Option1", "Option2",
          "Option3", "Option4", "Command1", "Command2", "Text5"},
         [] { return new frmquery(); }},
        {"frmLogin",
         {296, 236},
         {"mobile", "txtpass", "cmdOK", "cmdCancel", "Command1", "Command2", "Check1"},
         [] { return new frmLogin(); }},
    };
    for (const WindowCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<QWidget> window(c.make());
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        const QRect available = window->screen()->availableGeometry();
        EXPECT_TRUE(available.contains(window->frameGeometry()))
            << "frame " << window->frameGeometry().x() << "," << window->frameGeometry().y() << " "
            << window->frameGeometry().width() << "x" << window->frameGeometry().height() << " on "
            << available.width() << "x" << available.height();
        EXPECT_EQ(window->minimumSize(), window->maximumSize());

        QScrollArea* area = ScreenFitArea(window.get());
        ASSERT_EQ(area != nullptr, scrolling.contains(QString::fromLatin1(c.name)))
            << "screen " << available.width() << "x" << available.height();
        QWidget* first = window->findChild<QWidget*>(c.tabOrder.first());
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(TabOrderFrom(first, window.get()), c.tabOrder);
        if (!area) {
            EXPECT_EQ(window->size(), c.design);
            continue;
        }
        // The form keeps the design: its size, and every control where it was.
        EXPECT_EQ(area->widget()->size(), c.design);
        EXPECT_LT(window->height(), c.design.height());
        EXPECT_EQ(window->findChild<QWidget*>(c.tabOrder.first())->window(), window.get());
        if (auto* main = qobject_cast<frmquery*>(window.get())) {
            EXPECT_EQ(main->Frame2->geometry(), QRect(8, 272, 633, 401));
            EXPECT_EQ(main->Frame2->parentWidget(), area->widget());
            EXPECT_EQ(main->Text1->parentWidget(), main->Frame2);
        }

        // Each control comes into view as it takes the focus (by Tab or a click).
        QWidget* viewport = area->viewport();
        for (const QString& name : c.tabOrder) {
            SCOPED_TRACE(name.toStdString());
            auto* control = window->findChild<QWidget*>(name);
            control->setFocus(Qt::TabFocusReason);
            ASSERT_TRUE(control->hasFocus());
            const QRect shown(control->mapTo(viewport, QPoint(0, 0)), control->size());
            const QRect wanted = shown.size().height() <= viewport->height() &&
                                         shown.size().width() <= viewport->width()
                                     ? shown
                                     : QRect(shown.topLeft(), QSize(1, 1));
            EXPECT_TRUE(viewport->rect().contains(wanted))
                << shown.x() << "," << shown.y() << " in " << viewport->width() << "x"
                << viewport->height();
        }
        // The far corner is reachable with the scroll bars alone.
        area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
        area->horizontalScrollBar()->setValue(area->horizontalScrollBar()->maximum());
        const QPoint corner =
            area->widget()->mapTo(viewport, QPoint(c.design.width() - 1, c.design.height() - 1));
        EXPECT_TRUE(viewport->rect().contains(corner)) << corner.x() << "," << corner.y();
    }
}

} // namespace
