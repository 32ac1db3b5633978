#include "frmlogin.h"

#include "browser.h"
#include "frmquery.h"
#include "login.h"
#include "message_box.h"
#include "program_icon.h"
#include "protocol.h"
#include "saved_login.h"
#include "twips.h"

#include <QCloseEvent>
#include <QKeyEvent>

namespace varnel {

namespace {
template <typename T, typename... Args>
T* Make(QWidget* parent, const char* name, const QRect& place, Args&&... args) {
    auto* widget = new T(std::forward<Args>(args)..., parent);
    widget->setObjectName(QString::fromLatin1(name));
    widget->setGeometry(place);
    return widget;
}

const QString kNotSavedMessage =
    QStringLiteral("无法保存登录信息（login.kvr），本次登录照常进行。");
// Unticked while the desktop's keyring could not be reached: the user removes it by hand.
const QString kKeyringPasswordLeftMessage =
    QStringLiteral("无法从系统密钥环中删除保存的密码（“Varnel 登录密码”），请在密钥环管理程序中"
                   "手动删除。本次登录照常进行。");
} // namespace

frmLogin::frmLogin(QWidget* parent) : QWidget(parent) {
    BuildLayout();
    Form_Load();
}

frmLogin::~frmLogin() = default;

void frmLogin::BuildLayout() {
    setObjectName(QStringLiteral("frmLogin"));
    setWindowTitle(QStringLiteral("Varnel - 登录"));
    setWindowIcon(ProgramIcon());
    // Fixed border, close box only.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(Twips(4440), Twips(3540));
    // Released on close: after a successful login the main window is all that is left.
    setAttribute(Qt::WA_DeleteOnClose);

    // One control array: both labels carry its name, told apart by their "index".
    lblLabels[0] =
        Make<QLabel>(this, "lblLabels", TwipsRect(600, 390, 720, 270), QStringLiteral("手机号:"));
    lblLabels[0]->setProperty("index", 0);
    mobile = Make<QLineEdit>(this, "mobile", TwipsRect(1514, 360, 2341, 345));
    lblLabels[1] =
        Make<QLabel>(this, "lblLabels", TwipsRect(600, 1080, 480, 270), QStringLiteral("密码:"));
    lblLabels[1]->setProperty("index", 1);
    txtpass = Make<QLineEdit>(this, "txtpass", TwipsRect(1514, 1005, 2341, 345));
    txtpass->setEchoMode(QLineEdit::Password);
    // No drops: a file dragged onto the login window is not taken as a number or a password.
    mobile->setAcceptDrops(false);
    txtpass->setAcceptDrops(false);
    txtpass->setStyleSheet(QStringLiteral("lineedit-password-character: 42")); // "*"
    Check1 = Make<QCheckBox>(this, "Check1", TwipsRect(1545, 1560, 1815, 271),
                             QStringLiteral("记住手机号/密码"));
    cmdOK =
        Make<QPushButton>(this, "cmdOK", TwipsRect(1680, 2160, 1140, 440), QStringLiteral("登 录"));
    cmdCancel = Make<QPushButton>(this, "cmdCancel", TwipsRect(3000, 3000, 1020, 375),
                                  QStringLiteral("注 册"));
    Command1 = Make<QPushButton>(this, "Command1", TwipsRect(1680, 3000, 1020, 375),
                                 QStringLiteral("官 网"));
    Command2 = Make<QPushButton>(this, "Command2", TwipsRect(360, 3000, 1020, 375),
                                 QStringLiteral("说 明"));
    // Enter on a focused button presses that button, elsewhere "登 录" (keyPressEvent).
    for (QPushButton* button : {cmdOK, cmdCancel, Command1, Command2})
        button->setAutoDefault(true);
    cmdOK->setDefault(true);

    setTabOrder(mobile, txtpass);
    setTabOrder(txtpass, cmdOK);
    setTabOrder(cmdOK, cmdCancel);
    setTabOrder(cmdCancel, Command1);
    setTabOrder(Command1, Command2);
    setTabOrder(Command2, Check1);
    mobile->setFocus();

    connect(mobile, &QLineEdit::textChanged, this, &frmLogin::mobile_Change);
    connect(cmdOK, &QPushButton::clicked, this, &frmLogin::cmdOK_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmLogin::cmdCancel_Click);
    connect(Command1, &QPushButton::clicked, this, &frmLogin::Command1_Click);
    connect(Command2, &QPushButton::clicked, this, &frmLogin::Command2_Click);
}

void frmLogin::Form_Load() {
    const auto saved = ReadSavedLogin();
    if (!saved)
        return;
    mobile->setText(saved->MobileNumber); // runs the change check, as typing does
    txtpass->setText(saved->Password);
    Check1->setChecked(true);
}

void frmLogin::mobile_Change() {
    if (!IsLoginMobileNumber(mobile->text()))
        ShowMessage(LoginMobileNumberWarning());
}

void frmLogin::cmdOK_Click() {
    const SavedLoginWrite saved =
        WriteSavedLogin(Check1->isChecked(), mobile->text(), txtpass->text());
    if (!saved)
        ShowMessage(kNotSavedMessage);
    else if (saved.keyringPasswordLeft)
        ShowMessage(kKeyringPasswordLeftMessage);

    const LoginResult login = LogInAtService(mobile->text(), txtpass->text());
    // The user closed the window while waiting: honour that and do nothing else.
    if (closeRule_.StopAfterWait())
        return;

    switch (login.outcome) {
    case LoginResult::Outcome::Unreachable:
        ShowMessage(ServiceUnreachableMessage());
        return;
    case LoginResult::Outcome::Refused:
        ShowMessage(login.message);
        return;
    case LoginResult::Outcome::Accepted:
        break;
    }
    // No owner: the main window outlives this one. Not deleted on close, since a batch may
    // still be running on its stack; the program start releases it.
    auto* main = new frmquery();
    main->Label9->setText(login.userName);
    main->Label10->setText(login.points);
    main->show();
    close();
}

void frmLogin::cmdCancel_Click() {
    OpenInBrowser(PageAddress(Page::Registration));
}

void frmLogin::Command1_Click() {
    OpenInBrowser(PageAddress(Page::Home));
}

void frmLogin::Command2_Click() {
    OpenInBrowser(PageAddress(Page::Instructions));
}

void frmLogin::keyPressEvent(QKeyEvent* event) {
    // Keys the focused control leaves alone: Enter is the default button, Esc the cancel one.
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        cmdOK->click();
        return;
    case Qt::Key_Escape:
        Command2->click();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

void frmLogin::closeEvent(QCloseEvent* event) {
    closeRule_.OnCloseEvent(event);
}

} // namespace varnel
