#pragma once

#include "close_during_wait.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>

namespace varnel {

// The login window, where the program starts. Every control is named as in the design and
// carries that name as its objectName. Created with new: a successful login (or any accepted
// close) releases it.
class frmLogin : public QWidget {
    Q_OBJECT
public:
    // Builds the window and runs its load step (fill from the saved login) before it can be
    // shown.
    explicit frmLogin(QWidget* parent = nullptr);
    ~frmLogin() override;

    QLabel* lblLabels[2] = {nullptr, nullptr}; // "手机号:", "密码:"
    QLineEdit* mobile = nullptr;
    QLineEdit* txtpass = nullptr;
    QCheckBox* Check1 = nullptr;      // 记住手机号/密码
    QPushButton* cmdOK = nullptr;     // 登 录 (Enter)
    QPushButton* cmdCancel = nullptr; // 注 册
    QPushButton* Command1 = nullptr;  // 官 网
    QPushButton* Command2 = nullptr;  // 说 明 (Esc)

    // Event handlers, public so that tests can drive them like a click.
    void Form_Load();
    void mobile_Change();
    void cmdOK_Click();
    void cmdCancel_Click();
    void Command1_Click();
    void Command2_Click();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildLayout();

    CloseDuringWait closeRule_{this};
};

} // namespace varnel
