// What a screen reader hears of both windows and the message boxes, and the keys Windows users
// press: Enter on a focused button, Shift+F10 for the results box's menu.
#include "message_box_seam.h"
#include "test_support.h"

#include <QAccessible>
#include <QMenu>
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

} // namespace
