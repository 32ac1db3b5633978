/*
 * Builds the main window's controls once, during construction, and wires the start button to its
 * batch handler. BuildLayout makes the four group boxes first because the later controls take them
 * as parents, and Make joins creation, parentage and naming in one step. The member pointers are
 * null until that has run.
 */
#include "frmquery.h"

namespace varnel {

namespace {
// Passes the parent last, where these Qt constructors expect it: with no extra arguments Label9
// becomes QLabel(Frame3). The parent deletes the widget, so the returned pointer carries no
// ownership.
template <typename T, typename... Args>
T* Make(QWidget* parent, const char* name, Args&&... args) {
    auto* widget = new T(std::forward<Args>(args)..., parent);
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}
} // namespace

frmquery::frmquery(QWidget* parent) : QWidget(parent) { BuildLayout(); }
frmquery::~frmquery() = default;

void frmquery::BuildLayout() {
    setObjectName(QStringLiteral("frmquery"));
    Frame1 = Make<QGroupBox>(this, "Frame1", QStringLiteral("查询设置"));
    Frame2 = Make<QGroupBox>(this, "Frame2", QStringLiteral("查询结果"));
    Frame3 = Make<QGroupBox>(this, "Frame3", QStringLiteral("帐户信息"));
    Frame4 = Make<QGroupBox>(this, "Frame4", QStringLiteral("网络延时设置"));
    Label3 = Make<QLabel>(Frame3, "Label3", QStringLiteral("用户名："));
    Label9 = Make<QLabel>(Frame3, "Label9");
    Label8 = Make<QLabel>(Frame3, "Label8", QStringLiteral("查询点数："));
    Label10 = Make<QLabel>(Frame3, "Label10");
    Command1 = Make<QPushButton>(Frame3, "Command1", QStringLiteral("刷 新"));
    Command2 = Make<QPushButton>(Frame3, "Command2", QStringLiteral("购买点数"));
    Label6 = Make<QLabel>(Frame4, "Label6", QStringLiteral("单个查询间隔时间                  不能小于10"));
    Text5 = Make<QLineEdit>(Frame4, "Text5", QStringLiteral("50"));
    Label7 = Make<QLabel>(Frame4, "Label7", QStringLiteral("1秒=1000"));
    Label4 = Make<QLabel>(Frame1, "Label4", QStringLiteral("打开的文件:"));
    Text3 = Make<QLineEdit>(Frame1, "Text3");
    Label5 = Make<QLabel>(Frame1, "Label5", QStringLiteral("保存的文件:"));
    Text4 = Make<QLineEdit>(Frame1, "Text4");
    Command3 = Make<QPushButton>(Frame1, "Command3", QStringLiteral("导入文件"));
    Label1 = Make<QLabel>(Frame1, "Label1");
    Label2 = Make<QLabel>(Frame1, "Label2");
    Line1 = Make<QFrame>(Frame1, "Line1");
    // Sharing the parent Frame1 makes the four option buttons mutually exclusive, by Qt's default
    // for radio buttons. None is checked here.
    Option1 = Make<QRadioButton>(Frame1, "Option1", QStringLiteral("银行卡归属地"));
    Option2 = Make<QRadioButton>(Frame1, "Option2", QStringLiteral("手机归属地"));
    Option3 = Make<QRadioButton>(Frame1, "Option3", QStringLiteral("IP归属地"));
    Option4 = Make<QRadioButton>(Frame1, "Option4", QStringLiteral("身份证行政区划"));
    Command5 = Make<QPushButton>(Frame1, "Command5", QStringLiteral("开始查询"));
    List1 = Make<QListWidget>(Frame2, "List1");
    Text1 = Make<QPlainTextEdit>(Frame2, "Text1");
    // Runs last, as Command5 must exist before it can be connected.
    connect(Command5, &QPushButton::clicked, this, &frmquery::Command5_Click);
}

void frmquery::Command1_Click() {}
void frmquery::Command2_Click() {}
void frmquery::Command3_Click() {}
void frmquery::Text5_Change() {}

} // namespace varnel
