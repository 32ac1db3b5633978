// The main window's results menu with the Excel export, and a file dropped on the window.
#include "frmcolumn.h"
#include "frmlogin.h"
#include "frmquery.h"
#include "import_fixtures.h"
#include "local_query_service.h"
#include "test_support.h"
#include "transport.h"
#include "xlsx_reader.h"

#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include <functional>

using namespace varnel;
using namespace varnel::test;
using varnel::local::Fault;

namespace {

// Drives the main window through whole query runs and through file drops, and checks what the user
// would see and find on disk. One fixture runs mobile numbers against the local service, exports
// the result file and reads the workbook back; the other sends drag and drop events and looks at
// the fields, the list and the choosers. Choosers and message boxes are answered by seams, so an
// answer has to be queued before the step that asks for it. The seams' records grow through a
// test, which is why they are cleared before a step whose own messages are to be counted.
struct EntryStates {
    bool copy = false;
    bool selectAll = false;
    bool exportEntry = false;
    bool operator==(const EntryStates&) const = default;
};

// GoogleTest finds this by the argument's namespace, so it has to stay in the same one as
// EntryStates; failures then name the three flags.
void PrintTo(const EntryStates& s, std::ostream* out) {
    *out << "copy " << s.copy << ", select all " << s.selectAll << ", export " << s.exportEntry;
}

// Queries mobile numbers, then looks at the menu and at the workbook its export entry writes.
class ResultsMenuTest : public WindowRunSuite {
protected:
    // Builds a new menu on every call, so the flags are those of this very moment and not of an
    // earlier menu. The caller owns what ResultsMenu returns; the unique_ptr deletes it.
    EntryStates States() {
        const std::unique_ptr<QMenu> menu(window_->ResultsMenu());
        auto enabled = [&](const char* name) {
            const QAction* action = menu->findChild<QAction*>(name);
            EXPECT_NE(action, nullptr) << name;
            // A missing entry has already failed the test above; it then counts as disabled
            // instead of being dereferenced.
            return action && action->isEnabled();
        };
        return {enabled("mnuCopy"), enabled("mnuSelectAll"), enabled("mnuExport")};
    }
    // Returns only when the run is over: pauses and timers set up beforehand fire inside the
    // Command5_Click call. Callers may therefore read what their callbacks stored right after it.
    void RunMobiles(const QStringList& values) {
        window_->List1->clear();
        window_->List1->addItems(values);
        window_->Option2->setChecked(true);
        window_->Command5_Click();
    }
    QString Workbook() const { return folder_.filePath(QStringLiteral("导出.xlsx")); }
};

TEST_F(ResultsMenuTest, EntriesAndWhenEachIsEnabled) {
    {
        const std::unique_ptr<QMenu> menu(window_->ResultsMenu());
        QStringList captions;
        for (const QAction* action : menu->actions())
            if (!action->isSeparator())
                captions << action->text();
        EXPECT_EQ(captions, (QStringList{QStringLiteral("复制(&C)"), QStringLiteral("全选(&A)"),
                                         QStringLiteral("将结果文件导出为 Excel 表格(&E)…")}));
    }
    window_->Text4->clear();
    // The results box is still empty, so there is nothing to select or copy either.
    EXPECT_EQ(States(), (EntryStates{false, false, false})); // no result file named
    window_->Text4->setText(ResultPath());

    EntryStates inPause, inRequest;
    bool sawRequest = false;
    // The delay holds a request open for 300 ms, long enough for the 5 ms polling below to meet
    // it.
    service_->SetSlowDelay(std::chrono::milliseconds(300));
    service_->SetFault(Fault::Slow, "/pcbatch/query_", 1, 1);
    // Asks again every 5 ms until a request is under way, then takes the states once and stops. It
    // is a std::function because the lambda has to name itself to be scheduled again, and it is
    // captured by reference, so it must outlive the run.
    std::function<void()> whileRequesting = [&] {
        if (IsRequestInProgress()) {
            sawRequest = true;
            inRequest = States();
        } else {
            QTimer::singleShot(5, window_.get(), whileRequesting);
        }
    };
    // The first pause comes after the first value, so polling from here catches the request for
    // the second one.
    AtPause(1, [&] {
        inPause = States();
        QTimer::singleShot(5, window_.get(), whileRequesting);
    });
    RunMobiles({"13800138000", "13900001234"});
    // In the pause nothing is selected, so no copying; the box holds the first line, so select all
    // is on; and the result file can be exported.
    EXPECT_EQ(inPause, (EntryStates{false, true, true}));
    // Without this, a request that was never met would leave inRequest at its defaults and the
    // next check would pass for nothing.
    ASSERT_TRUE(sawRequest);
    EXPECT_EQ(inRequest.exportEntry, false);
    EXPECT_EQ(States(), (EntryStates{false, true, true})); // after the run
    window_->Text1->selectAll();
    EXPECT_EQ(States(), (EntryStates{true, true, true}));
}

TEST_F(ResultsMenuTest, RightClickOnTheResultsShowsTheMenu) {
    QString shown;
    // Has to be scheduled before the event is sent: the menu keeps sendEvent from returning until
    // it is closed, and this timer is what closes it.
    QTimer::singleShot(50, window_.get(), [&] {
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            shown = menu->objectName();
            menu->close();
        }
    });
    window_->show();
    const QPoint at(10, 10);
    QContextMenuEvent event(QContextMenuEvent::Mouse, at,
                            window_->Text1->viewport()->mapToGlobal(at));
    // Sent to the viewport, the child widget that receives the mouse in a scrolling text box.
    QApplication::sendEvent(window_->Text1->viewport(), &event);
    EXPECT_EQ(shown, "Text1Menu");
}

TEST_F(ResultsMenuTest, ExportAsksForTheWorkbookBesideTheResultFileAndWritesIt) {
    RunMobiles({"13800138000", "13900001234"});
    // Drops the boxes the run itself showed, so that the export's message is the only one left to
    // compare.
    message_box_seam::ClearShown();
    file_dialog_seam::EnqueuePath(Workbook());
    window_->ExportResults();

    ASSERT_EQ(file_dialog_seam::Requests().size(), 1);
    const file_dialog_seam::Request& asked = file_dialog_seam::Requests()[0];
    EXPECT_TRUE(asked.save);
    EXPECT_EQ(asked.nameFilters, QStringList{QStringLiteral("Excel 工作簿 (*.xlsx) (*.xlsx)")});
    EXPECT_EQ(asked.proposedName, QStringLiteral("结果.xlsx"));
    EXPECT_EQ(asked.initialFolder, QDir::toNativeSeparators(folder_.path()));
    EXPECT_EQ(message_box_seam::ShownTexts(), QStringList{QStringLiteral("已导出 Excel 表格：") +
                                                          QDir::toNativeSeparators(Workbook())});
    const std::optional<XlsxWorkbook> workbook = ReadXlsx(Workbook());
    ASSERT_TRUE(workbook.has_value());
    ASSERT_EQ(workbook->SheetNames(),
              (QStringList{QStringLiteral("汇总"), QStringLiteral("手机")}));
    // The heading and two values make 3 rows. Rows count from 0, so row 2 below is the second
    // value.
    EXPECT_EQ(workbook->sheets[1].rows.size(), 3);
    EXPECT_EQ(workbook->sheets[1].Texts(2).value(0), "13900001234");

    // Cancelled: nothing written, nothing said.
    message_box_seam::ClearShown();
    window_->ExportResults();
    EXPECT_TRUE(message_box_seam::Shown().isEmpty());
}

// The file its last run began empty holds that run's lines alone: they go to its kind's sheet,
// also the one a guess would put in "其他" (refused for the account, a value not shaped like a
// mobile number). A line added since makes the file one of unknown kind again.
TEST_F(ResultsMenuTest, AFileOfTheLastRunIsExportedAsThatRunsKind) {
    // With no points left the service refuses the query, and the result line is the value followed
    // by the refusal. The value has 10 digits, one short of a mobile number, so neither part of
    // the line gives its kind away.
    service_->SetPoints(local::kDemoMobile, 0);
    RunMobiles({"1380013800"});
    const struct {
        const char* sheet;
        QString firstCell;
    } cases[] = {
        {"手机", QStringLiteral("1380013800")},
        {"其他", QStringLiteral("1380013800-当前用户剩余查询次数为0")},
    };
    // Both passes work on the same result file, so their order matters. The first exports it as
    // the run left it and finds the value alone in the first cell; the second adds a line first,
    // and the whole refused line lands in the other sheet.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sheet);
        // True from the second pass on. It compares addresses, so c must stay a reference; a copy
        // would differ from the array in the first pass too.
        if (&c != cases)
            ASSERT_TRUE(AppendAnsiLine(ResultPath(), QStringLiteral("备注")));
        file_dialog_seam::EnqueuePath(Workbook());
        window_->ExportResults();
        const std::optional<XlsxWorkbook> workbook = ReadXlsx(Workbook());
        ASSERT_TRUE(workbook.has_value());
        const XlsxSheet* sheet = workbook->Sheet(QString::fromUtf8(c.sheet));
        ASSERT_NE(sheet, nullptr);
        EXPECT_EQ(sheet->Texts(1).value(0), c.firstCell);
    }
}

TEST_F(ResultsMenuTest, ExportDuringAPauseHasTheLinesSoFar) {
    std::optional<XlsxWorkbook> workbook;
    // The export runs in the middle of the run. If the pause never came, workbook would stay empty
    // and the first assertion after the run would say so.
    AtPause(1, [&] {
        file_dialog_seam::EnqueuePath(Workbook());
        window_->ExportResults();
        workbook = ReadXlsx(Workbook());
    });
    RunMobiles({"13800138000", "13900001234"});
    ASSERT_TRUE(workbook.has_value());
    ASSERT_EQ(workbook->sheets.size(), 2);         // the summary and the one kind
    EXPECT_EQ(workbook->sheets[1].rows.size(), 2); // the heading and the first value
}

TEST_F(ResultsMenuTest, AFailedWriteSaysWhichFileAndWhy) {
    RunMobiles({"13800138000"});
    const QByteArray before = ReadBytes(ResultPath());
    message_box_seam::ClearShown();
    // The folder in this path does not exist, which is what makes the write fail.
    const QString nowhere =
        QDir::toNativeSeparators(folder_.filePath(QStringLiteral("没有的文件夹/导出.xlsx")));
    file_dialog_seam::EnqueuePath(nowhere);
    window_->ExportResults();
    const QStringList shown = message_box_seam::ShownTexts();
    ASSERT_EQ(shown.size(), 1);
    // Only the beginning is compared, up to the opening bracket; the reason that follows may be
    // worded in any way.
    EXPECT_TRUE(shown[0].startsWith(QStringLiteral("无法写入 Excel 表格“") + nowhere +
                                    QStringLiteral("”（")))
        << shown[0].toStdString();
    EXPECT_FALSE(QFile::exists(nowhere));
    EXPECT_EQ(ReadBytes(ResultPath()), before);
}

// A result file named .xlsx: the workbook is proposed under another name, and the result file
// itself is refused with a message, the text results left as they were.
TEST_F(ResultsMenuTest, TheWorkbookIsNeverWrittenOverItsResultFile) {
    const QString result = ResultPath(QStringLiteral("查询结果_名单.xlsx"));
    window_->Text4->setText(result);
    RunMobiles({"13800138000"});
    const QByteArray before = ReadBytes(result);
    // Two empty files would compare equal below and prove nothing.
    ASSERT_FALSE(before.isEmpty());
    // The same file spelt in two ways. The second has a "/./" in it, so comparing the paths as
    // plain text would miss that they are one file.
    for (const QString& chosen : {QDir::toNativeSeparators(result),
                                  folder_.path() + QStringLiteral("/./查询结果_名单.xlsx")}) {
        SCOPED_TRACE(chosen.toStdString());
        file_dialog_seam::EnqueuePath(chosen);
        message_box_seam::ClearShown();
        window_->ExportResults();
        // Swapping the ending for .xlsx would give the result file's own name, hence the added
        // "_表格".
        EXPECT_EQ(file_dialog_seam::Requests().last().proposedName,
                  QStringLiteral("查询结果_名单_表格.xlsx"));
        const QStringList shown = message_box_seam::ShownTexts();
        ASSERT_EQ(shown.size(), 1);
        EXPECT_TRUE(shown[0].contains(QStringLiteral("就是查询结果文件本身")))
            << shown[0].toStdString();
        EXPECT_EQ(ReadBytes(result), before);
    }
}

// Builds the data of a drag and sends it to a widget as events, without a real mouse or desktop.
class DropTest : public WindowRunSuite {
protected:
    // Drops the data on the window as the desktop does and lets the import run after it.
    static bool Drop(QWidget* target, QMimeData* data) {
        const QPoint at(target->width() / 2, target->height() / 2);
        QDragEnterEvent enter(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &enter);
        // Qt delivers no drop to a widget that refused the drag on entry, so the helper stops here
        // as well.
        if (!enter.isAccepted())
            return false;
        QDropEvent drop(at, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &drop);
        // The import does not run inside the drop event but after it; without this the callers
        // would still see the old list.
        QApplication::processEvents();
        return drop.isAccepted();
    }
    // The events only point to the data. A temporary passed as Files(...).get() lives until the
    // end of the full expression, which covers the whole Drop call.
    static std::unique_ptr<QMimeData> Files(const QStringList& paths) {
        auto data = std::make_unique<QMimeData>();
        QList<QUrl> urls;
        for (const QString& path : paths)
            urls << QUrl::fromLocalFile(path);
        data->setUrls(urls);
        return data;
    }
    // Writes the bytes as given, line ends included. A folder in the name must already exist.
    QString ImportFile(const QString& name, const QByteArray& content) {
        const QString path = folder_.filePath(name);
        WriteBytes(path, content);
        return path;
    }
};

TEST_F(DropTest, OneFileIsImportedAsIfChosen) {
    const QString path = ImportFile("mobiles.txt", "13800138000\r\n13900001234\r\n");
    // One answer is enough: the dropped path takes the place of the import chooser, and only the
    // result chooser still asks.
    file_dialog_seam::EnqueuePath(ResultPath(QStringLiteral("r.txt")));
    EXPECT_TRUE(Drop(window_.get(), Files({path}).get()));
    EXPECT_EQ(window_->Text3->text(), QDir::toNativeSeparators(path));
    EXPECT_EQ(window_->List1->count(), 2);
    ASSERT_EQ(file_dialog_seam::Requests().size(), 1); // only the result file is asked for
    EXPECT_EQ(file_dialog_seam::Requests()[0].proposedName, QStringLiteral("查询结果_mobiles.txt"));
    EXPECT_TRUE(window_->Option2->isChecked());
    EXPECT_EQ(message_box_seam::ShownTexts(),
              QStringList{QStringLiteral("当前程序判断是手机归属地查询 如判断有误请手动选择")});
}

// As after choosing the file with 导入文件: the result chooser opens in the dropped file's
// folder, not in the one chosen last before the drop.
TEST_F(DropTest, TheResultChooserOpensInTheDroppedFilesFolder) {
    ASSERT_TRUE(QDir(folder_.path()).mkpath(QStringLiteral("早先")));
    ASSERT_TRUE(QDir(folder_.path()).mkpath(QStringLiteral("拖入")));
    file_dialog_seam::EnqueuePath(folder_.filePath(QStringLiteral("早先/r.txt")));
    // Makes the other folder the one chosen last, and is itself request 0; the drop's result
    // chooser is therefore request 1 below.
    ASSERT_FALSE(FileDialog(true, QStringLiteral("保存文件到"), QStringLiteral("*.txt")).isEmpty());
    const QString path = ImportFile("拖入/mobiles.txt", "13800138000\r\n");
    file_dialog_seam::EnqueuePath(ResultPath(QStringLiteral("r.txt")));
    EXPECT_TRUE(Drop(window_.get(), Files({path}).get()));
    ASSERT_EQ(file_dialog_seam::Requests().size(), 2);
    EXPECT_EQ(file_dialog_seam::Requests()[1].startFolder,
              QFileInfo(folder_.filePath(QStringLiteral("拖入"))).absoluteFilePath());
}

// A workbook or a CSV file is recognised as the chooser's would be, whatever its name.
TEST_F(DropTest, AWorkbookOrCsvFileIsImportedAsIfChosen) {
    const QByteArray workbook = test::MakeWorkbook(
        {{QStringLiteral("卡"),
          test::TextColumn(1, {QStringLiteral("卡号"), QStringLiteral("6222020200112233445")})}});
    const struct {
        const char* name;
        QByteArray content;
        QString firstValue;
    } cases[] = {
        {"cards.xlsx", workbook, QStringLiteral("6222020200112233445")},
        {"cards-without-ending", workbook, QStringLiteral("6222020200112233445")},
        {"ips.csv", "IP,note\r\n8.8.8.8,x\r\n", QStringLiteral("8.8.8.8")},
    };
    column_dialog_seam::Install();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = ImportFile(QString::fromUtf8(c.name), c.content);
        file_dialog_seam::EnqueuePath(ResultPath(QStringLiteral("r.txt")));
        EXPECT_TRUE(Drop(window_.get(), Files({path}).get()));
        EXPECT_EQ(window_->Text3->text(), QDir::toNativeSeparators(path));
        // One value each time: the heading is not taken as a value, and the values of the pass
        // before are replaced, not added to.
        ASSERT_EQ(window_->List1->count(), 1);
        EXPECT_EQ(window_->List1->item(0)->text(), c.firstValue);
    }
    // The requests of all three passes add up to one. The CSV file has two columns and needs a
    // choice; the workbook has a single column and asks nothing.
    EXPECT_EQ(column_dialog_seam::Requests(), (QList<QStringList>{{"A", "B"}})); // the CSV's
}

TEST_F(DropTest, SeveralFilesAFolderOrNoFileTakeNothingAndSayWhy) {
    const QString a = ImportFile("a.txt", "8.8.8.8\r\n");
    const QString b = ImportFile("b.txt", "1.1.1.1\r\n");
    auto text = std::make_unique<QMimeData>();
    text->setText(QStringLiteral("8.8.8.8"));
    auto web = std::make_unique<QMimeData>();
    // This does carry a URL, but not one of a local file, so it gets the same message as plain
    // text.
    web->setUrls({QUrl(QStringLiteral("https://example.com/a.txt"))});
    const struct {
        const char* label;
        std::unique_ptr<QMimeData> data;
        QString message;
    } cases[] = {
        {"two files", Files({a, b}),
         QStringLiteral("一次只能导入一个文件，请只拖入一个要导入的文件。")},
        {"a folder", Files({folder_.path()}),
         QStringLiteral("拖入的是文件夹，请拖入一个要导入的文本文件。")},
        {"text", std::move(text), QStringLiteral("拖入的不是文件，请拖入一个要导入的文本文件。")},
        {"a web address", std::move(web),
         QStringLiteral("拖入的不是文件，请拖入一个要导入的文本文件。")},
    };
    // A mark that has to survive every pass, showing that a refused drop leaves the file field
    // alone.
    window_->Text3->setText(QStringLiteral("earlier.txt"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        message_box_seam::ClearShown();
        // The drop counts as accepted although nothing is imported: the window has to take it in
        // order to say why.
        EXPECT_TRUE(Drop(window_.get(), c.data.get()));
        EXPECT_EQ(message_box_seam::ShownTexts(), QStringList{c.message});
        EXPECT_EQ(window_->Text3->text(), QStringLiteral("earlier.txt"));
        EXPECT_EQ(window_->List1->count(), 0);
        EXPECT_TRUE(file_dialog_seam::Requests().isEmpty());
    }
}

TEST_F(DropTest, AFileDroppedDuringAPauseIsImportedAndTheRunReadsTheNewList) {
    const QString path = ImportFile("ips.txt", "223.5.5.5\r\n114.114.114.114\r\n");
    AtPause(1, [&] {
        file_dialog_seam::EnqueuePath(ResultPath());
        EXPECT_TRUE(Drop(window_.get(), Files({path}).get()));
    });
    window_->List1->addItems({"8.8.8.8", "1.1.1.1"});
    window_->Option3->setChecked(true);
    window_->Command5_Click();
    EXPECT_EQ(window_->Text3->text(), QDir::toNativeSeparators(path));
    EXPECT_EQ(
        window_->Text1->toPlainText(),
        BoxLines({QStringLiteral("8.8.8.8 - 美国 Google公共DNS"),
                  QStringLiteral("114.114.114.114 - 江苏省南京市 南京信风网络科技有限公司")}));
}

TEST_F(DropTest, TheLoginWindowTakesNoDrops) {
    frmLogin login;
    const QString path = ImportFile("a.txt", "8.8.8.8\r\n");
    const QString mobile = login.mobile->text();
    // The fields are tried on their own too, because Qt's text fields take drops by default,
    // whatever their window does.
    for (QWidget* target : std::initializer_list<QWidget*>{&login, login.mobile, login.txtpass})
        EXPECT_FALSE(Drop(target, Files({path}).get())) << target->objectName().toStdString();
    // Compared with what the field held at the start, which need not be empty.
    EXPECT_EQ(login.mobile->text(), mobile);
}

} // namespace
