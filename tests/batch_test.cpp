// The batch run of the main window and the pause between two lookups, against the local
// query service on loopback.
#include "clswaitabletimer.h"
#include "frmquery.h"
#include "import.h"
#include "local_query_service.h"
#include "message_box.h"
#include "module1.h"
#include "protocol.h"
#include "service_base_url.h"
#include "taskbar_seam.h"
#include "test_support.h"
#include "text_files.h"
#include "transport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QMap>
#include <QMessageBox>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextCursor>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

using namespace varnel;
using namespace varnel::test;
using varnel::local::Fault;
using varnel::local::LocalQueryService;
using varnel::local::RecordedRequest;

namespace {

// Drives the main window's batch run through its start handler and checks the traces it leaves:
// the requests recorded by the local service, the results box, the bytes of the result file and
// the messages shown. A typical test loads List1, chooses an option, calls Command5_Click and
// compares once it has returned. For one value the run sends the request, adds the line to box and
// file, pauses, then updates the caption, and observers on pauses and messages step in between.
// The closing tests put the run inside the application's event loop; the last tests exercise the
// wait without a window.
const QString kEndMessage = QStringLiteral("本次批量查询结束");

// The path comes from InfoFor and not from a literal here, so a changed endpoint moves the queued
// replies and the expected paths together.
std::string PathOf(LookupKind kind) {
    return InfoFor(kind).endpointPath.toStdString();
}

// The cast drops the fraction, so 10.9 ms counts as 10. A lower bound checked on the result
// therefore holds for the real gap too. The earlier request goes first; swapped arguments give a
// negative count.
std::chrono::milliseconds Gap(const RecordedRequest& earlier, const RecordedRequest& later) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(later.receivedAt -
                                                                 earlier.receivedAt);
}

// Shared helpers of the batch tests. The window and the service come from the suite, and a test
// sets up its state in the widgets themselves, as the run reads its values, kind, delay and result
// path from there.
class BatchTest : public test::WindowRunSuite {
protected:
    void Select(LookupKind kind) { window_->OptionFor(kind)->setChecked(true); }
    // Replaces the list directly, without the import of a file. It is also called in the middle of
    // a run, where the run meets the new entries at its next index.
    void Load(const QStringList& values) {
        window_->List1->clear();
        window_->List1->addItems(values);
    }
    // A snapshot by value, so it has to be taken again after a further run. It holds the lookups
    // only; tests that must prove that nothing at all was sent use the service's Requests instead.
    std::vector<RecordedRequest> Lookups() const { return service_->LookupRequests(); }
};

// --- Start --------------------------------------------------------------------------------

TEST_F(BatchTest, StartChecksComeBeforeAnyRun) {
    // The first row lacks both inputs and still expects one message, the one about the result
    // file: the path is checked before the list, and the first failed check ends the start.
    const struct {
        bool resultPath;
        bool values;
        QString message;
    } cases[] = {
        {false, false, QStringLiteral("保存查询结果文档不可以为空，请重新导入需要查询的文件！")},
        {false, true, QStringLiteral("保存查询结果文档不可以为空，请重新导入需要查询的文件！")},
        {true, false, QStringLiteral("请导入需要查询的数据")},
    };
    for (const auto& check : cases) {
        message_box_seam::ClearShown();
        window_->Text4->setText(check.resultPath ? ResultPath() : QString());
        Load(check.values ? QStringList{QStringLiteral("8.8.8.8")} : QStringList{});
        Select(LookupKind::ip);
        // A leftover text shows when the box is emptied. It has to survive a refused start, so the
        // emptying may come only after the checks.
        window_->Text1->setPlainText(QStringLiteral("上次的结果"));
        window_->Command5_Click();
        EXPECT_EQ(message_box_seam::ShownTexts(), QStringList{check.message});
        EXPECT_EQ(window_->Text1->toPlainText(), QStringLiteral("上次的结果"));
    }
    EXPECT_TRUE(Lookups().empty());
}

// Without a chosen kind the handler returns silently, unlike the two missing inputs above, which
// raise a message. The old text and the enabled button show that it leaves before it changes
// anything.
TEST_F(BatchTest, NoOptionSelectedDoesNothing) {
    Load({QStringLiteral("8.8.8.8")});
    window_->Text1->setPlainText(QStringLiteral("上次的结果"));
    window_->Command5_Click();
    EXPECT_TRUE(message_box_seam::Shown().isEmpty());
    EXPECT_TRUE(Lookups().empty());
    EXPECT_EQ(window_->Text1->toPlainText(), QStringLiteral("上次的结果"));
    EXPECT_TRUE(window_->Command5->isEnabled());
}

// --- Result lines -------------------------------------------------------------------------

TEST_F(BatchTest, OneValueGivesTheKindsLineInFileAndBox) {
    // The rows pin how a reply becomes a line. RESULT counts as success both as the string "1" and
    // as the number 1. Field names are case-sensitive and differ by kind: the mob reply with
    // lower-case "province" and "city" gives "13800138000-中国移动--", its separators kept around
    // empty fields, while the card reply uses just those lower-case names. A failed lookup gives
    // the value, the kind's separator and the MESSAGE; the separator is " - " for ip and "-" for
    // the others.
    const struct {
        LookupKind kind;
        QString value;
        std::string reply;
        QString line;
    } cases[] = {
        {LookupKind::card, QStringLiteral("6222020000000000"),
         R"({"RESULT":"1","bankname":"中国工商银行","cardtype":"借记卡","province":"广东","city":"深圳","LUHN":"通过"})",
         QStringLiteral("6222020000000000-中国工商银行-借记卡-广东-深圳-Luhn校验:通过")},
        {LookupKind::mob, QStringLiteral("13800138000"),
         R"({"RESULT":1,"ISP":"中国移动","Province":"广东","City":"广州"})",
         QStringLiteral("13800138000-中国移动-广东-广州")},
        {LookupKind::mob, QStringLiteral("13800138000"),
         R"({"RESULT":"1","ISP":"中国移动","province":"北京","city":"北京"})",
         QStringLiteral("13800138000-中国移动--")},
        {LookupKind::uid, QStringLiteral("110101"), R"({"RESULT":"1","areazone":"北京市东城区"})",
         QStringLiteral("110101-北京市东城区")},
        {LookupKind::ip, QStringLiteral("8.8.8.8"), R"({"RESULT":"1","ipjg":"美国 Google公共DNS"})",
         QStringLiteral("8.8.8.8 - 美国 Google公共DNS")},
        {LookupKind::ip, QStringLiteral("abc"), R"({"RESULT":"0","MESSAGE":"IP地址格式不正确"})",
         QStringLiteral("abc - IP地址格式不正确")},
        {LookupKind::card, QStringLiteral("12"),
         R"({"RESULT":"0","MESSAGE":"输入的卡号长度在12-19位"})",
         QStringLiteral("12-输入的卡号长度在12-19位")},
        {LookupKind::ip, QStringLiteral("8.8.8.8"), R"({"RESULT":"1","ipjg":"表情😀"})",
         QStringLiteral("8.8.8.8 - 表情😀")},
    };
    int run = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        // A file of its own for each row, because some rows repeat the same kind and value. On a
        // shared file the second such start would find its results already there and ask whether
        // to query again. The counter is raised before use, so the eighth row writes r8.txt, which
        // the check after the loop reads.
        const QString path = ResultPath(QStringLiteral("r%1.txt").arg(++run));
        window_->Text4->setText(path);
        message_box_seam::ClearShown();
        service_->ClearRequests();
        service_->EnqueueReply(PathOf(c.kind), c.reply);
        Load({c.value});
        Select(c.kind);
        window_->Command5_Click();

        EXPECT_EQ(window_->Text1->toPlainText(), BoxLines({c.line}));
        EXPECT_EQ(ReadBytes(path), AnsiLines({c.line}));
        // The caption is set after the pause that follows a value, so even a run of one value ends
        // with the number 1.
        EXPECT_EQ(window_->Label2->text(), QStringLiteral("正在查询第:  1  个"));
        EXPECT_EQ(message_box_seam::ShownTexts(), QStringList{kEndMessage});
        EXPECT_TRUE(window_->Command5->isEnabled());
        const auto lookups = Lookups();
        ASSERT_EQ(lookups.size(), 1u);
        EXPECT_EQ(Utf8(lookups[0].body), LookupBody(c.kind, c.value));
    }
    // Code page 936 has no emoji: the character is written as "?", the line is not lost.
    EXPECT_TRUE(ReadBytes(ResultPath(QStringLiteral("r8.txt"))).endsWith("?\r\n"));
}

// --- Stop rules ---------------------------------------------------------------------------

TEST_F(BatchTest, StopRulesEndTheRunAfterTheBox) {
    // The kinds treat a failed reply in opposite ways. A card run stops on a failure unless the
    // MESSAGE is exactly one of the three about the card itself: the same text with a trailing
    // space stops it, and so does a missing MESSAGE, with an empty box. The other kinds go on
    // unless the MESSAGE is one about the user or the remaining points, so a card text, a missing
    // MESSAGE or RESULT "2" does not stop them.
    const struct {
        LookupKind kind;
        std::string reply;
        bool stops;
        QString message; // the box of a stop
    } cases[] = {
        {LookupKind::card, R"({"RESULT":"0","MESSAGE":"银行卡识别失败"})", false, {}},
        {LookupKind::card, R"({"RESULT":"0","MESSAGE":"输入的卡号长度在12-19位"})", false, {}},
        {LookupKind::card, R"({"RESULT":"0","MESSAGE":"卡号只能为数字"})", false, {}},
        {LookupKind::card, R"({"RESULT":"0","MESSAGE":"当前用户剩余查询次数为0"})", true,
         QStringLiteral("当前用户剩余查询次数为0")},
        {LookupKind::card, R"({"RESULT":"0","MESSAGE":"错误的用户"})", true,
         QStringLiteral("错误的用户")},
        {LookupKind::card, R"({"RESULT":"0","MESSAGE":"卡号只能为数字 "})", true,
         QStringLiteral("卡号只能为数字 ")},
        {LookupKind::card, R"({"RESULT":"0"})", true, QString()},
        {LookupKind::mob, R"({"RESULT":"0","MESSAGE":"错误的用户"})", true,
         QStringLiteral("错误的用户")},
        {LookupKind::uid, R"({"RESULT":"0","MESSAGE":"当前用户剩余查询次数为0"})", true,
         QStringLiteral("当前用户剩余查询次数为0")},
        {LookupKind::ip, R"({"RESULT":"0","MESSAGE":"错误的用户"})", true,
         QStringLiteral("错误的用户")},
        {LookupKind::mob, R"({"RESULT":"0","MESSAGE":"银行卡识别失败"})", false, {}},
        {LookupKind::mob, R"({"RESULT":"0"})", false, {}},
        {LookupKind::ip, R"({"RESULT":"2","MESSAGE":"服务器忙"})", false, {}},
    };
    int run = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply + " " + InfoFor(c.kind).name.toStdString());
        window_->Text4->setText(ResultPath(QStringLiteral("stop%1.txt").arg(++run)));
        message_box_seam::ClearShown();
        service_->ClearRequests();
        // A marker for the caption. A stop comes before the pause and the caption update, so the
        // marker must still be there afterwards; a run that goes on overwrites it.
        window_->Label2->setText(QStringLiteral("上一次的进度"));
        QList<bool> enabledAtBox;
        // The state of the start button can only be seen while the message is up, since it is
        // enabled again in both outcomes once the handler returns. At a stop the message appears
        // with the button still off; at a normal end the button is on first.
        message_box_seam::SetObserver([&](const message_box_seam::ShownMessage&) {
            enabledAtBox << window_->Command5->isEnabled();
        });
        // Only the first value gets the prepared reply. The second is answered by the service's
        // own rules, and its request is the proof that the run went on.
        service_->EnqueueReply(PathOf(c.kind), c.reply);
        Load({QStringLiteral("v1"), QStringLiteral("v2")});
        Select(c.kind);
        window_->Command5_Click();

        // The line of the failed value is written even when its reply stops the run. The name of
        // the first value and the separator are enough here, as the full line formats are checked
        // in the test above.
        const QString firstLine = window_->Text1->toPlainText().section(u'\n', 0, 0);
        EXPECT_TRUE(firstLine.startsWith(QStringLiteral("v1") + InfoFor(c.kind).separator));
        EXPECT_TRUE(window_->Command5->isEnabled());
        if (c.stops) {
            EXPECT_EQ(Lookups().size(), 1u);
            EXPECT_EQ(message_box_seam::ShownTexts(), QStringList{c.message});
            EXPECT_EQ(enabledAtBox, QList<bool>{false});
            EXPECT_EQ(window_->Label2->text(), QStringLiteral("上一次的进度"));
            // Each line in the box ends with a line break, so one break means one line: the value
            // that stopped the run and nothing after it.
            EXPECT_EQ(window_->Text1->toPlainText().count(u'\n'), 1);
        } else {
            EXPECT_EQ(Lookups().size(), 2u);
            EXPECT_EQ(message_box_seam::ShownTexts(), QStringList{kEndMessage});
            EXPECT_EQ(enabledAtBox, QList<bool>{true});
            EXPECT_EQ(window_->Label2->text(), QStringLiteral("正在查询第:  2  个"));
        }
    }
}

// --- The run ------------------------------------------------------------------------------

TEST_F(BatchTest, AppendsToAnExistingFileAndSendsAnEmptyValue) {
    {
        // Writes the earlier line in the file's own encoding and with its CRLF ending, so the
        // whole file can be compared as one sequence of lines. The block closes the file before
        // the run opens it.
        QFile file(ResultPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(EncodeAnsi(QStringLiteral("早先的结果")) + "\r\n");
    }
    window_->Text1->setPlainText(QStringLiteral("上次的结果"));
    QStringList captions;
    // Reads the caption at the start of each pause. Three values make three pauses, as the last
    // value is followed by one too.
    pause_seam::SetObserver([&](int) { captions << window_->Label2->text(); });
    Load({QStringLiteral("8.8.8.8"), QString(), QStringLiteral("10.0.0.1")});
    Select(LookupKind::ip);
    window_->Command5_Click();

    const QStringList lines{QStringLiteral("8.8.8.8 - 美国 Google公共DNS"),
                            QStringLiteral(" - IP地址格式不正确"),
                            QStringLiteral("10.0.0.1 - 局域网 对方和您在同一内部网")};
    EXPECT_EQ(ReadBytes(ResultPath()),
              AnsiLines(QStringList{QStringLiteral("早先的结果")} + lines));
    EXPECT_EQ(window_->Text1->toPlainText(), BoxLines(lines));
    const auto lookups = Lookups();
    ASSERT_EQ(lookups.size(), 3u);
    // An empty entry is not skipped: it is sent as an empty parameter, takes its own number and
    // gets its own line, which begins with the separator.
    EXPECT_EQ(lookups[1].body, "ip=");
    // The caption follows each pause: the one before a pause is the previous value's.
    EXPECT_EQ(captions, (QStringList{QString(), QStringLiteral("正在查询第:  1  个"),
                                     QStringLiteral("正在查询第:  2  个")}));
    EXPECT_EQ(window_->Label2->text(), QStringLiteral("正在查询第:  3  个"));
}

TEST_F(BatchTest, UserEditsOfTheResultsBoxAreKept) {
    // The insertion moves this cursor behind the three inserted characters, and setTextCursor
    // makes it the box's caret, hence the position 3 at the end. The run has to add its next line
    // at the end of the document without using or moving that caret, and without setting the whole
    // text again, which would lose the edit.
    AtPause(1, [&] {
        QTextCursor cursor(window_->Text1->document());
        cursor.movePosition(QTextCursor::Start);
        cursor.insertText(QStringLiteral("备注："));
        window_->Text1->setTextCursor(cursor);
    });
    Load({QStringLiteral("8.8.8.8"), QStringLiteral("223.5.5.5")});
    Select(LookupKind::ip);
    window_->Command5_Click();
    EXPECT_EQ(
        window_->Text1->toPlainText(),
        QStringLiteral("备注：8.8.8.8 - 美国 Google公共DNS\n223.5.5.5 - 浙江省杭州市 阿里云\n"));
    // The user's caret stays where the user left it.
    EXPECT_EQ(window_->Text1->textCursor().position(), 3);
}

TEST_F(BatchTest, TheResultsBoxFollowsTheNewestLineUnlessTheUserScrolledAway) {
    QScrollBar* const bar = window_->Text1->verticalScrollBar();
    QMap<int, std::pair<int, int>> seen; // pause -> value, maximum
    pause_seam::SetObserver([&](int) {
        // Numbered from the entries already stored, so the first pause is 1. The position is
        // recorded before it is changed: pause 40 still shows the end and 41 is the first at 3,
        // and pause 50 still shows 3 although it sends the bar back to the end.
        const int pause = static_cast<int>(seen.size()) + 1;
        seen.insert(pause, {bar->value(), bar->maximum()});
        if (pause == 40)
            bar->setValue(3); // the user looks at an early line
        if (pause == 50)
            bar->setValue(bar->maximum()); // and back to the end
    });
    QStringList values; // all different: a repeat would take no pause
    for (int i = 1; i <= 60; ++i)
        values << QStringLiteral("10.0.0.%1").arg(i);
    Load(values);
    Select(LookupKind::ip);
    window_->Command5_Click();

    ASSERT_EQ(seen.size(), 60);
    // With a maximum of 0 the value equals the maximum whatever the code does. This check makes
    // sure that the box really had something to scroll before the comparisons below are trusted to
    // mean following.
    EXPECT_GT(seen[30].second, 0) << "the box never filled";
    for (const int pause : {1, 30, 40})
        EXPECT_EQ(seen[pause].first, seen[pause].second) << pause;
    // The box grows by a line between these pauses, so an unchanged 3 shows that adding a line
    // leaves the view alone once the bar is not at its end.
    for (const int pause : {41, 45, 50})
        EXPECT_EQ(seen[pause].first, 3) << pause;
    EXPECT_EQ(seen[60].first, seen[60].second);
    EXPECT_EQ(bar->value(), bar->maximum());
}

// The handler goes through the kinds in a fixed order and tests each option when its turn comes.
// Switching on mob during the card run therefore starts a second run in the same call: two card
// and two mob lookups, four in all, with an end message for each run. An option whose turn has
// passed starts nothing.
TEST_F(BatchTest, AnOptionSwitchedOnDuringARunChainsOnlyWhenLaterInTheOrder) {
    Load({QStringLiteral("13800138000"), QStringLiteral("6222020000000000")});
    Select(LookupKind::card);
    AtPause(1, [&] { window_->Option2->setChecked(true); });
    window_->Command5_Click();
    // Index 1 is the last lookup of the card run, made after the switch, and index 2 the first of
    // the chained run. The kind of a run is thus fixed at its start.
    auto lookups = Lookups();
    ASSERT_EQ(lookups.size(), 4u);
    EXPECT_EQ(lookups[1].path, PathOf(LookupKind::card));
    EXPECT_EQ(lookups[2].path, PathOf(LookupKind::mob));
    EXPECT_EQ(message_box_seam::ShownTexts(), (QStringList{kEndMessage, kEndMessage}));
    // The chained run emptied the box for its own lines.
    EXPECT_TRUE(window_->Text1->toPlainText().startsWith(QStringLiteral("13800138000-中国移动")));
    EXPECT_EQ(window_->Text1->toPlainText().count(u'\n'), 2);

    service_->ClearRequests();
    message_box_seam::ClearShown();
    window_->Text4->setText(ResultPath(QStringLiteral("第二次.txt"))); // not the finished batch's
    AtPause(1, [&] { window_->Option1->setChecked(true); });
    window_->Command5_Click(); // Option2 on: a mob run; Option1 comes earlier and starts nothing
    lookups = Lookups();
    ASSERT_EQ(lookups.size(), 2u);
    EXPECT_EQ(lookups[1].path, PathOf(LookupKind::mob));
    EXPECT_EQ(message_box_seam::ShownTexts(), QStringList{kEndMessage});
}

TEST_F(BatchTest, AChangedDelayAppliesFromTheNextPause) {
    // Far above the fixture's 10 ms, so that the two delays cannot be mistaken for each other in
    // the measured gaps.
    constexpr int kLongDelayMs = 600;
    QList<int> pauses;
    // The observer gets a length that has already been read from the field. Changing the field
    // here leaves the current pause alone, which gives one pause of 10 and then three of 600.
    pause_seam::SetObserver([&](int milliseconds) {
        pauses << milliseconds;
        if (pauses.size() == 1)
            window_->Text5->setText(QString::number(kLongDelayMs));
    });
    Load({QStringLiteral("8.8.8.8"), QStringLiteral("8.8.4.4"), QStringLiteral("1.1.1.1"),
          QStringLiteral("9.9.9.9")});
    Select(LookupKind::ip);
    window_->Command5_Click();
    EXPECT_EQ(pauses, (QList<int>{10, kLongDelayMs, kLongDelayMs, kLongDelayMs}));
    // Four lookups have three gaps between them; the fourth pause comes after the last value and
    // shows only in the recorded list. The gaps are taken from the arrival times at the service,
    // so they check the waiting itself and not just the requested number.
    const auto lookups = Lookups();
    ASSERT_EQ(lookups.size(), 4u);
    EXPECT_GE(Gap(lookups[0], lookups[1]).count(), 10);
    EXPECT_LT(Gap(lookups[0], lookups[1]).count(), kLongDelayMs); // the old delay still held
    EXPECT_GE(Gap(lookups[1], lookups[2]).count(), kLongDelayMs);
    EXPECT_GE(Gap(lookups[2], lookups[3]).count(), kLongDelayMs);
}

TEST_F(BatchTest, AnUnreadableDelayKeepsTheLastReadableOne) {
    // The field is read anew for each pause. With no readable value yet the delay is 50, which is
    // what "abc" gives, and 40000 counts as unreadable too. A readable 3 is raised to 10. In "
    // 20.5 " the blanks are ignored and the fraction is lost, giving 20. Text such as "1e" or "+"
    // at the second pause leaves the delay of the first in force.
    const struct {
        QString first;  // the field at the first pause
        QString second; // set during the first pause, read at the second
        QList<int> pauses;
    } cases[] = {
        {QStringLiteral("abc"), QStringLiteral(""), {50, 50}},
        {QStringLiteral("40000"), QStringLiteral("25"), {50, 25}},
        {QStringLiteral("30"), QStringLiteral("1e"), {30, 30}},
        {QStringLiteral("3"), QStringLiteral("-5"), {10, 10}},
        {QStringLiteral(" 20.5 "), QStringLiteral("+"), {20, 20}},
    };
    int run = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first.toStdString() + " / " + c.second.toStdString());
        window_->Text4->setText(ResultPath(QStringLiteral("delay%1.txt").arg(++run)));
        message_box_seam::ClearShown();
        // As the user leaves the field mid-edit: the field's own check does not run here.
        const QSignalBlocker quiet(window_->Text5);
        window_->Text5->setText(c.first);
        QList<int> pauses;
        // The first call comes after the first length has been fixed, so the second text takes
        // effect at the second pause. The call at the second pause sets the same text again, which
        // changes nothing.
        pause_seam::SetObserver([&](int milliseconds) {
            pauses << milliseconds;
            window_->Text5->setText(c.second);
        });
        Load({QStringLiteral("8.8.8.8"), QStringLiteral("8.8.4.4")});
        Select(LookupKind::ip);
        window_->Command5_Click();
        EXPECT_EQ(pauses, c.pauses);
        EXPECT_EQ(message_box_seam::ShownTexts(), QStringList{kEndMessage});
    }
}

TEST_F(BatchTest, ANewImportDuringARunFeedsTheRestOfIt) {
    const QString secondFile = ResultPath(QStringLiteral("第二个结果.txt"));
    Load({QStringLiteral("110101"), QStringLiteral("310101"), QStringLiteral("440305")});
    Select(LookupKind::uid);
    AtPause(1, [&] {
        Load({QStringLiteral("8.8.8.8"), QStringLiteral("223.5.5.5")});
        window_->Text4->setText(secondFile);
        window_->Option3->setChecked(true); // the new import's guess; the uid run goes on
    });
    window_->Command5_Click();

    const auto lookups = Lookups();
    ASSERT_EQ(lookups.size(), 3u + 2u); // the uid run, then the ip run over the new list
    EXPECT_EQ(lookups[1].body, "id=223.5.5.5");
    EXPECT_EQ(lookups[2].body, "id="); // past the end of the new list
    EXPECT_EQ(lookups[3].path, PathOf(LookupKind::ip));
    // The first line was written before the first pause and stays alone in the old file. The other
    // two lines of the uid run and both lines of the ip run go to the new path.
    EXPECT_EQ(ReadBytes(ResultPath()), AnsiLines({QStringLiteral("110101-北京市东城区")}));
    EXPECT_EQ(ReadBytes(secondFile),
              AnsiLines({QStringLiteral("223.5.5.5-身份证行政区划代码不存在"),
                         QStringLiteral("-身份证行政区划代码不存在"),
                         QStringLiteral("8.8.8.8 - 美国 Google公共DNS"),
                         QStringLiteral("223.5.5.5 - 浙江省杭州市 阿里云")}));
    EXPECT_EQ(message_box_seam::ShownTexts(), (QStringList{kEndMessage, kEndMessage}));
}

// --- Continuing an interrupted batch ------------------------------------------------------

TEST_F(BatchTest, AStopForPointsIsContinuedWhenTheUserSaysYes) {
    const QStringList values = Mobiles(9);
    const QString noPoints = QStringLiteral("当前用户剩余查询次数为0");
    service_->SetPoints(local::kDemoMobile, 4);
    Load(values);
    Select(LookupKind::mob);
    window_->Command5_Click();
    EXPECT_EQ(message_box_seam::ShownTexts(), QStringList{noPoints});
    EXPECT_EQ(window_->Label2->text(), QStringLiteral("正在查询第:  4  个"));

    service_->SetPoints(local::kDemoMobile, 100);
    service_->ClearRequests();
    message_box_seam::ClearShown();
    // The answer is queued before the start because the question is shown and answered inside
    // Command5_Click.
    message_box_seam::EnqueueAnswer(true);
    QStringList captions;
    pause_seam::SetObserver([&](int) { captions << window_->Label2->text(); });
    window_->Command5_Click();

    ASSERT_EQ(message_box_seam::Shown().size(), 2);
    EXPECT_EQ(message_box_seam::Shown()[0].text, ContinueQuestion(4));
    EXPECT_EQ(message_box_seam::Shown()[0].caption, QStringLiteral("Varnel"));
    EXPECT_EQ(message_box_seam::Shown()[0].icon, QMessageBox::NoIcon);
    EXPECT_EQ(message_box_seam::Shown()[1].text, kEndMessage);
    const auto lookups = Lookups();
    ASSERT_EQ(lookups.size(), 5u);
    // Five requests for indexes 4 to 8: no value that already has its result is paid for again.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(Utf8(lookups[i].body), LookupBody(LookupKind::mob, values[4 + i]));
    // The box shows only the lines of the continued run, while the file below keeps everything,
    // including the refused fifth value's line between the old and the new results.
    EXPECT_EQ(window_->Text1->toPlainText(), BoxLines(MobLines(values.mid(4))));
    // The second pause of this run, index 1, is the first to show one of its own captions. The
    // numbering goes on from the whole batch, so it reads 5 and not 1.
    EXPECT_EQ(captions.value(1), QStringLiteral("正在查询第:  5  个"));
    EXPECT_EQ(window_->Label2->text(), QStringLiteral("正在查询第:  9  个"));
    EXPECT_EQ(ReadBytes(ResultPath()),
              AnsiLines(MobLines(values.mid(0, 4)) + QStringList{values[4] + u'-' + noPoints} +
                        MobLines(values.mid(4))));
}

// Each question of a start closed with Esc or its close box: nothing sent, written or emptied,
// the start button on. Enter (the default button) is the answer that spends fewer points.
TEST_F(BatchTest, AQuestionClosedWithoutAnAnswerStartsNothing) {
    const QStringList mobiles = Mobiles(4);
    // Each row builds the state that leads to one question. 2 points for 4 values leave a batch to
    // continue; the same with a foreign line in the file leaves one whose progress cannot be told;
    // 100 points leave a finished one. The row with -1 has no run before it, and its fifth value
    // repeats the first.
    const struct {
        const char* label;
        QStringList values;
        long points; // of the run before, which leaves the state the question is about
        QString question;
        QMessageBox::StandardButton byDefault;
        bool lineAdded = false; // to the file after the run before
    } cases[] = {
        {"continue", mobiles, 2, ContinueQuestion(2), QMessageBox::Yes},
        {"start again", mobiles, 2,
         QStringLiteral("结果文件与本批上次查询时写入的结果不符（可能已被修改），"
                        "无法确定哪些数据已经查询过。是否从第 1 个数据开始查询全部 4 个数据？"
                        "这会再次使用查询点数。"),
         QMessageBox::No, true},
        {"run again", mobiles, 100,
         QStringLiteral("结果文件中已有本批全部 4 个数据的查询结果。"
                        "是否重新查询？重新查询会再次使用查询点数。"),
         QMessageBox::No},
        {"each once", mobiles + QStringList{mobiles[0]}, -1,
         QStringLiteral("本批数据中有 1 个数据与前面的数据重复。是否每个数据只查询一次？"
                        "选“是”则重复的数据直接使用前面同一数据的查询结果，不再查询；"
                        "选“否”则每个数据都查询。"),
         QMessageBox::Yes},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // The label becomes the file name, so no row starts on the results of another.
        window_->Text4->setText(ResultPath(QString::fromLatin1(c.label) + QStringLiteral(".txt")));
        Load(c.values);
        Select(LookupKind::mob);
        if (c.points >= 0) {
            service_->SetPoints(local::kDemoMobile, c.points);
            window_->Command5_Click();
            // Points are plentiful again before the start under test, so a run begun by mistake
            // would send requests and be noticed.
            service_->SetPoints(local::kDemoMobile, 100);
        }
        if (c.lineAdded)
            AppendAnsiLine(window_->Text4->text(), QStringLiteral("备注"));
        // Taken after the first run and the added line, so the comparison covers only what the
        // dismissed question might have written.
        const QByteArray before = ReadBytes(window_->Text4->text());
        window_->Text1->setPlainText(QStringLiteral("早先的结果"));
        service_->ClearRequests();
        message_box_seam::ClearShown();
        message_box_seam::EnqueueReply(QuestionReply::Dismissed);
        window_->Command5_Click();

        ASSERT_EQ(message_box_seam::Shown().size(), 1)
            << message_box_seam::ShownTexts().join(u'|').toStdString();
        EXPECT_EQ(message_box_seam::Shown()[0].text, c.question);
        EXPECT_EQ(message_box_seam::Shown()[0].defaultButton, c.byDefault);
        // Looks at the requests of every type, not just the lookups, so the start must not have
        // contacted the service for anything before its question was answered.
        EXPECT_TRUE(service_->Requests().empty());
        EXPECT_EQ(ReadBytes(window_->Text4->text()), before);
        EXPECT_EQ(window_->Text1->toPlainText(), QStringLiteral("早先的结果"));
        EXPECT_TRUE(window_->Command5->isEnabled());
    }
}

// The real message boxes: the repeats question, the end, and the batch started again.
TEST_F(BatchTest, RepeatsAreAskedAboutInARealBoxAndYesLooksEachValueUpOnce) {
    // Takes the message seam out so that the program opens its own QMessageBox. The call then
    // blocks in a modal loop, and something inside that loop has to press the buttons.
    message_box_seam::Uninstall();
    struct Seen {
        QString caption;
        QString text;
        QMessageBox::Icon icon;
        QMessageBox::StandardButtons buttons;
        QMessageBox::StandardButton defaultButton;
    };
    QList<Seen> seen;
    // One press for each expected box in order: yes to looking each value up once, OK at the end,
    // no to querying the finished batch again.
    QList<QMessageBox::StandardButton> presses{QMessageBox::Yes, QMessageBox::Ok, QMessageBox::No};
    QTimer answerer;
    // The timer keeps firing inside the box's modal loop. A tick without a visible message box
    // does nothing. Otherwise the box is recorded before the click closes it. When no press is
    // left, or the box lacks that button, the first button is clicked, so an unexpected box ends
    // as a wrong count in the checks and not as a hang.
    QObject::connect(&answerer, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible())
            return;
        QPushButton* const byDefault = box->defaultButton();
        seen << Seen{box->windowTitle(), box->text(), box->icon(), box->standardButtons(),
                     byDefault ? box->standardButton(byDefault) : QMessageBox::NoButton};
        QAbstractButton* press = presses.isEmpty() ? nullptr : box->button(presses.takeFirst());
        (press ? press : box->buttons().first())->click();
    });
    answerer.start(5);

    // Five values of which two repeat earlier ones, so three requests are expected. The repeated
    // values still take their own places in file, box and numbering, with the line of the first
    // lookup.
    const QStringList values{"8.8.8.8", "223.5.5.5", "8.8.8.8", "1.1.1.1", "223.5.5.5"};
    const QStringList lines{QStringLiteral("8.8.8.8 - 美国 Google公共DNS"),
                            QStringLiteral("223.5.5.5 - 浙江省杭州市 阿里云"),
                            QStringLiteral("8.8.8.8 - 美国 Google公共DNS"),
                            QStringLiteral("1.1.1.1 - 未知地区"),
                            QStringLiteral("223.5.5.5 - 浙江省杭州市 阿里云")};
    Load(values);
    Select(LookupKind::ip);
    window_->Command5_Click();

    ASSERT_EQ(seen.size(), 2);
    EXPECT_EQ(seen[0].text,
              QStringLiteral("本批数据中有 2 个数据与前面的数据重复。是否每个数据只查询一次？"
                             "选“是”则重复的数据直接使用前面同一数据的查询结果，不再查询；"
                             "选“否”则每个数据都查询。"));
    EXPECT_EQ(seen[0].caption, QStringLiteral("Varnel"));
    EXPECT_EQ(seen[0].icon, QMessageBox::NoIcon);
    EXPECT_EQ(seen[0].buttons, QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(seen[0].defaultButton, QMessageBox::Yes);
    EXPECT_EQ(seen[1].text, QStringLiteral("本次批量查询结束。2 个重复的数据使用了前面的查询结果，"
                                           "没有再次查询。"));
    EXPECT_EQ(seen[1].buttons, QMessageBox::Ok);
    const auto lookups = Lookups();
    ASSERT_EQ(lookups.size(), 3u);
    EXPECT_EQ(lookups[1].body, "ip=223.5.5.5");
    EXPECT_EQ(lookups[2].body, "ip=1.1.1.1");
    EXPECT_EQ(ReadBytes(ResultPath()), AnsiLines(lines));
    EXPECT_EQ(window_->Text1->toPlainText(), BoxLines(lines));
    EXPECT_EQ(window_->Label2->text(), QStringLiteral("正在查询第:  5  个"));

    // The same batch started again: asked first; no sends nothing and gives the button back.
    service_->ClearRequests();
    window_->Command5_Click();
    ASSERT_EQ(seen.size(), 3);
    EXPECT_EQ(seen[2].text,
              QStringLiteral("结果文件中已有本批全部 5 个数据的查询结果。是否重新查询？"
                             "重新查询会再次使用查询点数。"));
    EXPECT_EQ(seen[2].caption, QStringLiteral("Varnel"));
    EXPECT_EQ(seen[2].buttons, QMessageBox::Yes | QMessageBox::No);
    EXPECT_TRUE(service_->Requests().empty());
    EXPECT_EQ(ReadBytes(ResultPath()), AnsiLines(lines));
    EXPECT_EQ(window_->Text1->toPlainText(), BoxLines(lines));
    EXPECT_TRUE(window_->Command5->isEnabled());
}

// A start refused because the result file cannot be kept changes nothing in the window.
TEST_F(BatchTest, AStartRefusedForItsResultFileLeavesTheResultsBoxAsItWas) {
    Load({QStringLiteral("13800138000")});
    Select(LookupKind::mob);
    window_->Text4->setText(ResultPath(QStringLiteral("没有的文件夹/结果.txt")));
    window_->Text1->setPlainText(QStringLiteral("上次的结果"));
    window_->Command5_Click();
    ASSERT_EQ(message_box_seam::Shown().size(), 1);
    EXPECT_TRUE(message_box_seam::Shown()[0].text.contains(QStringLiteral("没有查询任何数据")));
    EXPECT_EQ(window_->Text1->toPlainText(), QStringLiteral("上次的结果"));
    EXPECT_TRUE(Lookups().empty());
    EXPECT_TRUE(window_->Command5->isEnabled());
}

// --- Cases with no line or no file --------------------------------------------------------

TEST_F(BatchTest, AReplyWithoutAnObjectStopsAtThatValue) {
    // Replies that arrive without a usable JSON object, and a connection dropped after the request
    // was received. None of them is tried again: the service has seen two lookups and the third
    // value is not sent.
    const Fault faults[] = {Fault::Error500,  Fault::NotFound404, Fault::TruncatedJson,
                            Fault::JsonArray, Fault::EmptyBody,   Fault::DropConnection};
    for (const Fault fault : faults) {
        SCOPED_TRACE(static_cast<int>(fault));
        message_box_seam::ClearShown();
        service_->ClearRequests();
        // The arguments let the first lookup through and spoil the second, so the stop can be told
        // apart from a run that never got going.
        service_->SetFault(fault, "/pcbatch/query_", 1, 1);
        QList<bool> enabledAtBox;
        message_box_seam::SetObserver([&](const message_box_seam::ShownMessage&) {
            enabledAtBox << window_->Command5->isEnabled();
        });
        const QString path = ResultPath(QStringLiteral("f%1.txt").arg(static_cast<int>(fault)));
        window_->Text4->setText(path);
        Load({QStringLiteral("8.8.8.8"), QStringLiteral("223.5.5.5"), QStringLiteral("1.1.1.1")});
        Select(LookupKind::ip);
        window_->Command5_Click();

        EXPECT_EQ(Lookups().size(), 2u);
        ASSERT_EQ(message_box_seam::Shown().size(), 1);
        const QString message = message_box_seam::ShownTexts().first();
        // The message names both the position and the value. No line stands for that value in file
        // or box, unlike a refusal by the service, which is a proper reply and gets its line.
        EXPECT_TRUE(message.contains(QStringLiteral("第 2 个数据“223.5.5.5”")))
            << message.toStdString();
        EXPECT_EQ(enabledAtBox, QList<bool>{false});
        EXPECT_TRUE(window_->Command5->isEnabled());
        EXPECT_EQ(ReadBytes(path), AnsiLines({QStringLiteral("8.8.8.8 - 美国 Google公共DNS")}));
        EXPECT_EQ(window_->Text1->toPlainText(),
                  BoxLines({QStringLiteral("8.8.8.8 - 美国 Google公共DNS")}));
        service_->ClearFault();
    }
}

TEST_F(BatchTest, AServiceStoppedMidRunStopsTheRun) {
    coreSeams_.RetrySecondMs(1); // its ten minutes of retries in a moment
    // A second service that can be stopped for good while the one of the fixture stays up. The
    // login comes after the override, so it reaches the service that will get the lookups.
    LocalQueryService other;
    ASSERT_TRUE(other.Start());
    service_base_url_seam::Override(Utf8(other.BaseUrl()));
    LogIn();
    AtPause(1, [&] { other.Stop(); });
    Load({QStringLiteral("8.8.8.8"), QStringLiteral("223.5.5.5")});
    Select(LookupKind::ip);
    window_->Command5_Click();

    ASSERT_EQ(message_box_seam::Shown().size(), 1);
    EXPECT_TRUE(
        message_box_seam::ShownTexts().first().contains(QStringLiteral("第 2 个数据“223.5.5.5”")));
    EXPECT_EQ(ReadBytes(ResultPath()), AnsiLines({QStringLiteral("8.8.8.8 - 美国 Google公共DNS")}));
    EXPECT_TRUE(window_->Command5->isEnabled());
}

TEST_F(BatchTest, AnUnwritableResultFileStopsTheRunButKeepsTheLine) {
    const QString missingFolder = folder_.filePath(QStringLiteral("没有的文件夹/结果.txt"));
    // Three ways to fail at the second value: a folder that does not exist, a device that opens
    // but refuses every write as if the disk were full (/dev/full, so this needs Linux), and no
    // path at all. An empty path has no name to show, so its message is a text of its own.
    const struct {
        QString path;
        QString named; // what the message must name
    } cases[] = {
        {missingFolder, missingFolder},
        {QStringLiteral("/dev/full"), QStringLiteral("/dev/full")},
        {QString(), QStringLiteral("没有指定保存查询结果的文件")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        message_box_seam::ClearShown();
        service_->ClearRequests();
        Load({QStringLiteral("8.8.8.8"), QStringLiteral("223.5.5.5")});
        Select(LookupKind::ip);
        window_->Text4->setText(ResultPath());
        // As an import during the run would leave it (a cancelled save question gives "").
        AtPause(1, [&] { window_->Text4->setText(c.path); });
        window_->Command5_Click();

        EXPECT_EQ(Lookups().size(), 2u);
        ASSERT_EQ(message_box_seam::Shown().size(), 1);
        EXPECT_TRUE(message_box_seam::ShownTexts().first().contains(c.named))
            << message_box_seam::ShownTexts().first().toStdString();
        // The second lookup has been made, so its result must not get lost with the failed write:
        // it stays readable in the box. The third trace, the request count, shows that it was
        // received just once.
        EXPECT_EQ(window_->Text1->toPlainText(),
                  BoxLines({QStringLiteral("8.8.8.8 - 美国 Google公共DNS"),
                            QStringLiteral("223.5.5.5 - 浙江省杭州市 阿里云")}));
        EXPECT_TRUE(window_->Command5->isEnabled());
        // The first value's line went to this file before the path was changed. Removing it lets
        // the next case start on a fresh file and not on an interrupted batch.
        QFile::remove(ResultPath());
    }
    EXPECT_FALSE(QFile::exists(missingFolder));
}

TEST_F(BatchTest, AFailingPauseStopsTheRunWithAMessage) {
    // The injected error hits the first pause, when the first value already has its line. The run
    // therefore ends with one lookup and one complete line, and the message carries the name of
    // the wait in front of the error text.
    wait_seam::FailNextWait(VarnelError(6, QStringLiteral("Varnel"), QStringLiteral("溢出")));
    Load({QStringLiteral("8.8.8.8"), QStringLiteral("223.5.5.5")});
    Select(LookupKind::ip);
    window_->Command5_Click();
    EXPECT_EQ(Lookups().size(), 1u);
    ASSERT_EQ(message_box_seam::Shown().size(), 1);
    EXPECT_TRUE(message_box_seam::ShownTexts().first().contains(
        QStringLiteral("[clsWaitableTimer.Wait]溢出")));
    EXPECT_TRUE(window_->Command5->isEnabled());
    EXPECT_EQ(ReadBytes(ResultPath()), AnsiLines({QStringLiteral("8.8.8.8 - 美国 Google公共DNS")}));
}

// A network drop: the run waits with its countdown in Label2, then goes on as if nothing had
// happened.
TEST_F(BatchTest, ANetworkDropIsWaitedOutWithItsCountdownInLabel2) {
    // Makes a second of the countdown last 5 ms. Besides saving time, this lets the observer tell
    // the two sorts of pause apart: 10 is the pause between values, anything else is a second of a
    // retry wait.
    coreSeams_.RetrySecondMs(5);
    QStringList captions;
    QList<bool> startEnabled;
    pause_seam::SetObserver([&](int milliseconds) {
        if (milliseconds == 10) { // a pause between two values
            // Cuts the service off once, after the first value. The second value then fails to
            // connect and goes into the retry waits.
            if (captions.isEmpty() && Lookups().size() == 1)
                service_->RefuseConnections();
            return;
        }
        captions << window_->Label2->text();
        startEnabled << window_->Command5->isEnabled();
        // The first wait has 5 seconds, so the sixth caption is the first of the second wait. The
        // service comes back there, but is only tried again when that wait is over.
        if (captions.size() == 6)
            ASSERT_TRUE(service_->AcceptConnections());
    });
    Load({QStringLiteral("8.8.8.8"), QStringLiteral("223.5.5.5"), QStringLiteral("1.1.1.1")});
    Select(LookupKind::ip);
    window_->Command5_Click();
    // Called again after the run so that the service listens even if the run ended before its
    // sixth caption.
    ASSERT_TRUE(service_->AcceptConnections());

    // The second wait runs to its end, though the service is back after its first second.
    ASSERT_EQ(captions.size(), 5 + 15);
    EXPECT_EQ(captions.last(), QStringLiteral("网络连接失败，1 秒后重试（第 2 次）"));
    EXPECT_EQ(captions.mid(0, 6),
              (QStringList{QStringLiteral("网络连接失败，5 秒后重试（第 1 次）"),
                           QStringLiteral("网络连接失败，4 秒后重试（第 1 次）"),
                           QStringLiteral("网络连接失败，3 秒后重试（第 1 次）"),
                           QStringLiteral("网络连接失败，2 秒后重试（第 1 次）"),
                           QStringLiteral("网络连接失败，1 秒后重试（第 1 次）"),
                           QStringLiteral("网络连接失败，15 秒后重试（第 2 次）")}));
    EXPECT_EQ(startEnabled, QList<bool>(20, false));
    EXPECT_EQ(message_box_seam::ShownTexts(), QStringList{kEndMessage});
    EXPECT_EQ(window_->Label2->text(), QStringLiteral("正在查询第:  3  个"));
    // Refused attempts never reach the service, so they are not among its lookups: three values,
    // three requests.
    EXPECT_EQ(Lookups().size(), 3u);
    EXPECT_EQ(ReadBytes(ResultPath()), AnsiLines({QStringLiteral("8.8.8.8 - 美国 Google公共DNS"),
                                                  QStringLiteral("223.5.5.5 - 浙江省杭州市 阿里云"),
                                                  QStringLiteral("1.1.1.1 - 未知地区")}));
}

// The taskbar button: the progress, paused while a message waits, the error state at a stop
// (until its message is closed), none after the end; a flash when the window is not active.
TEST_F(BatchTest, TheTaskbarButtonFollowsTheRunAndFlashesAtItsEndWhenInactive) {
    // Taskbar calls and messages go into one list, as the test is about their order. At a normal
    // end the progress is removed before the message appears; at a stop the error state stays
    // until the message has been closed.
    QStringList calls;
    taskbar_seam::SetRecorder([&](const QString& call, bool succeeded) {
        calls << call;
        EXPECT_TRUE(succeeded) << call.toStdString();
    });
    message_box_seam::SetObserver(
        [&](const message_box_seam::ShownMessage&) { calls << QStringLiteral("message"); });
    const struct {
        const char* label;
        long points;
        bool active;
        QStringList calls;
    } cases[] = {
        {"finished",
         100,
         false,
         {"normal", "progress 0/2", "progress 1/2", "progress 2/2", "none", "alert", "message"}},
        {"finished in the active window",
         100,
         true,
         {"normal", "progress 0/2", "progress 1/2", "progress 2/2", "none", "message"}},
        {"stopped", 0, false, {"normal", "progress 0/2", "error", "alert", "message", "none"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        calls.clear();
        // The points decide the outcome: 100 lets both values through, 0 refuses the first, which
        // is why that row never gets beyond "progress 0/2".
        ResetService(c.points);
        // A new window for each row, so an active window of one row does not carry over to the
        // next. It needs its delay and result path set again, as the fixture only prepared the
        // first one.
        window_ = std::make_unique<frmquery>();
        window_->Text5->setText(QStringLiteral("10"));
        window_->Text4->setText(ResultPath() + QString::fromLatin1(c.label));
        if (c.active) {
            window_->show();
            QApplication::setActiveWindow(window_.get());
            ASSERT_TRUE(window_->isActiveWindow());
        }
        Load({QStringLiteral("8.8.8.8"), QStringLiteral("223.5.5.5")});
        Select(LookupKind::ip);
        calls.clear(); // the import's message
        window_->Command5_Click();
        EXPECT_EQ(calls, c.calls);
    }
}

TEST_F(BatchTest, TheTaskbarButtonIsPausedWhileAMessageWaits) {
    QStringList calls;
    taskbar_seam::SetRecorder([&](const QString& call, bool) { calls << call; });
    // The message of a list too long for one run; the window is closed from it.
    message_box_seam::SetObserver([&](const message_box_seam::ShownMessage&) {
        calls << QStringLiteral("message");
        window_->close();
    });
    QStringList values;
    // One value more than the limit, as the loop includes its upper bound. The index is split over
    // two parts of the address to keep the values different: 300 becomes 10.0.1.44. A repeat would
    // bring up the question about repeated values.
    for (int i = 0; i <= kMaxBatchValues; ++i)
        values << QStringLiteral("10.0.%1.%2").arg(i / 256).arg(i % 256);
    window_->List1->addItems(values); // more than an import takes
    Select(LookupKind::ip);
    window_->Command5_Click();
    // The total shown is the limit and not the length of the list. The state goes back to "normal"
    // once the message is closed, and "none" follows because the run notices the closed window
    // before its first lookup.
    EXPECT_EQ(calls,
              (QStringList{"normal", "progress 0/32767", "paused", "message", "normal", "none"}));
    EXPECT_TRUE(Lookups().empty());
}

// --- Closing the window during a run ------------------------------------------------------

// The program as it runs for real: the run inside the application's loop, which ends when its
// last window closes.
class ClosingTest : public BatchTest {
protected:
    // The base comes first because it provides the window. The window must be shown here: the loop
    // quits on the closing of the last visible window, and one that was never shown would not
    // count.
    void SetUp() override {
        BatchTest::SetUp();
        QApplication::setQuitOnLastWindowClosed(true);
        window_->show();
    }
    // Undoes the application-wide setting before the base cleans up, so that windows closed later
    // do not ask the application to quit.
    void TearDown() override {
        QApplication::setQuitOnLastWindowClosed(false);
        BatchTest::TearDown();
    }
    // Starts the run from within the loop and returns the loop's exit code: 0 after the last
    // window closed, 99 when the guard fired after 60 seconds. The click handler runs on the stack
    // of exec, so exec cannot return before the handler has. Whatever a test checks afterwards is
    // the state of a finished run.
    int RunProgram() {
        QTimer::singleShot(0, window_.get(), [this] { window_->Command5_Click(); });
        QTimer guard; // a hang fails the test instead of the whole program
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(99); });
        guard.start(60000);
        return QApplication::exec();
    }
};

TEST_F(ClosingTest, ClosedDuringAPauseEndsTheRunAndTheProgram) {
    // Posted from the pause and handled by its dispatch, as the user's click on the close box.
    AtPause(1, [&] { QTimer::singleShot(0, window_.get(), [this] { window_->close(); }); });
    Load({QStringLiteral("8.8.8.8"), QStringLiteral("223.5.5.5"), QStringLiteral("1.1.1.1")});
    Select(LookupKind::ip);
    EXPECT_EQ(RunProgram(), 0);
    EXPECT_TRUE(window_->IsClosed());
    // The close arrives in the first pause, after the first value's line was written. The run
    // sends nothing more and shows no end message, since there is no window left to show it for.
    EXPECT_EQ(Lookups().size(), 1u);
    EXPECT_EQ(ReadBytes(ResultPath()), AnsiLines({QStringLiteral("8.8.8.8 - 美国 Google公共DNS")}));
    EXPECT_TRUE(message_box_seam::Shown().isEmpty());
}

TEST_F(ClosingTest, ClosedDuringARetryWaitEndsTheRunAndTheProgram) {
    coreSeams_.RetrySecondMs(5);
    // Counts the seconds of the retry wait. The close is posted in the second one, and a final
    // count of 2 shows that the wait of 5 seconds is broken off and not counted down to its end.
    int retrySeconds = 0;
    pause_seam::SetObserver([&](int milliseconds) {
        if (milliseconds == 10) {
            service_->RefuseConnections();
        } else if (++retrySeconds == 2) {
            QTimer::singleShot(0, window_.get(), [this] { window_->close(); });
        }
    });
    Load({QStringLiteral("8.8.8.8"), QStringLiteral("223.5.5.5"), QStringLiteral("1.1.1.1")});
    Select(LookupKind::ip);
    EXPECT_EQ(RunProgram(), 0);
    // The service listens again before the other checks, whatever their result.
    ASSERT_TRUE(service_->AcceptConnections());
    EXPECT_TRUE(window_->IsClosed());
    EXPECT_EQ(retrySeconds, 2);
    EXPECT_EQ(Lookups().size(), 1u);
    EXPECT_EQ(ReadBytes(ResultPath()), AnsiLines({QStringLiteral("8.8.8.8 - 美国 Google公共DNS")}));
    EXPECT_TRUE(message_box_seam::Shown().isEmpty());
}

TEST_F(ClosingTest, ClosedDuringARequestKeepsThatValuesLine) {
    // The delay of 300 ms keeps the second lookup open long enough for the polling below to see it
    // in progress. The first lookup is not slowed.
    service_->SetSlowDelay(std::chrono::milliseconds(300));
    service_->SetFault(Fault::Slow, "/pcbatch/query_", 1, 1);
    // Closes as soon as the second request is under way.
    std::function<void()> closeWhenRequesting = [&] {
        if (IsRequestInProgress())
            window_->close();
        else
            QTimer::singleShot(5, window_.get(), closeWhenRequesting);
    };
    AtPause(1, [&] { QTimer::singleShot(5, window_.get(), closeWhenRequesting); });
    Load({QStringLiteral("8.8.8.8"), QStringLiteral("223.5.5.5"), QStringLiteral("1.1.1.1")});
    Select(LookupKind::ip);
    EXPECT_EQ(RunProgram(), 0);
    EXPECT_TRUE(window_->IsClosed());
    // The request that was open at the close is allowed to finish and its line is written, because
    // the lookup has already been made. The third value is not sent.
    EXPECT_EQ(Lookups().size(), 2u);
    EXPECT_EQ(ReadBytes(ResultPath()),
              AnsiLines({QStringLiteral("8.8.8.8 - 美国 Google公共DNS"),
                         QStringLiteral("223.5.5.5 - 浙江省杭州市 阿里云")}));
    EXPECT_TRUE(message_box_seam::Shown().isEmpty());
}

TEST_F(ClosingTest, ClosedDuringAPauseIsOfferedToGoOnAfterANewStart) {
    const QStringList values = Mobiles(6);
    // The third pause comes after the third line, so three of the six values are done when the
    // window closes.
    AtPause(3, [&] { QTimer::singleShot(0, window_.get(), [this] { window_->close(); }); });
    Load(values);
    Select(LookupKind::mob);
    EXPECT_EQ(RunProgram(), 0);
    EXPECT_EQ(Lookups().size(), 3u);

    // The program started anew: a new window, the same import and result file.
    window_ = std::make_unique<frmquery>();
    window_->Text5->setText(QStringLiteral("10"));
    window_->Text4->setText(ResultPath());
    window_->show();
    Load(values);
    Select(LookupKind::mob);
    // The second run is to reach its end, so nothing may act in its pauses any more.
    pause_seam::SetObserver(nullptr);
    service_->ClearRequests();
    message_box_seam::EnqueueAnswer(true);
    // Closes the window once the end message appears. Without this the loop would go on after the
    // finished run until the guard ended it with 99. The close is posted, so the message call
    // returns first.
    message_box_seam::SetObserver([&](const message_box_seam::ShownMessage& shown) {
        if (shown.text == kEndMessage)
            QTimer::singleShot(0, window_.get(), [this] { window_->close(); });
    });
    EXPECT_EQ(RunProgram(), 0);

    EXPECT_EQ(message_box_seam::ShownTexts(), (QStringList{ContinueQuestion(3), kEndMessage}));
    // Only the second half is sent, beginning at values[3], yet the file ends up as if all six
    // values had been looked up in one go.
    const auto lookups = Lookups();
    ASSERT_EQ(lookups.size(), 3u);
    EXPECT_EQ(Utf8(lookups[0].body), LookupBody(LookupKind::mob, values[3]));
    EXPECT_EQ(ReadBytes(ResultPath()), AnsiLines(MobLines(values)));
}

// Closed in the pause after the last value: every line is in, so the next start is the
// finished batch's question, and its 否 pays nothing.
TEST_F(ClosingTest, ClosedInTheLastPauseLeavesAFinishedBatch) {
    const QStringList values = Mobiles(3);
    // Three values, so the third pause is the one after the last line. Nothing is left to do, and
    // the batch must count as finished even though its run never reached the end message.
    AtPause(3, [&] { QTimer::singleShot(0, window_.get(), [this] { window_->close(); }); });
    Load(values);
    Select(LookupKind::mob);
    EXPECT_EQ(RunProgram(), 0);
    EXPECT_EQ(Lookups().size(), 3u);
    EXPECT_EQ(ReadBytes(ResultPath()), AnsiLines(MobLines(values)));

    window_ = std::make_unique<frmquery>();
    window_->Text5->setText(QStringLiteral("10"));
    window_->Text4->setText(ResultPath());
    Load(values);
    Select(LookupKind::mob);
    pause_seam::SetObserver(nullptr);
    service_->ClearRequests();
    message_box_seam::EnqueueAnswer(false);
    // Called directly and not through RunProgram: the answer is no, so the handler returns without
    // a run and no loop is needed.
    window_->Command5_Click();
    EXPECT_EQ(message_box_seam::ShownTexts(),
              QStringList{QStringLiteral("结果文件中已有本批全部 3 个数据的查询结果。是否重新查询？"
                                         "重新查询会再次使用查询点数。")});
    EXPECT_TRUE(Lookups().empty());
    EXPECT_EQ(ReadBytes(ResultPath()), AnsiLines(MobLines(values)));
}

// --- The pause itself ---------------------------------------------------------------------

TEST(PacingWait, LastsAtLeastTheCountAndDispatchesMeanwhile) {
    // The clock starts before the call and is compared in nanoseconds, so 10 asks for 10,000,000
    // ns and a pause that is short by a fraction of a millisecond fails. The posted handler can
    // run only if the wait dispatches events.
    for (const int milliseconds : {1, 10, 50}) {
        bool handled = false;
        QTimer::singleShot(0, [&] { handled = true; });
        QElapsedTimer clock;
        clock.start();
        DelayMs(milliseconds);
        EXPECT_GE(clock.nsecsElapsed(), milliseconds * 1000000LL) << milliseconds;
        EXPECT_TRUE(handled) << milliseconds;
    }
}

// A pause counted from a reply that came long ago is due at once: its timer is set and dropped
// while it fires. Under Wine, a Windows timer's notifier deleted at that moment was called
// afterwards and posted to freed memory (std::bad_alloc or a page fault in two of three runs).
TEST(PacingWait, PausesAlreadyDueAtTheirStartEndCleanly) {
    // The start lies 20 ms back and the pause is 10 ms, so it has been over for 10 ms when it
    // begins. The loop has no expectation of its own: it passes when all rounds return without a
    // crash.
    for (int i = 0; i < 20000; ++i)
        DelayMsFrom(std::chrono::steady_clock::now() - std::chrono::milliseconds(20), 10);
    DelayMs(5); // the timer still serves
}

TEST(PacingWait, AHandlerStillRunningAtTheDueTimeDelaysTheEnd) {
    QElapsedTimer clock;
    qint64 handlerEndedNs = -1;
    // As a message box opened during the pause: a nested loop that outlasts the due time.
    QTimer::singleShot(0, [&] {
        QEventLoop box;
        QTimer::singleShot(200, &box, &QEventLoop::quit);
        box.exec();
        handlerEndedNs = clock.nsecsElapsed();
    });
    clock.start();
    clswaitabletimer timer;
    timer.Wait(20);
    const qint64 returnedNs = clock.nsecsElapsed();
    // Still -1 if the handler never ran, in which case the comparisons below would say nothing.
    ASSERT_GE(handlerEndedNs, 0);
    EXPECT_GE(returnedNs, handlerEndedNs);
    EXPECT_GE(returnedNs, 200 * 1000000LL);
    // Checked while the timer object still exists: the wait itself gives its timer back, not the
    // destructor.
    EXPECT_EQ(wait_seam::TimersHeld(), 0);
}

TEST(PacingWait, ErrorsKeepNumberAndSourceAndNameTheWait) {
    CoreSeams seams;
    wait_seam::FailNextWait(VarnelError(7, QStringLiteral("QtCore"), QStringLiteral("内存不足")));
    try {
        DelayMs(10);
        // Without this line a wait that swallowed the error would pass the test. The number and
        // the source come through unchanged; only the description gets the name of the wait in
        // front.
        FAIL() << "no error";
    } catch (const VarnelError& error) {
        EXPECT_EQ(error.number, 7);
        EXPECT_EQ(error.source, QStringLiteral("QtCore"));
        EXPECT_EQ(error.description, QStringLiteral("[clsWaitableTimer.Wait]内存不足"));
    }
    DelayMs(1); // the failure was for one wait only
}

TEST(PacingWait, DoesNotSpinWhileTheApplicationQuits) {
    qint64 pauseNs = -1;
    // The exit has to be requested from inside the loop, as a call made before exec has no effect.
    // From then on a nested loop returns at once, so a wait that simply started it again until the
    // 10 seconds were over would spin. The pause has to notice this and return early.
    QTimer::singleShot(0, [&] {
        QCoreApplication::exit(0);
        QElapsedTimer clock;
        clock.start();
        DelayMs(10000);
        pauseNs = clock.nsecsElapsed();
    });
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    guard.start(60000);
    EXPECT_EQ(QApplication::exec(), 0);
    // Tells a pause that returned from one that was never reached, for which the value stays -1
    // and would pass the upper bound.
    ASSERT_GE(pauseNs, 0);
    EXPECT_LT(pauseNs, 5000 * 1000000LL); // returned instead of waiting out (or spinning)
}

} // namespace
