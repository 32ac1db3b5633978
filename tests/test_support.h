#pragma once

// Helpers of the test programs that drive the windows, on top of test_support_core.h.
#include "browser_seam.h"
#include "frmlogin.h"
#include "frmquery.h"
#include "message_box_seam.h"
#include "opensave_seam.h"
#include "test_support_core.h"

#include <QApplication>
#include <QTemporaryDir>

#include <memory>

namespace varnel::test {

// Installs the message boxes, file choosers and browser helper a test asks for; the test's one
// guard (CoreSeams, which LocalServiceSuite holds) puts them back with every other seam.
class DesktopSeams {
public:
    enum Install : unsigned { MessageBoxes = 1, FileDialogs = 2, Browser = 4 };
    explicit DesktopSeams(unsigned install) {
        if (install & MessageBoxes)
            message_box_seam::Install();
        if (install & FileDialogs)
            file_dialog_seam::Install();
        if (install & Browser)
            browser_seam::Install();
    }
};

// A main window, logged in at the suite's service, with a result file in a folder of the test's
// own and the shortest delay.
class WindowRunSuite : public LocalServiceSuite {
protected:
    void SetUp() override {
        LocalServiceSuite::SetUp();
        LogIn(); // another test may have logged in elsewhere: the cookies are shared
        ASSERT_TRUE(folder_.isValid());
        ResetService(100000);
        window_ = std::make_unique<frmquery>();
        window_->Text5->setText(QStringLiteral("10"));
        window_->Text4->setText(ResultPath());
    }
    void TearDown() override { window_.reset(); }

    QString ResultPath(const QString& name = QStringLiteral("结果.txt")) const {
        return folder_.filePath(name);
    }

    DesktopSeams desktopSeams_{DesktopSeams::MessageBoxes | DesktopSeams::FileDialogs};
    QTemporaryDir folder_;
    std::unique_ptr<frmquery> window_;
};

inline frmquery* FindMainWindow() {
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (auto* main = qobject_cast<frmquery*>(window))
            return main;
    }
    return nullptr;
}

inline frmLogin* FindLoginWindow() {
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (auto* login = qobject_cast<frmLogin*>(window))
            return login;
    }
    return nullptr;
}

// Text1 as QPlainTextEdit keeps it: each CR LF is one block break.
inline QString BoxLines(const QStringList& lines) {
    QString text;
    for (const QString& line : lines)
        text += line + u'\n';
    return text;
}

} // namespace varnel::test
