// What a screen reader hears of both windows and the message boxes, and the keys Windows users
// press: Enter on a focused button, Shift+F10 for the results box's menu.
#include "frmcolumn.h"
#include "message_box_seam.h"
#include "test_support.h"

#include <QAccessible>
#include <QMenu>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <memory>

using namespace varnel;

namespace {

struct Heard {
    QString name;
    QAccessible::Role role;
    bool operator==(const Heard&) const = default;
};

void PrintTo(const Heard& heard, std::ostream* out) {
    *out << '"' << heard.name.toStdString() << "\" role 0x" << std::hex << heard.role;
}

// Every focusable control that the window's accessibility tree holds, by objectName.
QMap<QString, Heard> FocusableInTree(QWidget* window) {
    QMap<QString, Heard> heard;
    const std::function<void(QAccessibleInterface*)> walk = [&](QAccessibleInterface* node) {
        auto* widget = qobject_cast<QWidget*>(node->object());
        if (widget && (widget->focusPolicy() & Qt::TabFocus) && !widget->objectName().isEmpty())
            heard.insert(widget->objectName(), {node->text(QAccessible::Name), node->role()});
        for (int i = 0; i < node->childCount(); ++i)
            if (QAccessibleInterface* child = node->child(i))
                walk(child);
    };
    walk(QAccessible::queryAccessibleInterface(window));
    return heard;
}

class DeskTest : public test::LocalServiceSuite {
protected:
    test::DesktopSeams desktopSeams_{test::DesktopSeams::MessageBoxes |
                                     test::DesktopSeams::Browser | test::DesktopSeams::FileDialogs};
    test::SavedLoginFolders folders_{coreSeams_};
};

TEST_F(DeskTest, EveryFocusableControlIsNamedAsASightedUserReadsIt) {
    using R = QAccessible::Role;
    const QMap<QString, Heard> mainTable{
        {"Text3", {"打开的文件:", R::EditableText}},
        {"Text4", {"保存的文件:", R::EditableText}},
        {"Command3", {"导入文件", R::Button}},
        {"Command5", {"开始查询", R::Button}},
        {"List1", {"待查询数据", R::List}},
        {"Text1", {"查询结果", R::EditableText}},
        {"Option1", {"银行卡归属地", R::RadioButton}},
        {"Option2", {"手机归属地", R::RadioButton}},
        {"Option3", {"IP归属地", R::RadioButton}},
        {"Option4", {"身份证行政区划", R::RadioButton}},
        {"Command1", {"刷 新", R::Button}},
        {"Command2", {"购买点数", R::Button}},
        {"Text5", {"单个查询间隔时间                  不能小于10", R::EditableText}},
    };
    const QMap<QString, Heard> loginTable{
        {"mobile", {"手机号:", R::EditableText}},
        {"txtpass", {"密码:", R::EditableText}},
        {"cmdOK", {"登 录", R::Button}},
        {"cmdCancel", {"注 册", R::Button}},
        {"Command1", {"官 网", R::Button}},
        {"Command2", {"说 明", R::Button}},
        {"Check1", {"记住手机号/密码", R::CheckBox}},
    };
    frmquery main;
    main.show();
    const QMap<QString, Heard> heardMain = FocusableInTree(&main);
    EXPECT_EQ(heardMain.keys(), mainTable.keys());
    for (auto it = mainTable.cbegin(); it != mainTable.cend(); ++it)
        EXPECT_EQ(heardMain.value(it.key()), it.value()) << it.key().toStdString();

    auto* login = new frmLogin();
    login->show();
    const QMap<QString, Heard> heardLogin = FocusableInTree(login);
    EXPECT_EQ(heardLogin.keys(), loginTable.keys());
    for (auto it = loginTable.cbegin(); it != loginTable.cend(); ++it)
        EXPECT_EQ(heardLogin.value(it.key()), it.value()) << it.key().toStdString();
    delete login;

    // The import's column dialog.
    ImportTable table;
    table.format = ImportFormat::Csv;
    table.columns = {{0, {"姓名", "张三"}, {}}, {2, {"IP", "8.8.8.8"}, {}}};
    frmcolumn columns(table);
    columns.show();
    const QMap<QString, Heard> heardColumns = FocusableInTree(&columns);
    const QMap<QString, Heard> columnTable{
        {"lstColumns", {columns.Label1->text(), R::Tree}},
        {"cmdOK", {"确定", R::Button}},
        {"cmdCancel", {"取消", R::Button}},
    };
    EXPECT_EQ(heardColumns.keys(), columnTable.keys());
    for (auto it = columnTable.cbegin(); it != columnTable.cend(); ++it)
        EXPECT_EQ(heardColumns.value(it.key()), it.value()) << it.key().toStdString();

    // The captions stay as the design has them: no mnemonic, no text changed.
    EXPECT_EQ(main.Label4->text(), "打开的文件:");
    EXPECT_EQ(main.Label6->buddy(), main.Text5);

    // The count and progress are read as their text, and as nothing while they are empty.
    for (QLabel* label : {main.Label1, main.Label2}) {
        QAccessibleInterface* node = QAccessible::queryAccessibleInterface(label);
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->role(), R::StaticText);
        EXPECT_EQ(node->text(QAccessible::Name), "") << label->objectName().toStdString();
        label->setText(QStringLiteral("共导入待查询数据： 12"));
        EXPECT_EQ(node->text(QAccessible::Name), "共导入待查询数据： 12");
    }
}

TEST(MessageBoxSpeech, ABoxIsAnnouncedWithItsText) {
    const std::unique_ptr<QMessageBox> box(CreateMessageBox(
        QStringLiteral("本次批量查询结束"), QStringLiteral("Varnel"), QMessageBox::NoIcon));
    box->show();
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(box.get());
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->role(), QAccessible::AlertMessage);
    EXPECT_EQ(node->text(QAccessible::Name), "Varnel");
    EXPECT_EQ(node->text(QAccessible::Description), "本次批量查询结束");
    EXPECT_EQ(node->text(QAccessible::Value), "本次批量查询结束");
}

// ---- Keyboard ----

TEST_F(DeskTest, EnterOnAFocusedButtonPressesItAndElsewhereTheDefaultButton) {
    frmquery main;
    main.show();
    main.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
    // Import and start answer at once here (no file chosen, no result file).
    file_dialog_seam::Enqueue({std::nullopt});
    for (QPushButton* button : {main.Command1, main.Command2, main.Command3, main.Command5}) {
        for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
            SCOPED_TRACE(button->objectName().toStdString() +
                         (key == Qt::Key_Enter ? " keypad" : ""));
            file_dialog_seam::Enqueue({std::nullopt});
            button->setFocus();
            ASSERT_TRUE(button->hasFocus());
            QSignalSpy pressed(button, &QPushButton::clicked);
            QTest::keyClick(button, key);
            EXPECT_EQ(pressed.count(), 1);
        }
    }
    // In a field Enter presses nothing: the window has no default button.
    QList<std::shared_ptr<QSignalSpy>> spies;
    for (QPushButton* button : main.findChildren<QPushButton*>())
        spies << std::make_shared<QSignalSpy>(button, &QPushButton::clicked);
    main.Text3->setFocus();
    QTest::keyClick(main.Text3, Qt::Key_Return);
    for (const auto& spy : spies)
        EXPECT_EQ(spy->count(), 0);

    // The login window: Enter on a focused page button opens its page and logs nobody in;
    // Enter in the check box presses "登 录", the default button.
    auto* login = new frmLogin();
    login->show();
    login->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(login));
    QSignalSpy loggingIn(login->cmdOK, &QPushButton::clicked);
    QSignalSpy registering(login->cmdCancel, &QPushButton::clicked);
    login->cmdCancel->setFocus();
    QTest::keyClick(login->cmdCancel, Qt::Key_Return);
    EXPECT_EQ(registering.count(), 1);
    EXPECT_EQ(loggingIn.count(), 0);
    login->Check1->setFocus();
    QTest::keyClick(login->Check1, Qt::Key_Return);
    EXPECT_EQ(loggingIn.count(), 1);
    delete login;

    // The column dialog: Enter on a focused "取消" takes no column, as Esc does.
    ImportTable table;
    table.format = ImportFormat::Csv;
    table.columns = {{0, {"姓名", "张三"}, {}}, {2, {"IP", "8.8.8.8"}, {}}};
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<frmcolumn*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        auto closing = qScopeGuard([dialog] { dialog->accept(); });
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), dialog->cmdCancel);
        QTest::keyClick(dialog->cmdCancel, Qt::Key_Return);
        if (!dialog->isVisible())
            closing.dismiss();
    });
    EXPECT_EQ(ChooseImportColumn(table, nullptr), std::nullopt);
}

TEST_F(DeskTest, ShiftF10OpensTheResultsMenuAtTheTextCursor) {
    frmquery main;
    main.show();
    main.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
    main.Text1->setFocus();
    QString opened;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            opened = menu->objectName();
            menu->close();
        }
    });
    poll.start(10);
    QTest::keyClick(main.Text1, Qt::Key_F10, Qt::ShiftModifier);
    EXPECT_EQ(opened, "Text1Menu");
    // F10 alone and Ctrl+Shift+F10 are not the menu's.
    opened.clear();
    QTest::keyClick(main.Text1, Qt::Key_F10);
    QTest::keyClick(main.Text1, Qt::Key_F10, Qt::ShiftModifier | Qt::ControlModifier);
    QTest::qWait(30);
    EXPECT_EQ(opened, "");
}

// A question of the real box: Enter gives its default answer, Tab then Enter the other one, Esc
// its Esc answer (which answers these are is the question's own business).
TEST(QuestionKeys, EveryQuestionIsAnsweredWithTabEnterAndEsc) {
    struct Case {
        QList<Qt::Key> keys;
        const char* name;
    };
    const Case cases[] = {
        {{Qt::Key_Return}, "Enter"},
        {{Qt::Key_Tab, Qt::Key_Return}, "Tab Enter"},
        {{Qt::Key_Escape}, "Esc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<bool> expected;
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            // Whatever goes wrong below, the box closes and the test goes on.
            auto closing = qScopeGuard([box] { box->done(0); });
            ASSERT_TRUE(QTest::qWaitForWindowActive(box));
            QAbstractButton* answer = nullptr;
            bool escaped = false;
            for (const Qt::Key key : c.keys) {
                QWidget* focused = QApplication::focusWidget();
                ASSERT_NE(focused, nullptr);
                ASSERT_TRUE(box->isAncestorOf(focused));
                if (key == Qt::Key_Escape)
                    escaped = true;
                else if (key == Qt::Key_Return)
                    answer = qobject_cast<QAbstractButton*>(focused);
                QTest::keyClick(focused, key);
                if (key == Qt::Key_Tab)
                    EXPECT_NE(QApplication::focusWidget(), focused);
            }
            // Esc closes a question without an answer, which a yes/no question takes as no.
            if (escaped) {
                expected = false;
            } else {
                ASSERT_NE(answer, nullptr);
                expected = box->standardButton(answer) == QMessageBox::Yes;
            }
            if (!box->isVisible()) // answered by the keys
                closing.dismiss();
        });
        const bool yes =
            AskYesNo(QStringLiteral("问题"), QStringLiteral("Varnel"), QMessageBox::Question);
        ASSERT_TRUE(expected.has_value());
        EXPECT_EQ(yes, *expected);
    }
}

} // namespace
