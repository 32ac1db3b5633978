// The main window: layout, delay check, refresh and buy page, the import and the file chooser.
#include "browser.h"
#include "frmcolumn.h"
#include "frmquery.h"
#include "import.h"
#include "import_fixtures.h"
#include "local_query_service.h"
#include "message_box.h"
#include "opensave.h"
#include "pasted_list.h"
#include "service_base_url.h"
#include "test_support.h"
#include "text_files.h"
#include "twips.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QImageReader>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace varnel;

namespace {

// Fixture for tests that drive a live window: each test gets a new frmquery, an empty temporary
// folder and recorded replacements for message boxes, file choosers and the browser. A test queues
// the answers first, triggers the window, then reads back what was shown, asked or opened.
class MainWindowTest : public test::LocalServiceSuite {
protected:
    // A failed assertion here returns before the window is built, and the test framework then
    // skips the test body, so no test meets a null window_. TearDown still runs, which is harmless
    // on an empty pointer.
    void SetUp() override {
        LocalServiceSuite::SetUp();
        ASSERT_TRUE(folder_.isValid());
        window_ = std::make_unique<frmquery>();
        window_->show();
    }
    // The window goes first, while the service object is still there. Replies that a test queued
    // but never used are then dropped, so they cannot answer a later request.
    void TearDown() override {
        window_.reset();
        service_->ClearQueuedReplies();
    }

    // Writes the bytes unchanged: without the text flag "\r\n" stays as given on each platform,
    // and binary workbooks survive. The file is flushed and closed when the local QFile goes out
    // of scope, so the path can be read as soon as it is returned. A subfolder in the name must
    // exist already.
    QString WriteFile(const QString& name, const QByteArray& content) {
        const QString path = folder_.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        return path;
    }

    // Searches the window's children at any depth by object name. The result is null when no child
    // has both the name and the type, so a caller that is unsure must check it.
    template <typename T> T* Find(const char* name) {
        return window_->findChild<T*>(QString::fromLatin1(name));
    }

    // One import with the given answers of the open and the save chooser.
    void Import(const std::optional<QString>& importPath,
                const std::optional<QString>& resultPath = std::nullopt) {
        // Both answers must be queued before the click, because the whole import runs inside it.
        // They are handed out in order, so when the import ends before the result chooser, the
        // second one stays queued and would answer the next chooser.
        file_dialog_seam::Enqueue({importPath});
        file_dialog_seam::Enqueue({resultPath});
        QTest::mouseClick(Find<QPushButton>("Command3"), Qt::LeftButton);
    }

    QStringList ListItems() const {
        QStringList items;
        for (int i = 0; i < window_->List1->count(); ++i)
            items << window_->List1->item(i)->text();
        return items;
    }

    // Gives the object name of the checked option, or an empty string when none is checked, so a
    // single comparison covers both states.
    QString CheckedOption() const {
        for (QRadioButton* option :
             {window_->Option1, window_->Option2, window_->Option3, window_->Option4})
            if (option->isChecked())
                return option->objectName();
        return QString();
    }

    // Declared before window_, so it is destroyed after it: the folder and its files are removed
    // once the window is gone.
    QTemporaryDir folder_;
    // In force from construction on, so the window built later in SetUp already runs with them,
    // and no test blocks on a real dialog.
    test::DesktopSeams desktopSeams_{test::DesktopSeams::MessageBoxes |
                                     test::DesktopSeams::FileDialogs | test::DesktopSeams::Browser};
    std::unique_ptr<frmquery> window_;
};

// ---- Layout ----

TEST_F(MainWindowTest, WindowIsFixedWithCloseBoxCaptionAndIcon) {
    EXPECT_EQ(window_->objectName(), "frmquery");
    EXPECT_EQ(window_->windowTitle(), "Varnel V1.0.0");
    // At 15 twips a pixel, 9720 / 15 = 648 and 10215 / 15 = 681.
    EXPECT_EQ(window_->size(), QSize(648, 681)); // 9720 x 10215 twips
    // Equal minimum and maximum sizes are what keeps the user from resizing the window.
    EXPECT_EQ(window_->minimumSize(), window_->maximumSize());
    const Qt::WindowFlags flags = window_->windowFlags();
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    const QIcon icon = window_->windowIcon();
    ASSERT_FALSE(icon.isNull());
    EXPECT_EQ(icon.pixmap(QSize(32, 32)).size(), QSize(32, 32));
    // The list is compared in order, so the 32 px picture has to come first, not just be present.
    EXPECT_EQ(icon.availableSizes(), (QList<QSize>{QSize(32, 32), QSize(16, 16), QSize(256, 256)}));
    // The small sizes are the hand-drawn pixels, not the large picture scaled down.
    EXPECT_EQ(icon.pixmap(QSize(16, 16)).toImage().convertToFormat(QImage::Format_ARGB32),
              QImage(":/icons/varnel-16.xpm").convertToFormat(QImage::Format_ARGB32));
    EXPECT_EQ(QImage(":/icons/varnel-256.png").size(), QSize(256, 256));
}

// The Windows icon holds every size Explorer asks for, drawn as the pictures the Linux build
// uses: the hand-drawn 16 and 32 px ones and the 256 px rendering.
TEST(IconFiles, WindowsIconHoldsEverySizeOfTheSameDrawing) {
    const QString dir = QStringLiteral(VARNEL_RESOURCES_DIR);
    // Brings both sides to one pixel format before comparing: QImage treats images of different
    // formats as unequal even when they look the same, and XPM, PNG and icon files need not load
    // in the same one.
    const auto argb = [](const QImage& image) {
        return image.convertToFormat(QImage::Format_ARGB32);
    };
    QImageReader reader(dir + "/varnel.ico");
    ASSERT_TRUE(reader.canRead()) << reader.errorString().toStdString();
    QMap<int, QImage> images;
    // An icon file is a container of several pictures, so the reader has to be moved to each
    // index. Reading once would check only one of them.
    for (int i = 0; i < reader.imageCount(); ++i) {
        ASSERT_TRUE(reader.jumpToImage(i));
        const QImage image = reader.read();
        ASSERT_FALSE(image.isNull()) << i << ": " << reader.errorString().toStdString();
        EXPECT_EQ(image.width(), image.height());
        EXPECT_TRUE(image.hasAlphaChannel()) << image.width();
        // Keyed by width, which identifies a picture because each is checked to be square. The map
        // sorts its keys, so the expected list below is ascending whatever the order in the file.
        images.insert(image.width(), argb(image));
    }
    EXPECT_EQ(images.keys(), (QList<int>{16, 24, 32, 48, 64, 128, 256}));
    EXPECT_EQ(images.value(16), argb(QImage(dir + "/varnel-16.xpm")));
    EXPECT_EQ(images.value(32), argb(QImage(dir + "/varnel-32.xpm")));
    EXPECT_EQ(images.value(256), argb(QImage(dir + "/varnel-256.png")));
}

// Positions are given in twips relative to the parent and converted with TwipsRect. For List1,
// {120, 360, 2775, 5460} at 15 twips a pixel is x 8, y 24, width 185, height 364 inside Frame2.
TEST_F(MainWindowTest, ControlsSitAtTheirTwipsPlaces) {
    struct Case {
        const char* name;
        QRect twips;
    };
    const Case cases[] = {
        {"Frame3", {120, 158, 2895, 1935}},   {"Frame4", {120, 2280, 2895, 1575}},
        {"Frame1", {3120, 158, 6495, 3735}},  {"Frame2", {120, 4080, 9495, 6015}},
        {"Command1", {360, 1380, 975, 358}},  {"Text5", {1920, 548, 615, 270}},
        {"Text3", {1560, 360, 4575, 270}},    {"Command5", {2520, 3120, 1215, 400}},
        {"Option4", {4800, 2680, 1575, 255}}, {"List1", {120, 360, 2775, 5460}},
        {"Text1", {3000, 330, 6375, 5460}},
    };
    for (const Case& c : cases) {
        auto* widget = Find<QWidget>(c.name);
        // Fatal, because the geometry of a null widget would be read next. The name tells which
        // row of the table failed.
        ASSERT_NE(widget, nullptr) << c.name;
        EXPECT_EQ(widget->geometry(),
                  TwipsRect(c.twips.x(), c.twips.y(), c.twips.width(), c.twips.height()))
            << c.name;
    }
    EXPECT_EQ(Find<QFrame>("Line1")->geometry(), QRect(0, 160, 432, 1));
    // The parents matter as much as the numbers: the same coordinates under another parent would
    // put the control somewhere else in the window.
    EXPECT_EQ(window_->Option1->parentWidget(), window_->Frame1);
    EXPECT_EQ(window_->List1->parentWidget(), window_->Frame2);
}

TEST_F(MainWindowTest, StartStateColoursAndButtons) {
    EXPECT_EQ(window_->Text5->text(), "50");
    // The alignment value may carry vertical flags as well, so only the horizontal centre bit is
    // compared.
    EXPECT_EQ(window_->Text5->alignment() & Qt::AlignHCenter, Qt::AlignHCenter);
    EXPECT_EQ(window_->Label6->text(), "单个查询间隔时间                  不能小于10");
    EXPECT_TRUE(window_->Label6->wordWrap());
    EXPECT_EQ(window_->Label9->palette().color(QPalette::WindowText), QColor(0, 64, 0));
    EXPECT_EQ(window_->Label10->palette().color(QPalette::WindowText), QColor(0, 64, 0));
    // The background of this field is compared with the button colour of its own palette instead
    // of a fixed colour, so the check holds under any desktop theme.
    EXPECT_EQ(window_->Text3->palette().color(QPalette::Base),
              window_->Text3->palette().color(QPalette::Button));
    EXPECT_EQ(window_->Text4->palette().color(QPalette::Base),
              window_->Text4->palette().color(QPalette::Button));
    // An empty name means that no option is checked until the user or an import chooses one.
    EXPECT_EQ(CheckedOption(), "");
    EXPECT_EQ(window_->Text1->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    // A default or auto-default button can be pressed by Enter from another control of a dialog.
    // With both off, Enter in a text field starts no import or refresh by accident.
    for (QPushButton* button :
         {window_->Command1, window_->Command2, window_->Command3, window_->Command5}) {
        EXPECT_FALSE(button->isDefault()) << button->objectName().toStdString();
        EXPECT_FALSE(button->autoDefault()) << button->objectName().toStdString();
        EXPECT_TRUE(button->isEnabled());
    }
    // One group: switching one on switches the others off.
    window_->Option2->click();
    // Option2 was switched on just before. CheckedOption returns the first checked option, so it
    // would still say Option2 here if the two were not exclusive.
    window_->Option4->click();
    EXPECT_EQ(CheckedOption(), "Option4");
}

TEST_F(MainWindowTest, TabOrderAndTabLeavesTheResultsBox) {
    const QStringList expected{"Text3",    "Text4",    "Command3", "Command5", "List1",
                               "Text1",    "Option1",  "Option2",  "Option3",  "Option4",
                               "Command1", "Command2", "Text5"};
    // The focus chain is a ring through all widgets of the window, including labels, frames and
    // inner parts of controls. The walk starts at Text3 and keeps only the names under test that
    // accept Tab, which gives the order a user meets.
    QStringList order;
    QWidget* widget = window_->Text3;
    do {
        if ((widget->focusPolicy() & Qt::TabFocus) && expected.contains(widget->objectName()))
            order << widget->objectName();
        // The walk normally ends on returning to Text3. The bound on the number of names collected
        // also ends it once there are more than the 13 expected, and the comparison then fails
        // instead of the loop running on.
        widget = widget->nextInFocusChain();
    } while (widget != window_->Text3 && order.size() <= expected.size());
    EXPECT_EQ(order, expected);
    for (QWidget* label : window_->findChildren<QLabel*>())
        EXPECT_EQ(label->focusPolicy(), Qt::NoFocus);
    for (QWidget* frame : window_->findChildren<QGroupBox*>())
        EXPECT_EQ(frame->focusPolicy(), Qt::NoFocus);

    // Keyboard focus needs an active window, and activation may arrive only after events are
    // processed. The wait below covers that delay; without it the Tab key could be sent too early.
    window_->activateWindow();
    window_->Text1->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window_->Text1->hasFocus(); }));
    QTest::keyClick(window_->Text1, Qt::Key_Tab);
    EXPECT_TRUE(window_->Option1->hasFocus());
    // A multi-line editor would normally insert a tab character. An empty text shows that the key
    // only moved the focus.
    EXPECT_EQ(window_->Text1->toPlainText(), "");
}

// ---- Delay check ----

TEST_F(MainWindowTest, DelayCheckOnEveryChange) {
    struct Case {
        const char* text;
        bool refused;
    };
    // The boundary is checked after rounding: 9.5 counts as 10 and passes, while 8.5 is refused.
    // Text that is not a number passes, so the field can be empty or hold a lone "-" while the
    // user types. -40000 passes although -5 is refused, so being below ten is not the whole rule.
    const Case cases[] = {
        {"10", false}, {"11", false},   {"500", false}, {"9", true},      {"0", true},
        {"-5", true},  {"10.4", false}, {"9.5", false}, {"8.5", true},    {" 7 ", true},
        {"", false},   {"-", false},    {"abc", false}, {"99999", false}, {"-40000", false},
    };
    for (const Case& c : cases) {
        message_box_seam::ClearShown();
        // Setting the text by program triggers the check as well and returns after it has run, so
        // the results can be read straight away.
        window_->Text5->setText(QString::fromUtf8(c.text));
        if (c.refused) {
            // Exactly one message is expected. Putting 100 into the field is itself a change that
            // is checked again, and it must not raise a second box.
            EXPECT_EQ(message_box_seam::ShownTexts(), QStringList{"填写值不能小于10"}) << c.text;
            // value(0) yields an empty entry when nothing was shown, so a failed check above does
            // not turn into an access outside the list.
            EXPECT_EQ(message_box_seam::Shown().value(0).caption, "Varnel");
            EXPECT_EQ(window_->Text5->text(), "100") << c.text;
        } else {
            EXPECT_TRUE(message_box_seam::Shown().isEmpty()) << c.text;
            EXPECT_EQ(window_->Text5->text(), QString::fromUtf8(c.text));
        }
    }
}

// With "50" selected, pressing 5 leaves just "5", which is below ten. The check does not wait for
// a second digit, so the field jumps to 100 after the first key.
TEST_F(MainWindowTest, TypingOverTheDelayChecksTheFirstKeystroke) {
    window_->Text5->setFocus();
    window_->Text5->selectAll();
    QTest::keyClick(window_->Text5, Qt::Key_5);
    EXPECT_EQ(message_box_seam::ShownTexts(), QStringList{"填写值不能小于10"});
    EXPECT_EQ(window_->Text5->text(), "100");
}

// ---- Refresh and buy page ----

TEST_F(MainWindowTest, RefreshShowsSuccessThenTheBalanceAsItCame) {
    // The second reply has a space on each side, and the label must show it with them: the balance
    // is displayed untrimmed.
    for (const char* reply : {"12", " 12 "}) {
        service_->EnqueueReply("/pcbatch/userinfo.php", reply);
        // A value that neither reply contains, so an old balance can be told from a new one.
        window_->Label10->setText("7");
        message_box_seam::ClearShown();
        QString balanceWhileShown;
        // The queued action runs while the message box counts as open, the only moment at which
        // the label can be seen between the reply and its update.
        message_box_seam::EnqueueAction(
            [&](const auto&) { balanceWhileShown = window_->Label10->text(); });
        // The click returns only after the request, the message and the label update are done, so
        // no waiting is needed afterwards.
        QTest::mouseClick(window_->Command1, Qt::LeftButton);
        EXPECT_EQ(message_box_seam::ShownTexts(), QStringList{"查询点数更新成功"});
        EXPECT_EQ(balanceWhileShown, "7"); // set only after the box is closed
        EXPECT_EQ(window_->Label10->text(), QString::fromUtf8(reply));
    }
}

// A reply that is not a number is taken as a message for the user: it is shown as it came, and the
// balance stays at 7.
TEST_F(MainWindowTest, RefreshShowsAWordReplyAndKeepsTheBalance) {
    window_->Label10->setText("7");
    service_->EnqueueReply("/pcbatch/userinfo.php", "请先登录");
    QTest::mouseClick(window_->Command1, Qt::LeftButton);
    EXPECT_EQ(message_box_seam::ShownTexts(), QStringList{"请先登录"});
    EXPECT_EQ(window_->Label10->text(), "7");

    // No body at all: a clear message instead of an empty box.
    message_box_seam::ClearShown();
    service_->EnqueueReply("/pcbatch/userinfo.php", "");
    QTest::mouseClick(window_->Command1, Qt::LeftButton);
    ASSERT_EQ(message_box_seam::Shown().size(), 1);
    // Only part of the text is compared, so the message may say more than this without breaking
    // the test.
    EXPECT_TRUE(message_box_seam::Shown().first().text.contains("无法连接查询服务器"));
    EXPECT_EQ(window_->Label10->text(), "7");
}

// The address is the base URL of the test's own service plus the page path, so the page follows
// the configured server.
TEST_F(MainWindowTest, BuyPageOpensInTheBrowserSilently) {
    QTest::mouseClick(window_->Command2, Qt::LeftButton);
    EXPECT_EQ(browser_seam::Opened(),
              QStringList{QString::fromStdString(service_->BaseUrl()) + "/user/admin_buy.php"});
    EXPECT_TRUE(message_box_seam::Shown().isEmpty());
}

// ---- Import ----

TEST_F(MainWindowTest, ImportLoadsProposesDetectsAndSays) {
    // The sample has five lines, one with spaces around its value, one blank and the last without
    // a line break. All five count as values, and nothing is trimmed or skipped.
    const QString path =
        WriteFile("cards.txt", "6222020200112233445\r\n8.8.8.8\r\n 1.1.1.1 \r\n\r\n9.9.9.9");
    const QString result = folder_.filePath("out");
    Import(path, result);

    EXPECT_EQ(window_->Text3->text(), QDir::toNativeSeparators(path));
    EXPECT_EQ(window_->Text4->text(), QDir::toNativeSeparators(result)); // used as typed
    EXPECT_EQ(ListItems(),
              (QStringList{"6222020200112233445", "8.8.8.8", " 1.1.1.1 ", "", "9.9.9.9"}));
    EXPECT_EQ(window_->Label1->text(), "共导入待查询数据： 5");
    EXPECT_EQ(CheckedOption(), "Option1"); // only the first value counts
    EXPECT_EQ(message_box_seam::ShownTexts(),
              QStringList{"当前程序判断是银行卡归属地查询 如判断有误请手动选择"});

    const auto& requests = file_dialog_seam::Requests();
    // Fatal, because both entries are indexed below. The open chooser must come first and the
    // result chooser second.
    ASSERT_EQ(requests.size(), 2);
    EXPECT_FALSE(requests[0].save);
    EXPECT_EQ(requests[0].title, "请选择文件");
    // The label keeps its own brackets and the chooser's pattern follows in a second pair. For all
    // files "*.*" becomes "*", which also matches names without a dot.
    EXPECT_EQ(requests[0].nameFilters,
              (QStringList{"文本文件 (*.txt) (*.txt)", "Excel 工作簿 (*.xlsx) (*.xlsx)",
                           "CSV 文件 (*.csv) (*.csv)", "所有文件 (*.*) (*)"}));
    EXPECT_EQ(requests[0].proposedName, "");
    EXPECT_TRUE(requests[1].save);
    EXPECT_EQ(requests[1].title, "保存文件到");
    EXPECT_EQ(requests[1].nameFilters, QStringList{"*.txt (*)"}); // no pattern: every file
    // The proposal is a fixed prefix plus the name of the imported file, without its folder.
    EXPECT_EQ(requests[1].proposedName, "查询结果_cards.txt");
    EXPECT_EQ(requests[1].defaultExtension, "");
    EXPECT_EQ(requests[1].initialFolder, "");
}

// Linux's chooser would open in the folder the program was started from: the result went there.
// On Windows the first one would open in the program's folder (C:\Program Files\Varnel): it
// opens in the user's Documents.
TEST_F(MainWindowTest, ChoosersOpenInTheFolderOfTheFileLastChosen) {
#ifdef Q_OS_WIN
    // The expected start folder differs by platform, so each branch defines the same name and the
    // rest of the test is shared.
    const QString first = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    ASSERT_FALSE(first.isEmpty());
#else
    const QString first = QDir::homePath();
#endif
    // Both folders must exist before WriteFile runs, because opening a file for writing does not
    // create its parent folders.
    ASSERT_TRUE(QDir(folder_.path()).mkpath("列表"));
    ASSERT_TRUE(QDir(folder_.path()).mkpath("结果"));
    const QString lists = folder_.filePath("列表");
    const QString results = folder_.filePath("结果");
    WriteFile("列表/mob.txt", "13800138000\r\n");
    // A reference to the live list, not a copy: the same variable shows two requests after the
    // first import and four after the two cancelled ones.
    const auto& requests = file_dialog_seam::Requests();

    Import(lists + "/mob.txt", results + "/查询结果_mob.txt");
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests[0].startFolder, first); // nothing chosen yet
    EXPECT_EQ(requests[1].startFolder, lists); // the import's folder
    Import(std::nullopt);                      // the result's folder; a cancel changes nothing
    Import(std::nullopt);
    // Two requests from the full import plus one for each cancelled import. A cancelled open
    // chooser is not followed by a result chooser.
    ASSERT_EQ(requests.size(), 4);
    EXPECT_EQ(requests[2].startFolder, results);
    EXPECT_EQ(requests[3].startFolder, results);
}

// After a cancel only the import path is emptied. The result path, the list, the count and the
// option chosen by hand stay as they were, so the earlier import can still be used.
TEST_F(MainWindowTest, CancelledOpenChooserKeepsTheEarlierImport) {
    Import(WriteFile("a.txt", "13800138000\r\n"), folder_.filePath("r.txt"));
    window_->Option3->click(); // the user overrules the guess
    message_box_seam::ClearShown();

    // Queues two cancels, of which only the first is used.
    Import(std::nullopt);
    EXPECT_EQ(message_box_seam::ShownTexts(), QStringList{"请导入文件"});
    EXPECT_EQ(window_->Text3->text(), "");
    EXPECT_EQ(window_->Text4->text(), QDir::toNativeSeparators(folder_.filePath("r.txt")));
    EXPECT_EQ(ListItems(), QStringList{"13800138000"});
    EXPECT_EQ(window_->Label1->text(), "共导入待查询数据： 1");
    EXPECT_EQ(CheckedOption(), "Option3");
    EXPECT_EQ(file_dialog_seam::Requests().size(), 3); // no result chooser after the cancel
}

// The values are loaded before the result file is asked for, so they replace the list even though
// the import ends early. Both path fields end up empty.
TEST_F(MainWindowTest, CancelledResultChooserKeepsTheNewValuesWithoutDetection) {
    window_->Option2->click();
    Import(WriteFile("ids.txt", "110101\r\n110102\r\n"), std::nullopt);
    EXPECT_EQ(message_box_seam::ShownTexts(),
              QStringList{"保存查询的结果文件必须填写，不可以为空，请重新导入"});
    EXPECT_EQ(ListItems(), (QStringList{"110101", "110102"}));
    EXPECT_EQ(window_->Label1->text(), "共导入待查询数据： 2");
    EXPECT_EQ(window_->Text3->text(), "");
    EXPECT_EQ(window_->Text4->text(), "");
    // Values such as 110101 select Option4 when the import completes, so Option2 staying checked
    // shows that detection did not run.
    EXPECT_EQ(CheckedOption(), "Option2");
}

// A file without values is no error: the import runs to its end with a count of 0, and the missing
// first value is classed as an IP address.
TEST_F(MainWindowTest, EmptyFileStillAsksForTheResultAndSelectsIp) {
    Import(WriteFile("empty.txt", ""), folder_.filePath("r.txt"));
    EXPECT_EQ(window_->List1->count(), 0);
    EXPECT_EQ(window_->Label1->text(), "共导入待查询数据： 0");
    EXPECT_EQ(file_dialog_seam::Requests().size(), 2);
    EXPECT_EQ(CheckedOption(), "Option3");
    EXPECT_EQ(message_box_seam::ShownTexts(),
              QStringList{"当前程序判断是IP归属地查询 如判断有误请手动选择"});
}

// "::1" matches none of the known kinds. The import still succeeds, but the option is left alone
// and the user is told to choose.
TEST_F(MainWindowTest, UnknownFirstValueKeepsTheSelection) {
    window_->Option4->click();
    Import(WriteFile("v6.txt", "::1\r\n"), folder_.filePath("r.txt"));
    EXPECT_EQ(CheckedOption(), "Option4");
    EXPECT_EQ(message_box_seam::ShownTexts(),
              QStringList{"当前程序无法判断导入数据所属查询 请手动选择！"});
}

// Each refused file must leave the list, the count, the result path and the option of the earlier
// import intact. Only the import path is emptied.
TEST_F(MainWindowTest, RefusedFilesChangeNothing) {
    Import(WriteFile("first.txt", "13800138000\r\n"), folder_.filePath("r.txt"));
    const QString resultBefore = window_->Text4->text();

    QByteArray tooMany;
    // One value more than the limit, the shortest list that has to be refused.
    for (int i = 0; i < kMaxBatchValues + 1; ++i)
        tooMany += "13800138000\r\n";
    const QString missing = folder_.filePath("missing.txt");
    struct Case {
        QString path;
        const char* messagePart;
    };
    // replace() changes the array it is called on, so it works on a temporary copy and tooMany
    // stays intact. The heading line is not a value, so the CSV holds the same number of values as
    // the text file.
    const QByteArray tooManyCsv = "IP\r\n" + QByteArray(tooMany).replace("13800138000", "8.8.8.8");
    // A complete, valid workbook. Cutting its last 30 bytes below removes the end record that a
    // ZIP reader needs, so it fails as a damaged workbook, not as another kind of file.
    const QByteArray workbook =
        test::MakeWorkbook({{"Sheet1", test::TextColumn(0, {"13800138000"})}});
    // The UTF-16 bytes need the explicit length 6, or the array would end at the first zero byte.
    // The literal is split so that the digits are not read as part of the escapes before them. The
    // card number has 19 digits; a numeric cell is a double, which keeps only about 15 reliably,
    // so it is refused instead of imported with altered digits.
    const Case cases[] = {
        {WriteFile("many.txt", tooMany), "32767"},
        {folder_.path(), "无法打开导入文件"}, // a folder
        {missing, "无法打开导入文件"},        // confirmed in the create prompt, then not there
        {WriteFile("many.csv", tooManyCsv), "32767"},
        {WriteFile("other.xlsx", test::MakeZip({{"a.txt", "1"}})), "不是 Excel 工作簿"},
        {WriteFile("cut.xlsx", workbook.left(workbook.size() - 30)), "无法读取这个 Excel 工作簿"},
        {WriteFile("old.xls",
                   QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1") + QByteArray(504, '\0')),
         "另存为“Excel 工作簿(*.xlsx)”"},
        {WriteFile("utf16.txt", QByteArray("\xFF\xFE"
                                           "1\0"
                                           "3\0",
                                           6)),
         "空字符"},
        {WriteFile("cards.xlsx",
                   test::MakeWorkbook(
                       {{"Sheet1",
                         {{0, 0, test::FixtureCell::Kind::Number, {}, 6222020200112233445.0}}}})),
         "第 1 行（单元格 A1）是超过 15 位的数字"},
    };
    for (const Case& c : cases) {
        message_box_seam::ClearShown();
        // Gives each case the same known selection, so a detection that ran by mistake would show
        // as a change.
        window_->Option2->click();
        Import(c.path, folder_.filePath("never.txt"));
        const QStringList shown = message_box_seam::ShownTexts();
        // last() below must not be called on an empty list, so a silent refusal ends the test
        // here.
        ASSERT_FALSE(shown.isEmpty());
        EXPECT_TRUE(shown.last().contains(QString::fromUtf8(c.messagePart)))
            << shown.last().toStdString();
        EXPECT_EQ(ListItems(), QStringList{"13800138000"});
        EXPECT_EQ(window_->Label1->text(), "共导入待查询数据： 1");
        EXPECT_EQ(window_->Text4->text(), resultBefore);
        EXPECT_EQ(window_->Text3->text(), "");
        EXPECT_EQ(CheckedOption(), "Option2");
        // The refusal comes before the result chooser, so "never.txt" is still queued. Left there,
        // it would be taken as the file to open in the next case.
        file_dialog_seam::Uninstall(); // drop the unused result answer
        file_dialog_seam::Install();
    }
}

// A workbook by the chooser: the column dialog over its columns, the heading left out and said.
TEST_F(MainWindowTest, WorkbookImportChoosesAColumnAndLeavesTheHeadingOut) {
    // Without a queued answer this replacement takes the column the dialog would preselect, here B
    // with the phone numbers.
    column_dialog_seam::Install();
    const QString path = WriteFile(
        "名单.xlsx",
        test::MakeWorkbook(
            {{"Sheet1", test::TextColumn(0, {"姓名", "张三", "李四"}) +
                            test::TextColumn(1, {"手机号码", "13800138000", "13900001111"})}}));
    Import(path, folder_.filePath("r.txt"));
    EXPECT_EQ(column_dialog_seam::Requests(), (QList<QStringList>{{"A", "B"}}));
    EXPECT_EQ(ListItems(), (QStringList{"13800138000", "13900001111"}));
    EXPECT_EQ(window_->Text3->text(), QDir::toNativeSeparators(path));
    EXPECT_EQ(window_->Label1->text(), "共导入待查询数据： 2");
    EXPECT_EQ(CheckedOption(), "Option2");
    // A single box carries both facts: the detected kind on the first line and the heading that
    // was left out, with its row number, on the second.
    EXPECT_EQ(message_box_seam::ShownTexts(),
              QStringList{"当前程序判断是手机归属地查询 如判断有误请手动选择\n"
                          "第 1 行“手机号码”是标题，没有导入"});

    // Column A chosen: names, of no kind, and no heading either.
    column_dialog_seam::Enqueue(0);
    message_box_seam::ClearShown();
    Import(path, folder_.filePath("r.txt"));
    // Index 0 is column A. Its cells are not lookup values, so nothing marks the first one as a
    // heading and all three are imported, 姓名 included.
    EXPECT_EQ(ListItems(), (QStringList{"姓名", "张三", "李四"}));
    EXPECT_EQ(message_box_seam::ShownTexts(),
              QStringList{"当前程序无法判断导入数据所属查询 请手动选择！"});

    // Esc: nothing imported, the earlier list and result stay, no result chooser.
    column_dialog_seam::Enqueue(std::nullopt);
    message_box_seam::ClearShown();
    // Requests have piled up from the two imports before, so the count is taken now and only the
    // increase is checked.
    const qsizetype asked = file_dialog_seam::Requests().size();
    Import(path, folder_.filePath("never.txt"));
    EXPECT_EQ(ListItems(), (QStringList{"姓名", "张三", "李四"}));
    EXPECT_EQ(window_->Text3->text(), "");
    EXPECT_EQ(window_->Text4->text(), QDir::toNativeSeparators(folder_.filePath("r.txt")));
    // Leaving the column dialog is silent, unlike cancelling the open chooser, which shows a
    // message.
    EXPECT_TRUE(message_box_seam::ShownTexts().isEmpty());
    EXPECT_EQ(file_dialog_seam::Requests().size(), asked + 1);
}

// With one column there is nothing to choose, so the dialog is skipped. The heading is dropped,
// and the quotes around "110102" belong to the CSV format, not to the value.
TEST_F(MainWindowTest, CsvImportOfOneColumnAsksNoColumn) {
    column_dialog_seam::Install();
    Import(WriteFile("ids.csv", "证件号码\r\n110101\r\n\"110102\"\r\n"), folder_.filePath("r.txt"));
    EXPECT_TRUE(column_dialog_seam::Requests().isEmpty());
    EXPECT_EQ(ListItems(), (QStringList{"110101", "110102"}));
    EXPECT_EQ(CheckedOption(), "Option4");
}

// Pasted values: the column dialog for a spreadsheet's columns, an import file of their own in
// Documents/Varnel (made when missing), imported as if chosen.
TEST_F(MainWindowTest, PastedValuesBecomeAnImportFileOfTheirOwn) {
    column_dialog_seam::Install();
    // A home of the test's own, so the documents folder is one the test may make and see.
    const test::ScopedEnvironmentVariable home("HOME", folder_.filePath("home").toUtf8());
    const test::ScopedEnvironmentVariable config("XDG_CONFIG_HOME",
                                                 folder_.filePath("home/.config").toUtf8());
    // Read only after the environment variables are set, because the folder is derived from them.
    // They are restored when the test ends.
    const QString pasteFolder = PastedListFolder();
#ifndef Q_OS_WIN
    EXPECT_EQ(pasteFolder, folder_.filePath("home/Documents/Varnel"));
#endif
    // The folder may already hold files where HOME does not decide its place. Counts are compared
    // with this list, and the clean-up at the end spares what is in it.
    const QStringList before = QDir(pasteFolder).entryList(QDir::Files);

    QGuiApplication::clipboard()->setText("姓名\t手机\r\n张三\t13800138000\r\n"
                                          "李四\t13900001111\r\n");
    // Only the result file is answered: pasting writes the import file itself, so no open chooser
    // appears.
    file_dialog_seam::EnqueuePath(folder_.filePath("r.txt"));
    QTest::keyClick(window_->List1, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(column_dialog_seam::Requests(), (QList<QStringList>{{"A", "B"}}));
    EXPECT_EQ(ListItems(), (QStringList{"13800138000", "13900001111"}));
    const QString imported = window_->Text3->text();
    const QFileInfo file(imported);
    EXPECT_EQ(QDir::toNativeSeparators(file.absolutePath()), pasteFolder);
    // The name carries eight digits and six digits after the prefix, so only its form can be
    // compared, not an exact text.
    EXPECT_TRUE(QRegularExpression("^粘贴_\\d{8}_\\d{6}\\.txt$").match(file.fileName()).hasMatch())
        << file.fileName().toStdString();
    // The file holds just the chosen column, without the heading and with a CRLF after every
    // value, so it can be imported again as a plain list.
    EXPECT_EQ(test::ReadBytes(imported), "13800138000\r\n13900001111\r\n");
    ASSERT_EQ(file_dialog_seam::Requests().size(), 1); // the result file only
    EXPECT_EQ(file_dialog_seam::Requests()[0].proposedName, "查询结果_" + file.fileName());
    EXPECT_EQ(CheckedOption(), "Option2");
    EXPECT_EQ(message_box_seam::ShownTexts(),
              QStringList{"当前程序判断是手机归属地查询 如判断有误请手动选择\n"
                          "第 1 行“手机”是标题，没有导入"});

    // The menu's 粘贴, one column (no dialog), within the same second: a name of its own.
    QGuiApplication::clipboard()->setText("8.8.8.8\n1.1.1.1\n");
    file_dialog_seam::EnqueuePath(folder_.filePath("r2.txt"));
    {
        // The menu is handed over to the caller, so it is held in a smart pointer. The block
        // deletes it after the action has run and before the results are checked.
        const std::unique_ptr<QMenu> menu(window_->ValuesMenu());
        QAction* paste = menu->findChild<QAction*>("mnuPaste");
        ASSERT_NE(paste, nullptr);
        EXPECT_EQ(paste->text(), "粘贴(&P)");
        ASSERT_TRUE(paste->isEnabled());
        paste->trigger();
    }
    // Still the one request of the first paste: the second text has a single column.
    EXPECT_EQ(column_dialog_seam::Requests().size(), 1);
    EXPECT_EQ(ListItems(), (QStringList{"8.8.8.8", "1.1.1.1"}));
    // The file name has a resolution of one second, so two quick pastes need something more to
    // stay apart. Otherwise the second would overwrite the first.
    EXPECT_NE(window_->Text3->text(), imported);
    EXPECT_EQ(QDir(pasteFolder).entryList(QDir::Files).size(), before.size() + 2);

    // Nothing imported: an empty clipboard, Esc in the column dialog, a character GBK lacks.
    struct Case {
        const char* label;
        QString clipboard;
        std::optional<int> column;
        QString message;
    };
    // Each row stops the paste at a different stage: before any text is read, in the column
    // choice, and at the encoding check. The Esc row expects no message, and the last names the
    // position of the offending value, the second.
    const Case cases[] = {
        {"empty", "", 0,
         "剪贴板中没有文本。请先在 Excel、WPS 或记事本中复制要查询的数据，再在左侧的列表中粘贴。"},
        {"Esc", "a\tb\r\n", std::nullopt, ""},
        {"no GBK", "13800138000\n\U0001F600\n", 0,
         "粘贴的第 2 个数据中有 GBK 编码无法保存的字符，没有导入：\U0001F600"},
    };
    for (const Case& c : cases) {
        message_box_seam::ClearShown();
        QGuiApplication::clipboard()->setText(c.clipboard);
        column_dialog_seam::Install(); // the answer of a case without the dialog goes unused
        column_dialog_seam::Enqueue(c.column);
        // Called directly instead of through the menu, whose entry is disabled when the clipboard
        // is empty.
        window_->PasteValues();
        EXPECT_EQ(message_box_seam::ShownTexts(),
                  c.message.isEmpty() ? QStringList() : QStringList{c.message})
            << c.label;
        EXPECT_EQ(ListItems(), (QStringList{"8.8.8.8", "1.1.1.1"})) << c.label;
        // Still two new files: a paste that fails must not leave a file behind.
        EXPECT_EQ(QDir(pasteFolder).entryList(QDir::Files).size(), before.size() + 2) << c.label;
    }
    QGuiApplication::clipboard()->clear();
    const std::unique_ptr<QMenu> menu(window_->ValuesMenu());
    EXPECT_FALSE(menu->findChild<QAction*>("mnuPaste")->isEnabled());
    // Removes only the files this test added, so lists that were in the folder before survive.
    for (const QString& name : QDir(pasteFolder).entryList(QDir::Files))
        if (!before.contains(name))
            QFile::remove(QDir(pasteFolder).filePath(name));
}

// The real dialog: Enter takes the first column of lookup values, a choice moved with the arrow
// keys is taken, Esc takes none.
TEST(ColumnDialog, EnterTakesTheFirstColumnOfValuesAndEscNone) {
    ImportTable table;
    table.format = ImportFormat::Csv;
    // The first number is the column's place in the sheet and may skip empty columns. The second
    // entry has place 2 and is shown as "C", yet its position in this list, and so the selected
    // index, is 1.
    table.columns = {
        {0, {"姓名", "张三"}, {}}, {2, {"IP", "8.8.8.8"}, {}}, {3, {"手机", "13800138000"}, {}}};
    {
        frmcolumn dialog(table);
        EXPECT_EQ(dialog.objectName(), "frmcolumn");
        EXPECT_EQ(dialog.windowTitle(), "选择要导入的列");
        ASSERT_EQ(dialog.lstColumns->topLevelItemCount(), 3);
        const QTreeWidgetItem* row = dialog.lstColumns->topLevelItem(1);
        EXPECT_EQ((QStringList{row->text(0), row->text(1), row->text(2)}),
                  (QStringList{"C", "IP", "8.8.8.8"}));
        EXPECT_EQ(dialog.SelectedColumn(), 1);
    }
    struct Case {
        const char* label;
        QList<int> keys;
        std::optional<int> chosen;
    };
    // The selection starts at index 1, so Down gives 2 and Up gives 0. The third row uses the
    // keypad's Enter key, so both keys are covered.
    const Case cases[] = {
        {"Enter", {Qt::Key_Return}, 1},
        {"Down, Enter", {Qt::Key_Down, Qt::Key_Return}, 2},
        {"Up, Enter", {Qt::Key_Up, Qt::Key_Enter}, 0},
        {"Esc", {Qt::Key_Escape}, std::nullopt},
    };
    for (const Case& c : cases) {
        bool seen = false;
        // Must be set before the dialog opens, because ChooseImportColumn blocks until it closes.
        // The timer then fires inside the dialog's own event loop.
        QTimer::singleShot(0, [&] {
            QWidget* dialog = QApplication::activeModalWidget();
            if (!dialog || dialog->objectName() != "frmcolumn") {
                ADD_FAILURE() << c.label << ": no column dialog";
                // Closes whatever other dialog is open, so that the blocked call can return and
                // the test fails instead of hanging.
                if (auto* other = qobject_cast<QDialog*>(dialog))
                    other->reject();
                return;
            }
            seen = true;
            // The keys go to the list, which has the focus when the dialog opens.
            auto* list = dialog->findChild<QTreeWidget*>("lstColumns");
            EXPECT_EQ(dialog->focusWidget(), list) << c.label;
            for (const int key : c.keys)
                QTest::keyClick(list, static_cast<Qt::Key>(key));
            // The keys should have closed it by now. If not, it is rejected here, or the call
            // below would never return.
            if (dialog->isVisible()) {
                ADD_FAILURE() << c.label << ": the dialog stayed open";
                static_cast<QDialog*>(dialog)->reject();
            }
        });
        EXPECT_EQ(ChooseImportColumn(table, nullptr), c.chosen) << c.label;
        // Shows that the checks in the timer really ran on the dialog; a result alone would not
        // prove it.
        EXPECT_TRUE(seen) << c.label;
    }
}

// 261 characters is one over the limit of 260. The function then gives an empty name after a
// warning that has its own caption.
TEST_F(MainWindowTest, ChooserOverflowBoxHasItsOwnCaptionAndIcon) {
    EXPECT_EQ(FileDialog(true, "t", "*.txt", QString(261, u'n')), "");
    ASSERT_EQ(message_box_seam::Shown().size(), 1);
    EXPECT_EQ(message_box_seam::Shown()[0].text, "Filename Length Overflow");
    EXPECT_EQ(message_box_seam::Shown()[0].caption, "Varnel - FileDialog Function");
    EXPECT_EQ(message_box_seam::Shown()[0].icon, QMessageBox::Warning);
    EXPECT_TRUE(file_dialog_seam::Requests().isEmpty()); // no dialog for it
}

// ---- File chooser ----

class FileChooserTest : public ::testing::Test {
protected:
    // Creates an empty file: its content does not matter, only that the name exists when a chooser
    // checks it.
    void SetUp() override {
        existing_ = folder_.filePath("here.txt");
        QFile file(existing_);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // From when `poll` runs: `act` on the first real file dialog shown; seenDialog_ says so.
    void OnTheRealDialog(QTimer& poll, std::function<void(QFileDialog& dialog)> act) {
        // Polls because the dialog appears only later, inside the blocking FileDialog call, and is
        // not modal, so it cannot be found as the active modal widget. The connection lives as
        // long as the caller's timer.
        QObject::connect(&poll, &QTimer::timeout, [this, act = std::move(act)] {
            for (QWidget* top : QApplication::topLevelWidgets()) {
                auto* dialog = qobject_cast<QFileDialog*>(top);
                if (!dialog || !dialog->isVisible() || seenDialog_)
                    continue;
                // Set before the action runs: the action may process events, the timer then fires
                // again inside it, and the same dialog would be handled twice.
                seenDialog_ = true;
                act(*dialog);
            }
        });
        poll.start(5);
    }
    test::CoreSeams guard_;
    test::DesktopSeams desktopSeams_{test::DesktopSeams::MessageBoxes |
                                     test::DesktopSeams::FileDialogs};
    QTemporaryDir folder_;
    QString existing_;
    bool seenDialog_ = false;
};

// The exact limit is still accepted: 260 characters reach the chooser unshortened and without a
// warning.
TEST_F(FileChooserTest, NameLengthLimitIs260) {
    file_dialog_seam::EnqueuePath(existing_);
    EXPECT_EQ(FileDialog(false, "t", "a|*.a", QString(260, u'n')),
              QDir::toNativeSeparators(existing_));
    ASSERT_EQ(file_dialog_seam::Requests().size(), 1);
    EXPECT_EQ(file_dialog_seam::Requests()[0].proposedName, QString(260, u'n'));
    EXPECT_TRUE(message_box_seam::Shown().isEmpty());
}

TEST_F(FileChooserTest, QuickReturnShowsTheDialogOnceMoreWithAnEmptyName) {
    struct Case {
        int firstElapsedMs;
        std::optional<QString> second;
        int showings;
        QString result;
    };
    // The first number is how long the first showing lasted. At 19 ms it counts as too quick and
    // the dialog is shown again; at 20 ms its answer is final. The second answer replaces the
    // first, even when it is a cancel.
    const Case cases[] = {
        {0, existing_, 2, QDir::toNativeSeparators(existing_)},
        {19, std::nullopt, 2, ""}, // the second outcome counts, cancelled or not
        {20, existing_, 1, "first"},
    };
    for (const Case& c : cases) {
        // Starts every case with empty queues and no recorded requests; the 20 ms case leaves its
        // second answer unused.
        file_dialog_seam::Uninstall();
        file_dialog_seam::Install();
        file_dialog_seam::Enqueue({QString("first"), c.firstElapsedMs});
        file_dialog_seam::Enqueue({c.second});
        EXPECT_EQ(FileDialog(true, "t", "*.txt", "proposed.txt"), c.result);
        const auto& requests = file_dialog_seam::Requests();
        ASSERT_EQ(requests.size(), c.showings);
        EXPECT_EQ(requests[0].proposedName, "proposed.txt");
        if (c.showings == 2) {
            EXPECT_EQ(requests[1].proposedName, "");
            EXPECT_EQ(requests[1].title, "t");
            EXPECT_EQ(requests[1].save, true);
        }
    }
}

TEST_F(FileChooserTest, FiltersBecomeNameFilters) {
    struct Case {
        QString filter;
        QStringList nameFilters;
    };
    // The filter is a list of label and pattern pairs split by "|". A label without a pattern, as
    // in "*.txt" or the trailing "b|", gets "*", which matches every file. Semicolons between
    // patterns become spaces, and an empty filter gives no entries.
    const Case cases[] = {
        {"*.txt", {"*.txt (*)"}},
        {"", {}},
        {"文本 (*.txt;*.csv)|*.txt;*.csv|b|", {"文本 (*.txt;*.csv) (*.txt *.csv)", "b (*)"}},
    };
    for (const Case& c : cases) {
        file_dialog_seam::Uninstall();
        file_dialog_seam::Install();
        FileDialog(true, "t", c.filter);
        ASSERT_EQ(file_dialog_seam::Requests().size(), 1);
        EXPECT_EQ(file_dialog_seam::Requests()[0].nameFilters, c.nameFilters);
    }
}

TEST_F(FileChooserTest, OpenAsksBeforeGivingANameThatDoesNotExist) {
#ifdef Q_OS_WIN
    GTEST_SKIP() << "the system's dialog asks this itself (OFN_CREATEPROMPT); the smoke run "
                    "drives it";
#endif
    const QString missing = folder_.filePath("new.txt");
    // Yes: the name is given although no file exists (and none is created).
    file_dialog_seam::EnqueuePath(missing);
    // No answer was queued for the question, and the replacement box then replies yes.
    EXPECT_EQ(FileDialog(false, "pick", "*.txt"), QDir::toNativeSeparators(missing));
    ASSERT_EQ(message_box_seam::Shown().size(), 1);
    EXPECT_TRUE(message_box_seam::Shown()[0].text.contains("要创建该文件吗"));
    EXPECT_EQ(message_box_seam::Shown()[0].caption, "pick");
    EXPECT_FALSE(QFile::exists(missing));

    // No: the dialog comes back with that name; here the user then cancels.
    message_box_seam::ClearShown();
    // A no sends the user back to the chooser, so two chooser answers are needed after it: the
    // missing name again, then the cancel that ends the loop.
    message_box_seam::EnqueueAnswer(false);
    file_dialog_seam::EnqueuePath(missing);
    file_dialog_seam::EnqueueCancel();
    EXPECT_EQ(FileDialog(false, "pick", "*.txt"), "");
    // One request from the first call and two from this one. Index 2 is the repeated dialog, which
    // proposes the refused name with its full path.
    ASSERT_EQ(file_dialog_seam::Requests().size(), 3);
    EXPECT_EQ(file_dialog_seam::Requests()[2].proposedName, QDir::toNativeSeparators(missing));

    // Save and existing files ask nothing here (the save dialog asks about overwriting).
    message_box_seam::ClearShown();
    file_dialog_seam::EnqueuePath(missing);
    EXPECT_EQ(FileDialog(true, "save", "*.txt"), QDir::toNativeSeparators(missing));
    file_dialog_seam::EnqueuePath(existing_);
    EXPECT_EQ(FileDialog(false, "pick", "*.txt"), QDir::toNativeSeparators(existing_));
    EXPECT_TRUE(message_box_seam::Shown().isEmpty());
}

#ifndef Q_OS_WIN
// The real dialog: no owner, not modal, the main window handles clicks while it is open.
// (On Windows it is the system's own, which the smoke run drives.)
TEST_F(FileChooserTest, RealDialogLeavesTheWindowUsable) {
    // Takes away only the chooser's replacement, so the real dialog opens while message boxes stay
    // recorded. The browser is replaced next, because the click on Command2 would otherwise open a
    // real page.
    file_dialog_seam::Uninstall();
    browser_seam::Install();
    frmquery window;
    window.show();
    QTimer poll;
    OnTheRealDialog(poll, [&](QFileDialog& dialog) {
        EXPECT_EQ(dialog.parentWidget(), nullptr);
        EXPECT_EQ(dialog.windowModality(), Qt::NonModal);
        EXPECT_EQ(dialog.windowTitle(), "请选择");
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        // Runs while FileDialog is still waiting for the user. The page opens at once, which shows
        // that the main window keeps handling events.
        QTest::mouseClick(window.Command2, Qt::LeftButton);
        EXPECT_EQ(browser_seam::Opened().size(), 1);
        // A dialog closed within 20 ms would be shown a second time, and that one nobody would
        // answer.
        QTest::qWait(30); // longer than a quick return
        // Type the name and press OK, as a user would.
        auto* nameEdit = dialog.findChild<QLineEdit*>("fileNameEdit");
        // The field is found by an internal Qt object name. If it is missing, the dialog is
        // rejected so that FileDialog returns.
        if (!nameEdit) {
            ADD_FAILURE() << "no name field";
            dialog.reject();
            return;
        }
        nameEdit->setText(existing_);
        // accept() is protected in QFileDialog but public in QDialog. The call is virtual, so the
        // file dialog's own checks still run.
        static_cast<QDialog&>(dialog).accept();
        // The dialog stays open when it does not accept the name, so it has to be closed here or
        // the test would wait forever.
        if (dialog.isVisible()) {
            ADD_FAILURE() << "the dialog did not take the name";
            dialog.reject();
        }
    });
    // Blocks until the dialog closes. The timer already running is what finds the dialog and acts
    // on it in the meantime.
    const QString chosen = FileDialog(false, "请选择", "文本文件 (*.txt)|*.txt");
    poll.stop();
    EXPECT_TRUE(seenDialog_);
    EXPECT_EQ(chosen, QDir::toNativeSeparators(existing_));
}

// The real save dialog asks before it gives the name of a file that exists (Qt's own prompt;
// the open dialog's create prompt is the chooser's, above).
TEST_F(FileChooserTest, RealSaveDialogAsksBeforeOverwriting) {
    file_dialog_seam::Uninstall();
    QTimer poll;
    OnTheRealDialog(poll, [](QFileDialog& dialog) {
        EXPECT_EQ(dialog.acceptMode(), QFileDialog::AcceptSave);
        // Checks the option that switches the overwrite question off instead of going through the
        // question itself.
        EXPECT_FALSE(dialog.testOption(QFileDialog::DontConfirmOverwrite));
        EXPECT_EQ(dialog.windowTitle(), "保存文件到");
        // Later than a quick return, which would show it once more.
        QTimer::singleShot(30, &dialog, &QDialog::reject);
    });
    // The rejection gives an empty result, the same value as for any cancelled chooser.
    const QString chosen = FileDialog(true, "保存文件到", "", "查询结果_cards.txt");
    poll.stop();
    EXPECT_TRUE(seenDialog_);
    EXPECT_EQ(chosen, "");
}

#endif

// ---- The real message box, once ----

// The real question box: Enter presses the default button; Esc and the close box answer
// neither button.
TEST(MessageBox, RealQuestionIsDismissedByEscAndTheCloseBox) {
    // With the replacement installed no real box would appear, and the timers below would find
    // nothing to act on.
    ASSERT_FALSE(message_box_seam::IsInstalled());
    // Both default buttons are tried, so Enter must follow the default and not a fixed answer. Esc
    // and the close box must be told apart from No, although No is the only negative button.
    const struct {
        const char* label;
        QMessageBox::StandardButton byDefault;
        std::function<void(QMessageBox&)> act;
        QuestionReply reply;
    } cases[] = {
        {"Enter, default yes", QMessageBox::Yes,
         [](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Return); }, QuestionReply::Yes},
        {"Enter, default no", QMessageBox::No,
         [](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Return); }, QuestionReply::No},
        {"Esc", QMessageBox::Yes, [](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Escape); },
         QuestionReply::Dismissed},
        {"close box", QMessageBox::No, [](QMessageBox& box) { box.close(); },
         QuestionReply::Dismissed},
        {"no clicked", QMessageBox::Yes,
         [](QMessageBox& box) { QTest::mouseClick(box.button(QMessageBox::No), Qt::LeftButton); },
         QuestionReply::No},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::unique_ptr<QMessageBox> box(CreateQuestionBox(
            QStringLiteral("是否继续？"), c.byDefault, ApplicationTitle(), QMessageBox::NoIcon));
        // A plain pointer for the timer to compare with; the smart pointer keeps ownership, and
        // the box outlives exec() so its reply can be read.
        QMessageBox* const shown = box.get();
        bool acted = false;
        // exec() blocks, so the action is scheduled first and runs once the box has its event
        // loop.
        QTimer::singleShot(0, [&] {
            auto* active = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (active != shown) {
                ADD_FAILURE() << "not the modal box";
                // Ends exec() on the expected box even when another window is in front, so the
                // failure is reported instead of hanging.
                shown->done(0);
                return;
            }
            acted = true;
            EXPECT_EQ(active->standardButtons(), QMessageBox::Yes | QMessageBox::No);
            // No hidden third button may exist for the dismissed case; it has to be recognised
            // without one.
            EXPECT_EQ(active->buttons().size(), 2);
            EXPECT_EQ(active->defaultButton(), active->button(c.byDefault));
            c.act(*active);
        });
        shown->exec();
        EXPECT_TRUE(acted);
        // Evaluated only after exec() has returned, when the way the box was closed is known.
        EXPECT_EQ(Reply(*box), c.reply);
    }
}

TEST(MessageBox, RealBoxIsPlainWithOneOkAndNoIcon) {
    ASSERT_FALSE(message_box_seam::IsInstalled());
    bool seen = false;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) {
            ADD_FAILURE() << "no modal box";
            // ShowMessage waits for its box to close. When it is not the active modal widget,
            // every message box among the top-level windows is closed, so the call can return.
            for (QWidget* top : QApplication::topLevelWidgets())
                if (auto* other = qobject_cast<QMessageBox*>(top))
                    other->done(0);
            return;
        }
        seen = true;
        EXPECT_EQ(box->windowTitle(), "Varnel");
        // The tags must appear literally. Plain text format keeps words that come from a server
        // from being laid out as markup.
        EXPECT_EQ(box->text(), "<b>服务器错误</b>");
        EXPECT_EQ(box->textFormat(), Qt::PlainText);
        EXPECT_EQ(box->icon(), QMessageBox::NoIcon);
        EXPECT_EQ(box->buttons().size(), 1);
        EXPECT_EQ(box->standardButtons(), QMessageBox::Ok);
        QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
    });
    // Blocks until the timer above has pressed OK; the flag checked next proves that it met the
    // real box.
    ShowMessage("<b>服务器错误</b>");
    EXPECT_TRUE(seen);
}

} // namespace
