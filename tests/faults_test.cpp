// Faults a user meets, played through the windows against the local query service: the service
// down or misbehaving, trouble with the result file, the window closed at a bad moment, and
// damaged saved-login and import files.
#include "frmlogin.h"
#include "frmquery.h"
#include "local_query_service.h"
#include "message_box.h"
#include "module1.h"
#include "opensave.h"
#include "protect.h"
#include "protocol.h"
#include "saved_login.h"
#include "service_base_url.h"
#include "start.h"
#include "test_support.h"
#include "text_files.h"
#include "transport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <utility>

#ifndef Q_OS_WIN
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace varnel {
namespace {

using namespace varnel::test;

using local::Fault;
using local::LocalQueryService;
using namespace std::chrono_literals;

const QString kEndMessage = QStringLiteral("本次批量查询结束");
const QString kGoogle = QStringLiteral("8.8.8.8 - 美国 Google公共DNS");
const QString kAliyun = QStringLiteral("223.5.5.5 - 浙江省杭州市 阿里云");
const QString kUnknownPlace = QStringLiteral("1.1.1.1 - 未知地区");
const std::string kIpPath = "/pcbatch/query_ip.php";

// Text1 as QPlainTextEdit keeps it: each CR LF is one block break.

bool RunningAsRoot() {
#ifdef Q_OS_WIN
    return false;
#else
    return ::geteuid() == 0;
#endif
}

#ifndef Q_OS_WIN
// Runs one test of this program as a user id no account has, with a home of its own, through
// util-linux's setpriv; fails with the child's output unless it passed (a skip is no pass).
void RunAsSpareUser(const QString& test) {
    uid_t spare = 60000;
    while (::getpwuid(spare) != nullptr || ::getgrgid(spare) != nullptr)
        ++spare;
    // The home lies in this run's own folder, which only its owner may enter: the spare user
    // may pass through it (not list it) to reach the home.
    const QString runFolder = QDir::tempPath();
    ASSERT_TRUE(QFile::setPermissions(runFolder, QFile::permissions(runFolder) | QFile::ExeGroup |
                                                     QFile::ExeOther));
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    ASSERT_EQ(::chown(QFile::encodeName(home.path()).constData(), spare, spare), 0);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"HOME", "TMPDIR", "XDG_RUNTIME_DIR"})
        environment.insert(QString::fromLatin1(name), home.path());
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"})
        environment.remove(QString::fromLatin1(name));
    QProcess child;
    child.setProcessEnvironment(environment);
    // Where the spare user may write (the test program writes its screen's settings there).
    child.setWorkingDirectory(home.path());
    child.setProcessChannelMode(QProcess::MergedChannels);
    const QString id = QString::number(spare);
    child.start(QStringLiteral("setpriv"),
                {QStringLiteral("--reuid=") + id, QStringLiteral("--regid=") + id,
                 QStringLiteral("--clear-groups"), QStringLiteral("--inh-caps=-all"),
                 QCoreApplication::applicationFilePath(),
                 QStringLiteral("--gtest_filter=") + test});
    ASSERT_TRUE(child.waitForStarted(10000)) << "setpriv (util-linux) did not start";
    ASSERT_TRUE(child.waitForFinished(120000));
    const QString output = QString::fromLocal8Bit(child.readAll());
    EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << output.toStdString();
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    // The skip mark is put together here, so that this test's own failure message (which shows
    // its source) never reads as a skip to ctest.
    const QString skipped = QStringLiteral("[  SKIPPED") + QStringLiteral(" ]");
    EXPECT_TRUE(output.contains(QStringLiteral("[  PASSED  ] 1 test.")) &&
                !output.contains(skipped))
        << output.toStdString();
}
#endif

// Runs the program as main does. `drive` plays the user once the loop runs; the program must
// then end by itself (a hang ends the loop with 99 instead).
int RunProgramWithUser(const std::function<void()>& drive) {
    QApplication::setQuitOnLastWindowClosed(true);
    QTimer::singleShot(0, qApp, drive);
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    watchdog.start(30000);
    const int status = RunProgram(*qApp);
    QApplication::setQuitOnLastWindowClosed(false);
    return status;
}

// Real message boxes, answered as a user would: each is recorded, `whileOpen` runs while it is
// up, then its OK button is clicked.
class BoxAnswerer {
public:
    explicit BoxAnswerer(std::function<void(const QString&)> whileOpen)
        : whileOpen_(std::move(whileOpen)) {
        QObject::connect(&timer_, &QTimer::timeout, [this] { Look(); });
        timer_.start(5);
    }
    const QStringList& Texts() const { return texts_; }

private:
    void Look() {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || box == answering_)
            return;
        answering_ = box;
        texts_ << box->text();
        if (whileOpen_)
            whileOpen_(box->text());
        if (QAbstractButton* ok = box->button(QMessageBox::Ok))
            ok->click();
    }
    std::function<void(const QString&)> whileOpen_;
    QTimer timer_;
    QStringList texts_;
    QPointer<QMessageBox> answering_;
};

// ---- A batch against a service that fails -------------------------------------------------

class RunFaultTest : public test::WindowRunSuite {
protected:
    void RunIp(const QStringList& values) {
        window_->List1->clear();
        window_->List1->addItems(values);
        window_->Option3->setChecked(true);
        window_->Command5_Click();
    }
    size_t Lookups() const { return service_->RequestsTo(kIpPath).size(); }
};

TEST_F(RunFaultTest, ServiceDownAtLoginRefreshAndMidRunThenBack) {
    coreSeams_.RetrySecondMs(1); // the run's ten minutes of retries in a moment
    LocalQueryService doomed;
    ASSERT_TRUE(doomed.Start());
    const int port = doomed.Port();
    doomed.Stop();
    service_base_url_seam::Override(Utf8(doomed.BaseUrl()));
    window_.reset(); // the login makes the main window of this test

    // Login while nothing listens: a clear word, the window stays; once the service is back the
    // same click logs in.
    SavedLoginFolders folders(coreSeams_);
    QPointer<frmLogin> login = new frmLogin();
    login->show();
    login->mobile->setText(QString::fromLatin1(local::kDemoMobile));
    login->txtpass->setText(QString::fromLatin1(local::kDemoPassword));
    login->cmdOK->click();
    ASSERT_EQ(message_box_seam::Shown().size(), 1);
    EXPECT_TRUE(message_box_seam::ShownTexts().first().contains(QStringLiteral("无法连接")));
    ASSERT_TRUE(login);
    EXPECT_TRUE(login->isVisible());
    ASSERT_TRUE(doomed.Start(port));
    message_box_seam::ClearShown();
    login->cmdOK->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(login);
    std::unique_ptr<frmquery> main(FindMainWindow());
    ASSERT_NE(main, nullptr);
    EXPECT_TRUE(message_box_seam::Shown().isEmpty());

    // Stopped after the third of five values.
    main->Text5->setText(QStringLiteral("10"));
    main->Text4->setText(ResultPath());
    main->List1->addItems({QStringLiteral("8.8.8.8"), QStringLiteral("223.5.5.5"),
                           QStringLiteral("1.1.1.1"), QStringLiteral("10.0.0.1"),
                           QStringLiteral("114.114.114.114")});
    main->Option3->setChecked(true);
    AtPause(3, [&] { doomed.Stop(); });
    QList<bool> enabledAtBox;
    message_box_seam::SetObserver([&](const message_box_seam::ShownMessage&) {
        enabledAtBox << main->Command5->isEnabled();
    });
    main->Command5_Click();
    ASSERT_EQ(message_box_seam::Shown().size(), 1);
    const QString stopped = message_box_seam::ShownTexts().first();
    EXPECT_TRUE(stopped.contains(QStringLiteral("第 4 个数据“10.0.0.1”"))) << stopped.toStdString();
    EXPECT_TRUE(stopped.contains(QStringLiteral("无法连接")));
    EXPECT_EQ(enabledAtBox, QList<bool>{false});
    EXPECT_TRUE(main->Command5->isEnabled());
    EXPECT_EQ(ReadBytes(ResultPath()), AnsiLines({kGoogle, kAliyun, kUnknownPlace}));
    EXPECT_EQ(main->Text1->toPlainText(), BoxLines({kGoogle, kAliyun, kUnknownPlace}));
    EXPECT_EQ(main->Label2->text(), QStringLiteral("正在查询第:  3  个"));
    message_box_seam::SetObserver(nullptr);

    // Refresh while it is down keeps the balance shown; once it is back, refresh works again
    // (the kept-alive connection to the old process is gone).
    main->Label10->setText(QStringLiteral("7"));
    message_box_seam::ClearShown();
    main->Command1_Click();
    ASSERT_EQ(message_box_seam::Shown().size(), 1);
    EXPECT_TRUE(message_box_seam::ShownTexts().first().contains(QStringLiteral("无法连接")));
    EXPECT_EQ(main->Label10->text(), QStringLiteral("7"));
    ASSERT_TRUE(doomed.Start(port));
    message_box_seam::ClearShown();
    main->Command1_Click();
    EXPECT_EQ(message_box_seam::ShownTexts(), QStringList{QStringLiteral("查询点数更新成功")});
    EXPECT_EQ(main->Label10->text(), QString::number(doomed.Points(local::kDemoMobile)));
    doomed.Stop();
}

TEST_F(RunFaultTest, AMisbehavingReplyStopsTheRunAtItsValue) {
    transport_seam::Limits limits;
    limits.stalledSeconds = 1;
    limits.wholeReplySeconds = 2;
    transport_seam::SetLimits(limits);
    service_->SetOversizedBytes(50u << 20);
    const struct {
        const char* label;
        Fault fault;
        std::string body; // queued instead when there is no fault
        std::chrono::milliseconds slowDelay = 5s;
    } cases[] = {
        {"reply after the time-out", Fault::Slow, {}},
        // Never silent for a whole second, done only after some 6 s.
        {"reply trickling past the time-out", Fault::Trickle, {}, 200ms},
        {"50 MiB body", Fault::Oversized, {}},
        {"50 MiB chunked body", Fault::OversizedChunked, {}},
        {"invalid UTF-8, no object", Fault::None, "\xff\xfe\x80<html>\xc3\x28"},
        {"object with invalid UTF-8 after it", Fault::None, "{\"RESULT\":\"1\"}\xff\xfe"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        service_->SetSlowDelay(c.slowDelay);
        message_box_seam::ClearShown();
        service_->ClearRequests();
        service_->ClearQueuedReplies();
        if (c.fault != Fault::None) {
            service_->SetFault(c.fault, kIpPath, 1, 1);
        } else {
            service_->EnqueueReply(kIpPath, R"({"RESULT":"1","ipjg":"美国 Google公共DNS"})");
            service_->EnqueueReply(kIpPath, c.body);
        }
        const QString path = ResultPath(QString::fromLatin1(c.label) + QStringLiteral(".txt"));
        window_->Text4->setText(path);
        QElapsedTimer clock;
        clock.start();
        RunIp({QStringLiteral("8.8.8.8"), QStringLiteral("223.5.5.5"), QStringLiteral("1.1.1.1")});
        // Abandoned at the time-out, not waited out.
        EXPECT_LT(clock.elapsed(), 4000);

        EXPECT_EQ(Lookups(), 2u);
        ASSERT_EQ(message_box_seam::Shown().size(), 1);
        const QString message = message_box_seam::ShownTexts().first();
        EXPECT_TRUE(message.contains(QStringLiteral("第 2 个数据“223.5.5.5”")))
            << message.toStdString();
        EXPECT_TRUE(window_->Command5->isEnabled());
        EXPECT_EQ(ReadBytes(path), AnsiLines({kGoogle}));
        EXPECT_EQ(window_->Text1->toPlainText(), BoxLines({kGoogle}));
        service_->ClearFault();
    }
}

TEST_F(RunFaultTest, InvalidUtf8InsideAnObjectStillGivesItsLine) {
    service_->SetFault(Fault::InvalidUtf8, kIpPath, 0, 1);
    RunIp({QStringLiteral("8.8.8.8"), QStringLiteral("223.5.5.5")});
    EXPECT_EQ(message_box_seam::ShownTexts(), QStringList{kEndMessage});
    const QStringList lines = window_->Text1->toPlainText().split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("8.8.8.8 - ")));
    EXPECT_TRUE(lines[0].contains(QChar::ReplacementCharacter)) << lines[0].toStdString();
    EXPECT_TRUE(lines[0].endsWith(u'('));
    EXPECT_EQ(lines[1], kAliyun);
    // In the file the replacement character, which code page 936 lacks, is a "?".
    EXPECT_EQ(ReadBytes(ResultPath()), AnsiLines(lines));
    EXPECT_EQ(Lookups(), 2u);
}

// ---- The result file ----------------------------------------------------------------------

// An unwritable result file from the first value on: a message naming it, the line kept in
// Text1, the run stopped.
void ExpectStopsAtTheFirstValueKeepingTheLine(frmquery* window, const QString& path,
                                              size_t lookups) {
    SCOPED_TRACE(path.toStdString());
    EXPECT_EQ(lookups, 1u);
    ASSERT_EQ(message_box_seam::Shown().size(), 1);
    const QString message = message_box_seam::ShownTexts().first();
    EXPECT_TRUE(message.contains(QStringLiteral("无法写入查询结果文件“") + path))
        << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("第 1 个数据“8.8.8.8”的结果只在查询结果框中")));
    EXPECT_EQ(window->Text1->toPlainText(), BoxLines({kGoogle}));
    EXPECT_TRUE(window->Command5->isEnabled());
    EXPECT_FALSE(QFileInfo(path).isFile() && QFileInfo(path).size() > 0);
}

// What the results box holds before a start: a start refused for its file leaves it.
const QString kEarlierBox = QStringLiteral("上次的结果");

// A result file that cannot even be opened: the message names it, no request goes out, the
// results box is as it was, the start button is back.
void ExpectStopsBeforeAnyRequest(frmquery* window, const QString& path, size_t lookups) {
    SCOPED_TRACE(path.toStdString());
    EXPECT_EQ(lookups, 0u);
    ASSERT_EQ(message_box_seam::Shown().size(), 1);
    const QString message = message_box_seam::ShownTexts().first();
    EXPECT_TRUE(message.startsWith(QStringLiteral("无法写入查询结果文件“") + path))
        << message.toStdString();
    EXPECT_FALSE(message.contains(QStringLiteral("8.8.8.8")));
    EXPECT_EQ(window->Text1->toPlainText(), kEarlierBox);
    EXPECT_TRUE(window->Command5->isEnabled());
    EXPECT_FALSE(QFileInfo(path).isFile() && QFileInfo(path).size() > 0);
}

TEST_F(RunFaultTest, AResultFileThatCannotBeWrittenKeepsTheLineOnScreen) {
    QStringList paths;
    // A place below a regular file cannot be written, whoever runs the program.
    const QString blocker = folder_.filePath(QStringLiteral("一个文件"));
    WriteBytes(blocker, "x");
    QStringList unopenable{blocker + QStringLiteral("/结果.txt")};
#ifndef Q_OS_WIN
    // Opens, but every write fails: the first line is paid for and stays on screen.
    paths << QStringLiteral("/dev/full");
    // A named pipe that nobody reads: opening it for writing must not wait for a reader.
    const QString pipe = folder_.filePath(QStringLiteral("管道"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    unopenable << pipe;
#endif
    for (const QString& path : paths + unopenable) {
        message_box_seam::ClearShown();
        service_->ClearRequests();
        window_->Text4->setText(path);
        window_->Text1->setPlainText(kEarlierBox);
        RunIp({QStringLiteral("8.8.8.8"), QStringLiteral("223.5.5.5")});
        if (unopenable.contains(path))
            ExpectStopsBeforeAnyRequest(window_.get(), path, Lookups());
        else
            ExpectStopsAtTheFirstValueKeepingTheLine(window_.get(), path, Lookups());
    }
}

TEST_F(RunFaultTest, AResultFileInAReadOnlyFolder) {
#ifdef Q_OS_WIN
    GTEST_SKIP() << "on Windows a folder's read-only mark does not stop new files in it; the "
                    "place below a regular file stands for an unwritable folder";
#else
    if (RunningAsRoot()) {
        // Root writes into read-only folders (CI runs as root): the case runs once more in
        // this program as an unprivileged user.
        RunAsSpareUser(QStringLiteral("RunFaultTest.AResultFileInAReadOnlyFolder"));
        return;
    }
#endif
    const QString readOnly = folder_.filePath(QStringLiteral("只读"));
    ASSERT_TRUE(QDir().mkpath(readOnly));
    ASSERT_TRUE(QFile::setPermissions(readOnly, QFile::ReadOwner | QFile::ExeOwner));
    const QString path = readOnly + QStringLiteral("/结果.txt");
    window_->Text4->setText(path);
    window_->Text1->setPlainText(kEarlierBox);
    RunIp({QStringLiteral("8.8.8.8"), QStringLiteral("223.5.5.5")});
    ExpectStopsBeforeAnyRequest(window_.get(), path, Lookups());
    QFile::setPermissions(readOnly, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

TEST_F(RunFaultTest, AResultFileDeletedMidRunIsMadeAgainByTheNextLine) {
    AtPause(2, [&] { ASSERT_TRUE(QFile::remove(ResultPath())); });
    message_box_seam::EnqueueAnswer(false); // every value looked up, the repeat too
    RunIp({QStringLiteral("8.8.8.8"), QStringLiteral("223.5.5.5"), QStringLiteral("1.1.1.1"),
           QStringLiteral("8.8.8.8")});
    EXPECT_EQ(message_box_seam::ShownTexts().size(), 2); // the repeats question, then:
    EXPECT_EQ(message_box_seam::ShownTexts().last(), kEndMessage);
    EXPECT_EQ(ReadBytes(ResultPath()), AnsiLines({kUnknownPlace, kGoogle}));
    EXPECT_EQ(window_->Text1->toPlainText(), BoxLines({kGoogle, kAliyun, kUnknownPlace, kGoogle}));
}

// ---- Import files -------------------------------------------------------------------------

// Bytes that are no text would be looked up as junk values: refused, the earlier list stays.
TEST_F(RunFaultTest, DamagedImportFilesAndAHugeOneAreRefused) {
    const auto import = [&](const QString& path) {
        file_dialog_seam::Uninstall(); // drop a result answer a refused import left unused
        file_dialog_seam::Install();
        file_dialog_seam::EnqueuePath(path);
        file_dialog_seam::EnqueuePath(ResultPath());
        message_box_seam::ClearShown();
        window_->Command3_Click();
    };
    const auto items = [&] {
        QStringList values;
        for (int i = 0; i < window_->List1->count(); ++i)
            values << window_->List1->item(i)->text();
        return values;
    };
    const QString good = folder_.filePath(QStringLiteral("good.txt"));
    WriteBytes(good, "8.8.8.8\r\n");
    import(good);
    ASSERT_EQ(items(), QStringList{QStringLiteral("8.8.8.8")});
    const struct {
        const char* label;
        QByteArray bytes;
        QString messagePart;
    } cases[] = {
        {"binary garbage", QByteArray("\x00\x01\xfe\r\n\x1a\x00zz\r\n\x81\x0a\xff", 14),
         QStringLiteral("空字符")},
        {"invalid code page 936",
         QByteArray("a\x81 b\r\n\x81\x7f"
                    "1.1\r\n") +
             EncodeAnsi(QStringLiteral("中文")) + "\x81",
         QStringLiteral("既不是 GBK（ANSI）编码，也不是 UTF-8 编码")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const QString path = folder_.filePath(QString::fromLatin1(c.label) + ".txt");
        WriteBytes(path, c.bytes);
        import(path);
        ASSERT_EQ(message_box_seam::Shown().size(), 1);
        EXPECT_TRUE(message_box_seam::ShownTexts().first().contains(c.messagePart));
        EXPECT_EQ(items(), QStringList{QStringLiteral("8.8.8.8")});
        EXPECT_EQ(window_->Text3->text(), QString());
        EXPECT_EQ(window_->Text4->text(), QDir::toNativeSeparators(ResultPath()));
    }

    // A 1 GB file (sparse: no disk used) is refused before it is read; the list stays.
    const QStringList before = items();
    QFile huge(folder_.filePath(QStringLiteral("huge.txt")));
    ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
    ASSERT_TRUE(huge.resize(1LL << 30));
    huge.close();
    import(huge.fileName());
    ASSERT_EQ(message_box_seam::Shown().size(), 1);
    EXPECT_TRUE(message_box_seam::ShownTexts().first().contains(QStringLiteral("导入文件过大")));
    EXPECT_EQ(items(), before);
    EXPECT_EQ(window_->Text3->text(), QString());
    EXPECT_EQ(window_->Text4->text(), QDir::toNativeSeparators(ResultPath()));
}

// ---- The program closed at a bad moment, and damaged saved logins -------------------------

class ProgramFaultTest : public test::LocalServiceSuite {
protected:
    void SetUp() override {
        LocalServiceSuite::SetUp();
        ASSERT_TRUE(folder_.isValid());
        service_->ClearFault();
        service_->ClearQueuedReplies();
        service_->ClearRequests();
    }
    // From the program's login window to its main window, as the user does it.
    static frmquery* LogInThroughTheWindow() {
        frmLogin* login = FindLoginWindow();
        if (!login || !login->isVisible())
            return nullptr;
        login->mobile->setText(QString::fromLatin1(local::kDemoMobile));
        login->txtpass->setText(QString::fromLatin1(local::kDemoPassword));
        login->Check1->setChecked(true);
        login->cmdOK->click();
        return FindMainWindow();
    }
    size_t Lookups() const { return service_->LookupRequests().size(); }

    QTemporaryDir folder_;
    SavedLoginFolders logins_{coreSeams_};
};

TEST_F(ProgramFaultTest, ClosedWhileABoxOfTheRunIsOpenEndsTheProgram) {
    const std::string uidPath = "/pcbatch/query_uid.php";
    const QString dongcheng = QStringLiteral("110101-北京市东城区");
    const QString huangpu = QStringLiteral("310101-上海市黄浦区");
    const QString blocker = folder_.filePath(QStringLiteral("一个文件"));
    WriteBytes(blocker, "x");
    const struct {
        const char* label;
        std::function<void()> arrange; // the service's side
        bool unwritable;               // the result file cannot be written
        bool refreshInPause;           // the box is the refresh's, opened during the pause
        QString box;                   // the start of the box that is open at the close
        QStringList lines;             // the result file afterwards
    } cases[] = {
        {"end of the run", [] {}, false, false, kEndMessage, {dongcheng, huangpu}},
        {"stop rule",
         [&] { service_->EnqueueReply(uidPath, R"({"RESULT":"0","MESSAGE":"错误的用户"})"); },
         false,
         false,
         QStringLiteral("错误的用户"),
         {QStringLiteral("110101-错误的用户")}},
        {"no reply",
         [&] { service_->SetFault(Fault::Error500, uidPath, 1, 1); },
         false,
         false,
         QStringLiteral("第 2 个数据"),
         {dongcheng}},
        {"result file", [] {}, true, false, QStringLiteral("无法写入查询结果文件"), {}},
        {"refresh during a pause",
         [] {},
         false,
         true,
         QStringLiteral("查询点数更新成功"),
         {dongcheng}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        service_->ClearRequests();
        service_->ClearFault();
        service_->ClearQueuedReplies();
        c.arrange();
        const QString resultPath = c.unwritable
                                       ? blocker + QStringLiteral("/结果.txt")
                                       : folder_.filePath(QString::fromLatin1(c.label) + ".txt");
        QPointer<frmquery> main;
        size_t lookupsAtClose = 0;
        bool closedWithBoxOpen = false;
        BoxAnswerer answerer([&](const QString& text) {
            if (!main || !text.startsWith(c.box))
                return;
            lookupsAtClose = Lookups();
            closedWithBoxOpen = main->close();
        });
        // At the first pause the user picks the ip kind, which would run next over the list.
        bool firstPause = true;
        pause_seam::SetObserver([&](int) {
            if (!std::exchange(firstPause, false))
                return;
            main->Option3->setChecked(true);
            if (c.refreshInPause)
                QTimer::singleShot(0, main, [&] { main->Command1->click(); });
        });
        const int status = RunProgramWithUser([&] {
            main = LogInThroughTheWindow();
            ASSERT_TRUE(main);
            main->Text5->setText(QStringLiteral("10"));
            main->Text4->setText(resultPath);
            main->List1->addItems({QStringLiteral("110101"), QStringLiteral("310101")});
            main->Option4->setChecked(true);
            main->Command5->click();
        });
        pause_seam::SetObserver(nullptr);
        EXPECT_EQ(status, 0);
        EXPECT_TRUE(closedWithBoxOpen);
        EXPECT_TRUE(QApplication::topLevelWidgets().isEmpty()) << "windows left over";
        EXPECT_EQ(Lookups(), lookupsAtClose) << "a request after the close";
        EXPECT_TRUE(service_->RequestsTo(kIpPath).empty()) << "the next run started";
        ASSERT_FALSE(answerer.Texts().isEmpty());
        EXPECT_TRUE(answerer.Texts().last().startsWith(c.box)) << "a box after the close";
        if (!c.unwritable)
            EXPECT_EQ(ReadBytes(resultPath), AnsiLines(c.lines));
    }
}

TEST_F(ProgramFaultTest, ADamagedSavedLoginStillLetsTheUserIn) {
    message_box_seam::Install();
    const QString otherKeyFolder = folder_.filePath(QStringLiteral("其他用户的密钥"));
    const struct {
        const char* label;
        std::function<void()> arrange;
        bool saves; // the new login can be saved
        QStringList messages;
    } cases[] = {
        {"missing", [] {}, true, {}},
        {"empty", [&] { WriteBytes(logins_.SavedFile(), QByteArray()); }, true, {}},
        // Read as a saved login whose mobile number fails the check of the load step.
        {"binary garbage",
         [&] { WriteBytes(logins_.SavedFile(), QByteArray("\x00\xff|\x81\xfe\x00\r\x80", 8)); },
         true,
         {QStringLiteral("登录手机号只能是11位数字")}},
        {"10 MB",
         [&] {
             WriteBytes(logins_.SavedFile(),
                        "13800138000|demo1234\r\n" + QByteArray(10 << 20, '|'));
         },
         true,
         {}},
        {"another user's key",
         [&] {
             protect_seam::OverrideKeyFolder(otherKeyFolder);
             ASSERT_TRUE(WriteSavedLogin(true, QString::fromLatin1(local::kDemoMobile),
                                         QStringLiteral("someone else's")));
             protect_seam::OverrideKeyFolder(logins_.KeyFolder());
         },
         true,
         {}},
        // A folder in both places where the file would be: nothing can be read or written.
        {"unwritable",
         [&] {
             ASSERT_TRUE(QDir().mkpath(logins_.SavedFile()));
             ASSERT_TRUE(QDir().mkpath(logins_.PortableFallbackFile()));
         },
         false,
         {QStringLiteral("无法保存登录信息（login.kvr），本次登录照常进行。")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        QFile::remove(logins_.SavedFile());
        QDir(logins_.SavedFile()).removeRecursively();
        QDir(logins_.PortableFallbackFile()).removeRecursively();
        c.arrange();
        message_box_seam::ClearShown();
        bool cameUp = false;
        QString userName;
        const int status = RunProgramWithUser([&] {
            frmLogin* login = FindLoginWindow();
            cameUp = login && login->isVisible();
            frmquery* main = LogInThroughTheWindow();
            if (main) {
                userName = main->Label9->text();
                main->close();
            }
            QApplication::closeAllWindows();
        });
        EXPECT_EQ(status, 0);
        EXPECT_TRUE(cameUp);
        EXPECT_EQ(userName, QString::fromUtf8(local::kDemoUserName));
        EXPECT_EQ(message_box_seam::ShownTexts(), c.messages);
        if (c.saves) {
            const auto saved = ReadSavedLogin();
            ASSERT_TRUE(saved);
            EXPECT_EQ(saved->Password, QString::fromLatin1(local::kDemoPassword));
        } else {
            EXPECT_TRUE(QFileInfo(logins_.SavedFile()).isDir());
        }
    }
}

} // namespace
} // namespace varnel
