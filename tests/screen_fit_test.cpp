// The windows on the screen this run was given (VARNEL_TEST_SCREEN in device pixels and
// QT_SCALE_FACTOR, one ctest entry per pair): the frame within the screen's available area and
// every control reachable by scrolling; where the form fits, the design's size and no scroll bar.
#include "fit_to_screen.h"
#include "frmcolumn.h"
#include "message_box_seam.h"
#include "test_support.h"

#include <QFileDialog>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace varnel;

namespace {

// The order of the members matters: the login folders are built on the core seams, so these come
// first and are destroyed after them.
class ScreenFitTest : public ::testing::Test {
protected:
    test::CoreSeams coreSeams_;
    test::SavedLoginFolders folders_{coreSeams_};
    test::DesktopSeams desktopSeams_{test::DesktopSeams::MessageBoxes |
                                     test::DesktopSeams::Browser | test::DesktopSeams::FileDialogs};
};

// The first name in tabOrder is also where the walk through the focus chain starts. make returns a
// new window that the caller has to own.
struct WindowCase {
    const char* name;
    QSize design;
    QStringList tabOrder;
    std::function<QWidget*()> make;
};

// The focus chain is a ring, so the walk ends when it is back at the first widget; the limit of
// 100 bounds the list. The window itself is left out, as it is not its own ancestor. Any extra
// widget that takes Tab, such as a scroll area put around the form, would appear in the list and
// fail the comparison.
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
    // Names, split by commas, of the windows that have to scroll on this screen. Unset or empty
    // gives an empty list, and then no window may scroll.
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
        {"frmcolumn",
         {440, 280},
         {"lstColumns", "cmdOK", "cmdCancel"},
         [] {
             ImportTable table;
             table.format = ImportFormat::Csv;
             table.columns = {{0, {"姓名", "张三"}, {}}, {2, {"IP", "8.8.8.8"}, {}}};
             return new frmcolumn(table);
         }},
    };
    for (const WindowCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<QWidget> window(c.make());
        window->show();
        window->activateWindow();
        // A control has the focus only while its window is the active one, so the focus checks
        // below would fail without this wait.
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        const QRect available = window->screen()->availableGeometry();
        // The frame includes the title bar and borders, and the available area leaves out panels
        // and task bars; both have to be compared on a window already shown.
        EXPECT_TRUE(available.contains(window->frameGeometry()))
            << "frame " << window->frameGeometry().x() << "," << window->frameGeometry().y() << " "
            << window->frameGeometry().width() << "x" << window->frameGeometry().height() << " on "
            << available.width() << "x" << available.height();
        // Equal limits mean that the user cannot resize the window.
        EXPECT_EQ(window->minimumSize(), window->maximumSize());

        QScrollArea* area = ScreenFitArea(window.get());
        // Checked both ways: a missing scroll area fails, and so does one on a screen where the
        // form fits.
        ASSERT_EQ(area != nullptr, scrolling.contains(QString::fromLatin1(c.name)))
            << "screen " << available.width() << "x" << available.height();
        QWidget* first = window->findChild<QWidget*>(c.tabOrder.first());
        ASSERT_NE(first, nullptr);
        // Holds with and without the scroll area: moving the form into one must not change the
        // order of the Tab key.
        EXPECT_EQ(TabOrderFrom(first, window.get()), c.tabOrder);
        if (!area) {
            EXPECT_EQ(window->size(), c.design);
            continue;
        }
        // The form keeps the design: its size, and every control where it was.
        EXPECT_EQ(area->widget()->size(), c.design);
        EXPECT_LT(window->height(), c.design.height());
        EXPECT_EQ(window->findChild<QWidget*>(c.tabOrder.first())->window(), window.get());
        // Only this window has the nested frame to check. A geometry is relative to the parent, so
        // the parents are checked as well: Frame2 ends at 8 + 633 = 641 across and 272 + 401 = 673
        // down, inside the 648 x 681 form.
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
            // Nothing here scrolls by hand; the area has to follow the focus by itself.
            control->setFocus(Qt::TabFocusReason);
            ASSERT_TRUE(control->hasFocus());
            const QRect shown(control->mapTo(viewport, QPoint(0, 0)), control->size());
            // A control larger than the viewport can never be wholly in view, so only its top left
            // pixel is required. One 300 high in a viewport of 200 is checked as a 1 x 1
            // rectangle.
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
        // The last pixel is at size minus one, (647, 680) for the 648 x 681 form; the point at the
        // full size would lie just outside.
        const QPoint corner =
            area->widget()->mapTo(viewport, QPoint(c.design.width() - 1, c.design.height() - 1));
        EXPECT_TRUE(viewport->rect().contains(corner)) << corner.x() << "," << corner.y();
    }
}

// A message box: a short text as Qt lays it out; a service's error page of many lines scrolls
// inside a box within the available area, its OK button in view.
TEST_F(ScreenFitTest, AMessageTallerThanTheScreenScrollsWithItsButtonInView) {
    QString page;
    for (int i = 0; i < 150; ++i)
        page += QStringLiteral("<p>服务器错误 %1</p>\n").arg(i);
    for (const QString& text : {QStringLiteral("本次批量查询结束"), page}) {
        // The short text has 8 characters and the page over 2000, so 100 tells them apart.
        const bool tall = text.size() > 100;
        SCOPED_TRACE(tall ? "error page" : "short");
        const std::unique_ptr<QMessageBox> box(
            CreateMessageBox(text, QStringLiteral("Varnel"), QMessageBox::NoIcon));
        // Shown and not executed: exec would wait for a click and never return to the checks.
        box->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(box.get()));
        // Lets pending layout and resize events finish, so that the geometry read next is the
        // final one.
        QApplication::processEvents();
        const QRect available = box->screen()->availableGeometry();
        EXPECT_TRUE(available.contains(box->frameGeometry()))
            << box->frameGeometry().y() << " " << box->frameGeometry().height() << " on "
            << available.height();
        QScrollArea* area = MessageFitArea(box.get());
        ASSERT_EQ(area != nullptr, tall);
        QAbstractButton* ok = box->button(QMessageBox::Ok);
        ASSERT_NE(ok, nullptr);
        EXPECT_TRUE(box->rect().contains(QRect(ok->mapTo(box.get(), QPoint(0, 0)), ok->size())));
        if (!area)
            continue;
        // The object name Qt itself gives to the label with the text.
        auto* label = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        ASSERT_NE(label, nullptr);
        // The full text is still there: the page was made to scroll, not cut.
        EXPECT_EQ(label->text(), text);
        EXPECT_GT(area->verticalScrollBar()->maximum(), 0);
        area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
        const QPoint end = label->mapTo(area->viewport(), QPoint(0, label->height() - 1));
        EXPECT_TRUE(area->viewport()->rect().contains(end));
    }
}

// Qt's file chooser (the Linux one): no larger than the available area, within it.
TEST_F(ScreenFitTest, TheFileChooserStaysWithinTheAvailableArea) {
    QFileDialog dialog(nullptr, QStringLiteral("保存文件到"));
    // A native dialog is drawn by the platform, and the widget's frame and buttons would say
    // nothing about it.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    FitResizableToScreen(&dialog);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    const QRect available = dialog.screen()->availableGeometry();
    EXPECT_TRUE(available.contains(dialog.frameGeometry()))
        << dialog.frameGeometry().width() << "x" << dialog.frameGeometry().height() << " on "
        << available.width() << "x" << available.height();
    for (QAbstractButton* button : dialog.findChildren<QAbstractButton*>()) {
        // Hidden buttons have no meaningful place, and the tool buttons of the chooser are not
        // push buttons; what remains are those such as save and cancel.
        if (!button->isVisible() || !qobject_cast<QPushButton*>(button))
            continue;
        const QRect place(button->mapTo(&dialog, QPoint(0, 0)), button->size());
        EXPECT_TRUE(dialog.rect().contains(place)) << button->text().toStdString();
    }
}

} // namespace
