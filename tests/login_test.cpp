// Saved login, login window and program start, against the local query service.
#include "browser.h"
#include "frmlogin.h"
#include "frmquery.h"
#include "local_query_service.h"
#include "message_box.h"
#include "message_box_seam.h"
#include "opensave.h"
#include "protect.h"
#include "protocol.h"
#include "saved_login.h"
#include "service_base_url.h"
#include "start.h"
#include "test_support.h"
#include "text_files.h"
#include "twips.h"

#include <QApplication>
#include <QDateTime>
#include <QDialogButtonBox>
#include <QDirIterator>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QPointer>
#include <QProcess>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#endif

namespace varnel {
namespace {

using namespace varnel::test;

using local::LocalQueryService;

// The tests compare this with the whole text of the shown box, so a change of its wording in the
// window has to be made here too. The rule it stands for is looser than it reads: in the steps
// further down "1" and "1.5" pass, while 12 digits, letters and an empty box warn.
const QString kMobileWarning = QStringLiteral("登录手机号只能是11位数字");
const std::string kLoginPathText = "/pcbatch/pclogin.php";

// An object given to deleteLater goes when control is back in an event loop, and most tests here
// click buttons with no loop running around them. Sending the posted DeferredDelete events by
// hand, with nullptr for every receiver, carries out those deletions, so that a QPointer checked
// afterwards tells whether a window was really released.
void ProcessDeferredDeletes() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// ---- Saved-login file ----------------------------------------------------------------------

class SavedLoginTest : public ::testing::Test {
protected:
    void SetUp() override { folders_.MakeExecutableFolder(); }
    // Declared before folders_, which is built from it: members are made in this order and
    // destroyed in reverse, so the seams are there for as long as the folders use them.
    CoreSeams seams_;
    SavedLoginFolders folders_{seams_};
};

// Every case overwrites the saved file and reads it back. A first line without "|" is no saved
// login, while "|" alone is one with two empty fields. In "13800138000|plain pw|third" the
// password is "plain pw": the second bar ends it and the rest is dropped.
TEST_F(SavedLoginTest, ReadsTheFirstLineByItsForms) {
    struct Case {
        QByteArray content;
        // Empty means that no login may be found; a pair of empty strings means that one is found
        // with nothing in it. The "no" and "|" cases need the two kept apart.
        std::optional<std::pair<QString, QString>> expected;
    };
    const QString chinese = QStringLiteral("密码甲");
    const Case cases[] = {
        {"no\r\n", std::nullopt},
        {"", std::nullopt},
        {"13800138000\r\n", std::nullopt},
        {"|\r\n", std::pair{QString(), QString()}},
        {"13800138000|\r\n", std::pair{QStringLiteral("13800138000"), QString()}},
        {"13800138000|plain pw|third\r\n",
         std::pair{QStringLiteral("13800138000"), QStringLiteral("plain pw")}},
        {"111|first\r\n222|second\r\n", std::pair{QStringLiteral("111"), QStringLiteral("first")}},
        {"111|lone cr\rrest", std::pair{QStringLiteral("111"), QStringLiteral("lone cr")}},
        {"111|no line end", std::pair{QStringLiteral("111"), QStringLiteral("no line end")}},
        // Looks like Base64 but was never protected: the text is the password.
        {"111|QUJDRA==\r\n", std::pair{QStringLiteral("111"), QStringLiteral("QUJDRA==")}},
        {EncodeAnsi(QStringLiteral("手机|") + chinese) + "\r\n",
         std::pair{QStringLiteral("手机"), chinese}},
    };
    // The last case is written through EncodeAnsi, so it also checks that a Chinese number and
    // password are decoded from the ANSI bytes of the file.
    for (const Case& c : cases) {
        WriteBytes(folders_.SavedFile(), c.content);
        const auto read = ReadSavedLogin();
        SCOPED_TRACE(c.content.toStdString());
        // A mismatch ends the test here. Below this line both sides hold a value or neither does,
        // so c.expected can be dereferenced once read has been tested.
        ASSERT_EQ(read.has_value(), c.expected.has_value());
        if (read) {
            EXPECT_EQ(read->MobileNumber, c.expected->first);
            EXPECT_EQ(read->Password, c.expected->second);
        }
    }
}

// The password holds the field separator "|", characters with a meaning in form data, and Chinese
// text. Written in clear it would add a second "|" to the line and be cut at "p" on reading; the
// count of one bar below rules that out.
TEST_F(SavedLoginTest, TickedWriteProtectsThePasswordAndReadsItBack) {
    const QString password = QStringLiteral("p|w &= 中文+%");
    ASSERT_TRUE(WriteSavedLogin(true, QStringLiteral("13800138000"), password));
    const QByteArray content = ReadBytes(folders_.SavedFile());
    ASSERT_TRUE(content.startsWith("13800138000|"));
    ASSERT_TRUE(content.endsWith("\r\n"));
    EXPECT_EQ(content.count('\n'), 1);
    EXPECT_EQ(content.count('|'), 1) << "the protected field is Base64 and holds no \"|\"";
    // The Chinese part has different bytes in UTF-8 and in the ANSI encoding, so a password in
    // clear could stand in the file in either form and both are searched for.
    EXPECT_FALSE(content.contains(password.toUtf8()));
    EXPECT_FALSE(content.contains(EncodeAnsi(password)));
    const auto read = ReadSavedLogin();
    ASSERT_TRUE(read);
    EXPECT_EQ(read->MobileNumber, QStringLiteral("13800138000"));
    EXPECT_EQ(read->Password, password);

    // A mobile number holding "|" is written as typed and cut there on reading.
    ASSERT_TRUE(WriteSavedLogin(true, QStringLiteral("138|00"), password));
    EXPECT_TRUE(ReadBytes(folders_.SavedFile()).startsWith("138|00|"));
    const auto cut = ReadSavedLogin();
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->MobileNumber, QStringLiteral("138"));
    // The line is now "138|00|" and then the protected password. Reading takes the first two
    // fields, so "00" becomes the password and the protected one, third in the line, is dropped.
    EXPECT_EQ(cut->Password, QStringLiteral("00"));
}

// The unticked write is given the same number and password as the ticked one before it, and the
// file must still hold nothing but "no": neither value may stay behind from the first write.
TEST_F(SavedLoginTest, UntickedWriteReplacesASavedLoginWithNo) {
    ASSERT_TRUE(WriteSavedLogin(true, QStringLiteral("13800138000"), QStringLiteral("secret")));
    ASSERT_TRUE(WriteSavedLogin(false, QStringLiteral("13800138000"), QStringLiteral("secret")));
    EXPECT_EQ(ReadBytes(folders_.SavedFile()), QByteArray("no\r\n"));
    EXPECT_FALSE(ReadSavedLogin());
}

#ifndef Q_OS_WIN // the key file and its folder are the non-Windows protection
// The test starts with a plain password, which can be read without a key, so a key folder found
// after that read could only have come from the reading. The first ticked write then makes both
// the folder and the key.
TEST_F(SavedLoginTest, KeyIsMadeOwnerOnlyInANewHomeAndReadingMakesNothing) {
    WriteBytes(folders_.SavedFile(), "13800138000|plain\r\n");
    ASSERT_TRUE(ReadSavedLogin());
    EXPECT_FALSE(QFileInfo::exists(folders_.KeyFolder())) << "reading created the key folder";

    ASSERT_TRUE(WriteSavedLogin(true, QStringLiteral("13800138000"), QStringLiteral("secret")));
    struct stat folder {};
    ASSERT_EQ(::stat(QFile::encodeName(folders_.KeyFolder()).constData(), &folder), 0);
    // The mask 0777 leaves the permission bits and drops the file type that st_mode also carries.
    // 0700 lets the owner alone enter the folder; 0600 below lets the owner alone read and write
    // the key.
    EXPECT_EQ(folder.st_mode & 0777, 0700u);
    const QString keyFile = folders_.KeyFolder() + QStringLiteral("/login.key");
    struct stat key {};
    ASSERT_EQ(::stat(QFile::encodeName(keyFile).constData(), &key), 0);
    EXPECT_EQ(key.st_mode & 0777, 0600u);
    EXPECT_EQ(key.st_size, 32);

    // The same key serves the next write: both files read back.
    const QByteArray keyBytes = ReadBytes(keyFile);
    ASSERT_TRUE(WriteSavedLogin(true, QStringLiteral("1"), QStringLiteral("again")));
    // A key made afresh at every write would leave earlier protected text unreadable, so the bytes
    // must be the same after a second write.
    EXPECT_EQ(ReadBytes(keyFile), keyBytes);
    EXPECT_EQ(ReadSavedLogin()->Password, QStringLiteral("again"));
}

// Without a usable key the password is not kept at all, never in clear.
TEST_F(SavedLoginTest, UnusableKeyKeepsNoPassword) {
    const QString password = QStringLiteral("secret-密码");
    // Each spoil step runs on a cleared key folder path whose parent exists, and leaves something
    // there that cannot serve as a key. An ASSERT inside such a lambda returns from the lambda,
    // not from the test.
    const struct {
        const char* label;
        std::function<void()> spoil;
    } cases[] = {
        {"a file where the key folder belongs",
         [&] { WriteBytes(folders_.KeyFolder(), "not a folder"); }},
        {"a key of the wrong size",
         [&] {
             ASSERT_TRUE(QDir().mkpath(folders_.KeyFolder()));
             WriteBytes(folders_.KeyFolder() + QStringLiteral("/login.key"), "short");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // The path may hold a folder with a key in it or, after the first case, a regular file.
        // QFile::remove takes away the file, removeRecursively the folder, and whichever does not
        // apply just fails. The parent is then made again, since the first case writes a file
        // straight into it.
        QFile::remove(folders_.KeyFolder() + QStringLiteral("/login.key"));
        QFile::remove(folders_.KeyFolder());
        QDir(folders_.KeyFolder()).removeRecursively();
        QDir().mkpath(QFileInfo(folders_.KeyFolder()).path());
        c.spoil();
        ASSERT_TRUE(WriteSavedLogin(true, QStringLiteral("13800138000"), password));
        const QByteArray content = ReadBytes(folders_.SavedFile());
        // The write still succeeds and keeps the number. An empty field after the bar reads back
        // as a saved login without a password, as the "13800138000|" case of the first test shows.
        EXPECT_EQ(content, QByteArray("13800138000|\r\n"));
        EXPECT_FALSE(content.contains(password.toUtf8()));
        EXPECT_FALSE(content.contains(EncodeAnsi(password)));
        // Base64 of the bare password would look like a protected field while anyone could decode
        // it, so that form is ruled out as well.
        EXPECT_FALSE(content.contains(password.toUtf8().toBase64()));
    }
}

TEST_F(SavedLoginTest, ReadingNeverChangesTheFile) {
    ASSERT_TRUE(WriteSavedLogin(true, QStringLiteral("13800138000"), QStringLiteral("secret")));
    const QByteArray before = ReadBytes(folders_.SavedFile());
    // Rewriting the file with the same bytes would get past the content check; the modification
    // time is there to show such a write.
    const QDateTime modified = QFileInfo(folders_.SavedFile()).lastModified();
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(ReadSavedLogin());
    EXPECT_EQ(ReadBytes(folders_.SavedFile()), before);
    EXPECT_EQ(QFileInfo(folders_.SavedFile()).lastModified(), modified);
    // The exact list also rules out a temporary or lock file left beside the saved login by the
    // write or the reads.
    EXPECT_EQ(QDir(folders_.BesideExecutable()).entryList(QDir::Files), QStringList{"login.kvr"});
}

// A field that cannot be unprotected is not an error: ReadSavedLogin then hands back its text as
// the password. The same rule lets a password typed into the file in clear be read, so both halves
// of this test expect the Base64 text itself.
TEST_F(SavedLoginTest, AnotherUsersOrADamagedFieldReadsAsAPlainPassword) {
    ASSERT_TRUE(WriteSavedLogin(true, QStringLiteral("13800138000"), QStringLiteral("secret")));
    // "13800138000|" is 11 digits and the bar, 12 bytes, so mid(12) starts at the protected field,
    // and chopped(2) takes off the "\r\n" at the end.
    const QByteArray field = ReadBytes(folders_.SavedFile()).mid(12).chopped(2);

    // Another user: another key folder, with a key of its own.
    QTemporaryDir otherHome;
    protect_seam::OverrideKeyFolder(otherHome.filePath(QStringLiteral("Varnel")));
    // Protecting any text makes a key in the other folder. Without it the read below would fail
    // for want of a key, not because the key is a different one.
    ASSERT_TRUE(ProtectForUser("make the other key"));
    auto read = ReadSavedLogin();
    ASSERT_TRUE(read);
    EXPECT_EQ(read->Password, QString::fromLatin1(field));
    // The first key is put back before the damage is tried, so that the flipped byte is what makes
    // the next read fail and not the other user's key.
    protect_seam::OverrideKeyFolder(folders_.KeyFolder());

    // One flipped byte inside the sealed bytes fails authentication.
    QByteArray sealed = QByteArray::fromBase64(field);
    // XOR with 1 turns over the lowest bit of the last byte. The length stays the same and the
    // field is still valid Base64, so a check of the form alone would not notice the change.
    sealed[sealed.size() - 1] = static_cast<char>(sealed[sealed.size() - 1] ^ 1);
    WriteBytes(folders_.SavedFile(), "13800138000|" + sealed.toBase64() + "\r\n");
    read = ReadSavedLogin();
    ASSERT_TRUE(read);
    EXPECT_EQ(read->Password, QString::fromLatin1(sealed.toBase64()));
    // Input that is empty or too short to be sealed text gives no value; it must not be read past
    // its end.
    EXPECT_FALSE(UnprotectForUser(QByteArray()));
    EXPECT_FALSE(UnprotectForUser("short"));
}

#endif

TEST_F(SavedLoginTest, UnwritableProgramFolderFallsBackToUserData) {
    // A folder path below a regular file cannot be written, whoever runs the test.
    const QString blocker = folders_.Root() + QStringLiteral("/not-a-folder");
    WriteBytes(blocker, "x");
    // The program's folder now lies below the regular file while the user's data folder is a
    // usable one, so the write has to fall through to the second place.
    seams_.SavedLoginIn(blocker + QStringLiteral("/bin"), folders_.UserData());

    EXPECT_FALSE(ReadSavedLogin());
    ASSERT_TRUE(WriteSavedLogin(true, QStringLiteral("13800138000"), QStringLiteral("secret")));
    // An unpackaged program falls back to a file of its own. It is a different one from
    // UserDataFile, where a packaged program keeps its login, so the two cannot overwrite each
    // other.
    EXPECT_TRUE(QFileInfo::exists(folders_.PortableFallbackFile()));
    EXPECT_FALSE(QFileInfo::exists(folders_.UserDataFile())) << "the installed program's file";
    ASSERT_TRUE(ReadSavedLogin());
    EXPECT_EQ(ReadSavedLogin()->Password, QStringLiteral("secret"));

    // Beside the executable is looked at first.
    seams_.SavedLoginIn(folders_.BesideExecutable(), folders_.UserData());
    // The fallback file with "secret" is still there, so reading "beside" proves the order in
    // which the two places are tried.
    WriteBytes(folders_.SavedFile(), "111|beside\r\n");
    EXPECT_EQ(ReadSavedLogin()->Password, QStringLiteral("beside"));

    // Nowhere to write: reported, no crash.
    seams_.SavedLoginIn(blocker + QStringLiteral("/bin"), blocker + QStringLiteral("/data"));
    EXPECT_FALSE(WriteSavedLogin(false, QString(), QString()));
}

// Root ran the installed program once and left /usr/bin/login.kvr: other users must neither
// see that login nor lose their own to it.
TEST_F(SavedLoginTest, APackagedProgramKeepsItInTheUserDataFolderAlone) {
    saved_login_seam::SetPackaged(true);
    WriteBytes(folders_.SavedFile(), "13900001111|root's\r\n");
    EXPECT_FALSE(ReadSavedLogin()) << "the file beside the program was read";

    ASSERT_TRUE(WriteSavedLogin(true, QStringLiteral("13800138000"), QStringLiteral("secret")));
    // Compared byte for byte: a packaged program must leave the file beside it as it was, and not
    // just ignore it when reading.
    EXPECT_EQ(ReadBytes(folders_.SavedFile()), "13900001111|root's\r\n");
    EXPECT_TRUE(QFileInfo::exists(folders_.UserDataFile()));
    const std::optional<SavedLogin> read = ReadSavedLogin();
    ASSERT_TRUE(read);
    EXPECT_EQ(read->MobileNumber, QStringLiteral("13800138000"));
    EXPECT_EQ(read->Password, QStringLiteral("secret"));

    // Unpackaged (the portable zip, a plain build): beside the program, as before.
    saved_login_seam::SetPackaged(false);
    // Nothing on disk has changed since the last read; the switch alone decides which file counts.
    EXPECT_EQ(ReadSavedLogin()->MobileNumber, QStringLiteral("13900001111"));
}

// A portable copy on a machine where the installed program has saved a login: it reads only
// its own folder's file, and its login leaves the installed program's as it was.
TEST_F(SavedLoginTest, APortableCopyNeverReadsOrWritesTheInstalledProgramsLogin) {
    saved_login_seam::SetPackaged(true);
    ASSERT_TRUE(WriteSavedLogin(true, QStringLiteral("13800138000"), QStringLiteral("installed")));
    // Kept as bytes, because the portable write below must leave this file exactly as it is; a
    // login that merely reads the same would not be enough.
    const QByteArray installed = ReadBytes(folders_.UserDataFile());
    ASSERT_FALSE(installed.isEmpty());

    saved_login_seam::SetPackaged(false);
    // The user's data folder holds a login and the program's own folder none yet, so anything
    // found here could only be the installed program's.
    EXPECT_FALSE(ReadSavedLogin()) << "the installed program's login was read";
    ASSERT_TRUE(WriteSavedLogin(true, QStringLiteral("13900001111"), QStringLiteral("portable")));
    EXPECT_EQ(ReadSavedLogin()->Password, QStringLiteral("portable"));
    EXPECT_TRUE(QFileInfo::exists(folders_.SavedFile()));
    EXPECT_EQ(ReadBytes(folders_.UserDataFile()), installed);

    saved_login_seam::SetPackaged(true);
    // Both logins are on disk by now. Back in packaged mode the installed one is read, so neither
    // mode sees the other's password.
    EXPECT_EQ(ReadSavedLogin()->Password, QStringLiteral("installed"));
}

TEST_F(SavedLoginTest, HugeOrUnreadableFilesReadAsNone) {
    QByteArray huge = "13800138000|secret\r\n";
    // 10 << 20 is 10 MiB. The first line in front of it is a valid login, so it is the size of the
    // file that makes the read give nothing and not its content.
    huge.append(QByteArray(10 << 20, 'x'));
    WriteBytes(folders_.SavedFile(), huge);
    EXPECT_FALSE(ReadSavedLogin());

    ASSERT_TRUE(QFile::remove(folders_.SavedFile()));
    ASSERT_TRUE(QDir().mkpath(folders_.SavedFile())); // a folder where the file should be
    EXPECT_FALSE(ReadSavedLogin());
    // rmdir removes a folder only when it is empty, so this also shows that the read put nothing
    // inside. The path has to be free again for the file written next.
    EXPECT_TRUE(QDir().rmdir(folders_.SavedFile()));

    // The length is given because the third byte is zero, where a plain C string would end. The
    // nine bytes are four before the bar, the bar, two after it and the line end.
    WriteBytes(folders_.SavedFile(), QByteArray("\xff\xfe\x00\x01|\x80\x81\r\n", 9));
    EXPECT_TRUE(ReadSavedLogin()) << "garbage with a \"|\" is still a (strange) saved login";
}

// ---- Login window --------------------------------------------------------------------------

class LoginWindowTest : public test::LocalServiceSuite {
protected:
    // The base class comes first, as service_ is used from here on; the reset then gives each test
    // a service without the requests, replies or faults of the one before.
    void SetUp() override {
        LocalServiceSuite::SetUp();
        ResetService();
    }
    // A test that stops at a failed ASSERT can leave windows behind. FindMainWindow and
    // FindLoginWindow would come upon them in the next test, and the checks that no top-level
    // widget is left would fail.
    void TearDown() override {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (window->parentWidget() == nullptr)
                delete window;
        }
    }

    // A login window as the program makes one: the load step has run when this returns.
    QPointer<frmLogin> NewLoginWindow() {
        // The window is made with new because a successful login releases it by itself. The
        // returned QPointer turns null at that moment, so a test can check the release and can
        // also delete a window that stayed.
        auto* login = new frmLogin();
        login->show();
        return login;
    }
    void SaveFile(const QByteArray& content) { WriteBytes(folders_.SavedFile(), content); }
    QByteArray SavedContent() const { return ReadBytes(folders_.SavedFile()); }
    static QString LoginBodyOf(const local::RecordedRequest& request) {
        return QString::fromStdString(request.body);
    }

    // Boxes, browser calls and file dialogs are taken over for the length of a test: the tests
    // read what would have been shown or opened, and queue the paths a dialog returns. A real
    // dialog would block the run.
    test::DesktopSeams desktopSeams_{test::DesktopSeams::MessageBoxes |
                                     test::DesktopSeams::Browser | test::DesktopSeams::FileDialogs};
    SavedLoginFolders folders_{coreSeams_};
};

// Sizes and places are given in twips and converted before they are compared with the pixels Qt
// reports. Both the windows' look and the way through it by Tab are fixed here, so moving a
// control means changing this table.
TEST_F(LoginWindowTest, LayoutCaptionAndKeyboardOrder) {
    const QPointer<frmLogin> login = NewLoginWindow();
    EXPECT_EQ(login->objectName(), QStringLiteral("frmLogin"));
    EXPECT_EQ(login->windowTitle(), QStringLiteral("Varnel - 登录"));
    EXPECT_EQ(login->size(), QSize(Twips(4440), Twips(3540)));
    // Equal minimum and maximum sizes are what keeps the user from resizing the window.
    EXPECT_EQ(login->minimumSize(), login->maximumSize());
    const Qt::WindowFlags flags = login->windowFlags();
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(flags & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));
    // The main window's icon, its hand-drawn small size included, set on the window itself
    // (not only taken from the application's).
    EXPECT_TRUE(login->testAttribute(Qt::WA_SetWindowIcon));
    const QIcon icon = login->windowIcon();
    EXPECT_EQ(icon.availableSizes(), (QList<QSize>{QSize(32, 32), QSize(16, 16), QSize(256, 256)}));
    // Both images are brought to one pixel format first, since QImage counts images of different
    // formats as unequal even where they look the same.
    EXPECT_EQ(icon.pixmap(QSize(16, 16)).toImage().convertToFormat(QImage::Format_ARGB32),
              QImage(":/icons/varnel-16.xpm").convertToFormat(QImage::Format_ARGB32));

    struct Place {
        QWidget* widget;
        const char* name;
        QString text;
        // Already converted by TwipsRect in the table, so it compares directly with the widget's
        // geometry.
        QRect twips;
    };
    const Place places[] = {
        {login->lblLabels[0], "lblLabels", QStringLiteral("手机号:"),
         TwipsRect(600, 390, 720, 270)},
        {login->mobile, "mobile", QString(), TwipsRect(1514, 360, 2341, 345)},
        {login->lblLabels[1], "lblLabels", QStringLiteral("密码:"), TwipsRect(600, 1080, 480, 270)},
        {login->txtpass, "txtpass", QString(), TwipsRect(1514, 1005, 2341, 345)},
        {login->Check1, "Check1", QStringLiteral("记住手机号/密码"),
         TwipsRect(1545, 1560, 1815, 271)},
        {login->cmdOK, "cmdOK", QStringLiteral("登 录"), TwipsRect(1680, 2160, 1140, 440)},
        {login->cmdCancel, "cmdCancel", QStringLiteral("注 册"), TwipsRect(3000, 3000, 1020, 375)},
        {login->Command1, "Command1", QStringLiteral("官 网"), TwipsRect(1680, 3000, 1020, 375)},
        {login->Command2, "Command2", QStringLiteral("说 明"), TwipsRect(360, 3000, 1020, 375)},
    };
    for (const Place& place : places) {
        SCOPED_TRACE(place.name);
        EXPECT_EQ(place.widget->objectName(), QString::fromLatin1(place.name));
        EXPECT_EQ(place.widget->geometry(), place.twips);
        EXPECT_TRUE(place.widget->isVisible() && place.widget->isEnabled());
        // Labels and buttons have their text checked. The two input boxes match neither cast, so
        // the empty text in their rows is just a filler.
        if (auto* label = qobject_cast<QLabel*>(place.widget))
            EXPECT_EQ(label->text(), place.text);
        if (auto* button = qobject_cast<QAbstractButton*>(place.widget))
            EXPECT_EQ(button->text(), place.text);
    }
    // Both labels carry the object name "lblLabels"; the index property tells them apart.
    EXPECT_EQ(login->lblLabels[0]->property("index").toInt(), 0);
    EXPECT_EQ(login->lblLabels[1]->property("index").toInt(), 1);
    EXPECT_EQ(login->txtpass->echoMode(), QLineEdit::Password);
    EXPECT_EQ(login->txtpass->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr,
                                                 login->txtpass),
              '*');
    EXPECT_FALSE(login->Check1->isChecked());

    EXPECT_EQ(login->focusWidget(), login->mobile);
    // The first box stands at the end again, so the seven steps between the eight entries also
    // prove that Tab leads from the last control back to the first.
    const QList<QWidget*> order{login->mobile,   login->txtpass,  login->cmdOK,  login->cmdCancel,
                                login->Command1, login->Command2, login->Check1, login->mobile};
    for (int i = 0; i + 1 < order.size(); ++i) {
        QWidget* next = order[i]->nextInFocusChain();
        // Qt's focus chain also holds widgets that take no focus, such as the labels. They are
        // passed over, since Tab does not stop at them.
        while (next->focusPolicy() == Qt::NoFocus)
            next = next->nextInFocusChain();
        EXPECT_EQ(next, order[i + 1]) << order[i]->objectName().toStdString();
    }
}

// The tick follows whether a saved login was found, not whether it holds anything: "|" ticks the
// box with both fields empty, "no" leaves it clear. A bad number is filled in all the same and
// warns once, as with the 12 digits of "138001380001".
TEST_F(LoginWindowTest, LoadFillsFromTheSavedLoginAndChecksTheMobile) {
    struct Case {
        QByteArray content;
        QString mobile;
        QString password;
        bool ticked;
        int warnings;
    };
    const Case cases[] = {
        {"13800138000|secret\r\n", QStringLiteral("13800138000"), QStringLiteral("secret"), true,
         0},
        {"no\r\n", QString(), QString(), false, 0},
        {"|\r\n", QString(), QString(), true, 0},
        {"138001380001|pw\r\n", QStringLiteral("138001380001"), QStringLiteral("pw"), true, 1},
        {"13a|pw\r\n", QStringLiteral("13a"), QStringLiteral("pw"), true, 1},
        {QByteArray("\x00\xff\x81garbage", 10), QString(), QString(), false, 0},
        {"13800138000|secret\r\n" + QByteArray(10 << 20, 'x'), QString(), QString(), false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content.toStdString());
        SaveFile(c.content);
        // Cleared before the window is made, because the load step runs inside the constructor and
        // its warning is already recorded when that returns.
        message_box_seam::ClearShown();
        // The warning of the load step comes before the window is shown.
        std::unique_ptr<frmLogin> login(new frmLogin());
        // QStringList(n, text) is a list of n equal texts, so 0 expects no box at all and 1
        // expects exactly this warning.
        EXPECT_EQ(message_box_seam::ShownTexts(), QStringList(c.warnings, kMobileWarning));
        EXPECT_FALSE(login->isVisible());
        EXPECT_EQ(login->mobile->text(), c.mobile);
        EXPECT_EQ(login->txtpass->text(), c.password);
        EXPECT_EQ(login->Check1->isChecked(), c.ticked);
    }
}

TEST_F(LoginWindowTest, MobileChangeWarnsAtEveryFailingChangeAndKeepsTheText) {
    const QPointer<frmLogin> login = NewLoginWindow();
    QTest::keyClicks(login->mobile, QStringLiteral("13800138000"));
    EXPECT_TRUE(message_box_seam::ShownTexts().isEmpty());

    QTest::keyClicks(login->mobile, QStringLiteral("12"));
    // The first eleven digits pass at every keystroke. "1" makes the text 12 characters long and
    // "2" makes it 13, and each of the two changes warns, which gives two boxes.
    EXPECT_EQ(message_box_seam::ShownTexts(), QStringList(2, kMobileWarning));
    EXPECT_EQ(login->mobile->text(), QStringLiteral("1380013800012"));
    EXPECT_TRUE(login->cmdOK->isEnabled());

    struct Step {
        QString text;
        bool warns;
    };
    // The order matters: QLineEdit reports a change only when the new text differs from the old
    // one, so two equal texts in a row would look like a text that does not warn.
    const Step steps[] = {
        {QStringLiteral("1"), false},
        {QStringLiteral("1.5"), false},
        {QStringLiteral("12x"), true},
        {QStringLiteral("-"), true},
        {QString(), true},
        {QStringLiteral("00000000000"), false},
        {QStringLiteral("1 2"), true},
    };
    for (const Step& step : steps) {
        message_box_seam::ClearShown();
        login->mobile->setText(step.text);
        EXPECT_EQ(message_box_seam::ShownTexts().size(), step.warns ? 1 : 0)
            << step.text.toStdString();
        EXPECT_EQ(login->mobile->text(), step.text);
    }
}

TEST_F(LoginWindowTest, EnterInEitherBoxLogsInAndEscOpensTheInstructions) {
    for (const char* box : {"mobile", "txtpass"}) {
        service_->ClearRequests();
        const QPointer<frmLogin> login = NewLoginWindow();
        login->mobile->setText(QStringLiteral("13800138000"));
        // A wrong password keeps the window open after the request, so the same window can then be
        // tried with Esc.
        login->txtpass->setText(QStringLiteral("wrong"));
        QTest::keyClick(login->findChild<QLineEdit*>(QString::fromLatin1(box)), Qt::Key_Return);
        EXPECT_EQ(service_->RequestsTo(kLoginPathText).size(), 1u) << box;
        ASSERT_TRUE(login);

        // Removing and installing the browser seam again empties its record, so the list below
        // holds what this key press opened and nothing from before.
        browser_seam::Uninstall();
        browser_seam::Install();
        QTest::keyClick(login->findChild<QLineEdit*>(QString::fromLatin1(box)), Qt::Key_Escape);
        EXPECT_EQ(browser_seam::Opened(), QStringList{QString::fromStdString(service_->BaseUrl()) +
                                                      QStringLiteral("/pc/pc.php")});
        // A window closed by Esc might still be waiting for its deletion; only after this does the
        // QPointer say for certain that it stayed.
        ProcessDeferredDeletes();
        ASSERT_TRUE(login) << "Esc must not close the window";
        EXPECT_TRUE(login->isVisible());
        delete login.data();
    }
}

TEST_F(LoginWindowTest, SuccessHandsOverToANewMainWindowAndReleasesTheLoginWindow) {
    // The reply is cut at "|": the field after LoginSuccess is the user name and the next one the
    // points. Missing fields leave their labels empty, as "LoginSuccess|李四" does for the points,
    // and fields after the third are ignored.
    struct Case {
        std::string reply; // empty: the service's own answer for the demo account
        QString userName;
        QString points;
    };
    const Case cases[] = {
        {"", QString::fromUtf8(local::kDemoUserName), QString::number(local::kDemoPoints)},
        {"LoginSuccess|张三|88|extra|more", QStringLiteral("张三"), QStringLiteral("88")},
        {"LoginSuccess|李四", QStringLiteral("李四"), QString()},
        {"LoginSuccess", QString(), QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply);
        // A queued reply answers the next login request in place of the service's own check. With
        // nothing queued, the demo account's real name and points are expected.
        if (!c.reply.empty())
            service_->EnqueueReply(kLoginPathText, c.reply);
        message_box_seam::ClearShown();
        const QPointer<frmLogin> login = NewLoginWindow();
        login->mobile->setText(QString::fromLatin1(local::kDemoMobile));
        login->txtpass->setText(QString::fromLatin1(local::kDemoPassword));
        login->cmdOK->click();
        ProcessDeferredDeletes();
        EXPECT_FALSE(login) << "the login window is released";
        frmquery* main = FindMainWindow();
        ASSERT_NE(main, nullptr);
        EXPECT_TRUE(main->isVisible());
        EXPECT_EQ(main->parentWidget(), nullptr);
        EXPECT_FALSE(main->isModal());
        // Closing the main window does not delete it, so the test deletes it itself before the
        // next round looks for one.
        EXPECT_FALSE(main->testAttribute(Qt::WA_DeleteOnClose));
        EXPECT_EQ(main->Label9->text(), c.userName);
        EXPECT_EQ(main->Label10->text(), c.points);
        EXPECT_TRUE(message_box_seam::ShownTexts().isEmpty());
        delete main;
    }
    const auto sent = service_->RequestsTo(kLoginPathText);
    ASSERT_FALSE(sent.empty());
    // The service has recorded one request per round; the first is enough, since every round sends
    // the same number and password.
    EXPECT_EQ(LoginBodyOf(sent.front()), BuildLoginBody(QString::fromLatin1(local::kDemoMobile),
                                                        QString::fromLatin1(local::kDemoPassword)));
}

TEST_F(LoginWindowTest, RefusedLoginShowsTheWholeReplyAndStillRewritesTheFile) {
    // Success needs the first field to be exactly "LoginSuccess". Lower case, a space before it
    // and a space before the bar each make the reply a refusal, which is shown in full, spaces
    // included.
    const std::string replies[] = {"loginsuccess|张三|88", " LoginSuccess|张三|88",
                                   "LoginSuccess |张三|88", "手机号或密码错误",
                                   "<html><body>500 Internal Server Error</body></html>"};
    for (const std::string& reply : replies) {
        SCOPED_TRACE(reply);
        // The HTML reply is sent with status 500 and the others with 200. The body is expected in
        // the box either way, so an HTTP error must not hide what the service said.
        service_->EnqueueReply(kLoginPathText, reply, reply.front() == '<' ? 500 : 200);
        // The file starts out as "no", so the login read at the end of the round can only have
        // been written by this refused attempt.
        SaveFile("no\r\n");
        message_box_seam::ClearShown();
        const QPointer<frmLogin> login = NewLoginWindow();
        login->mobile->setText(QStringLiteral("13900001111"));
        login->txtpass->setText(QStringLiteral("sent pw"));
        login->Check1->setChecked(true);
        login->cmdOK->click();
        ProcessDeferredDeletes();
        EXPECT_EQ(message_box_seam::ShownTexts(), QStringList{QString::fromStdString(reply)});
        ASSERT_TRUE(login);
        EXPECT_TRUE(login->isVisible());
        EXPECT_EQ(login->mobile->text(), QStringLiteral("13900001111"));
        EXPECT_EQ(login->txtpass->text(), QStringLiteral("sent pw"));
        EXPECT_TRUE(login->Check1->isChecked());
        EXPECT_EQ(FindMainWindow(), nullptr);
        const auto saved = ReadSavedLogin();
        ASSERT_TRUE(saved);
        EXPECT_EQ(saved->MobileNumber, QStringLiteral("13900001111"));
        EXPECT_EQ(saved->Password, QStringLiteral("sent pw"));
        delete login.data();
    }
}

// The file is rewritten at every login from the state of the tick, whatever it held before. The
// first half starts from a password in clear and expects it to be gone from the file, yet still
// readable through ReadSavedLogin.
TEST_F(LoginWindowTest, SavedLoginFollowsTheTickAtEveryLogin) {
    // A plain saved password is rewritten protected by the next ticked login.
    SaveFile("13800138000|demo1234\r\n");
    QPointer<frmLogin> login = NewLoginWindow();
    EXPECT_EQ(login->txtpass->text(), QStringLiteral("demo1234"));
    EXPECT_TRUE(login->Check1->isChecked());
    login->cmdOK->click();
    ProcessDeferredDeletes();
    EXPECT_NE(FindMainWindow(), nullptr);
    const QByteArray content = SavedContent();
    EXPECT_TRUE(content.startsWith("13800138000|"));
    EXPECT_FALSE(content.contains("demo1234"));
    EXPECT_EQ(ReadSavedLogin()->Password, QStringLiteral("demo1234"));
    delete FindMainWindow();

    // Unticked: "no", whether the login succeeds or not.
    for (const char* password : {"demo1234", "wrong"}) {
        // The first round loads the login saved above. The second starts from the "no" that the
        // first one wrote, so its number box is empty.
        login = NewLoginWindow();
        login->Check1->setChecked(false);
        login->txtpass->setText(QString::fromLatin1(password));
        login->cmdOK->click();
        EXPECT_EQ(SavedContent(), QByteArray("no\r\n")) << password;
        ProcessDeferredDeletes();
        // After a refused login there is no main window, and after a successful one the login
        // pointer is null. Deleting a null pointer does nothing, so both lines serve both rounds.
        delete FindMainWindow();
        delete login.data();
    }
}

// These tests reach no keyring (on Linux their session bus is none; Windows has none): a saved
// login whose password is in the keyring shows the number alone, and unticking it says on Linux
// that the keyring keeps the password (Windows never put one there).
TEST_F(LoginWindowTest, UntickingAKeyringLoginThatCannotBeRemovedSaysSoAndLogsIn) {
    SaveFile(SavedLoginKeyringContent(QString::fromLatin1(local::kDemoMobile)));
    const QPointer<frmLogin> login = NewLoginWindow();
    EXPECT_EQ(login->mobile->text(), QString::fromLatin1(local::kDemoMobile));
    EXPECT_EQ(login->txtpass->text(), QString());
    // The tick is set although the password box is empty, because the file does hold a saved
    // login; its password just cannot be fetched.
    EXPECT_TRUE(login->Check1->isChecked());
    login->txtpass->setText(QString::fromLatin1(local::kDemoPassword));
    login->Check1->setChecked(false);
    login->cmdOK->click();
#ifdef Q_OS_WIN
    EXPECT_TRUE(message_box_seam::ShownTexts().isEmpty());
#else
    EXPECT_EQ(message_box_seam::ShownTexts(),
              QStringList{QStringLiteral("无法从系统密钥环中删除保存的密码（“Varnel 登录密码”），"
                                         "请在密钥环管理程序中手动删除。本次登录照常进行。")});
#endif
    // The file gives up the login even where the keyring entry could not be removed, and the main
    // window below shows that the login itself went on.
    EXPECT_EQ(SavedContent(), QByteArray("no\r\n"));
    ProcessDeferredDeletes();
    EXPECT_NE(FindMainWindow(), nullptr);
}

TEST_F(LoginWindowTest, UnreachableOrSilentServiceSaysSoAndUnsavableFileDoesNotBlock) {
    // Nothing listens on port 1.
    service_base_url_seam::Override(QStringLiteral("http://127.0.0.1:1"));
    const QPointer<frmLogin> login = NewLoginWindow();
    login->mobile->setText(QStringLiteral("13800138000"));
    login->cmdOK->click();
    // The 11-digit number raises no warning of its own, so the one box counted here is the message
    // about the connection.
    ASSERT_EQ(message_box_seam::ShownTexts().size(), 1);
    EXPECT_TRUE(message_box_seam::ShownTexts().front().contains(QStringLiteral("无法连接")));
    ASSERT_TRUE(login);
    EXPECT_TRUE(login->isVisible());

    // A reply without a body reads the same way.
    service_base_url_seam::Override(QString::fromStdString(service_->BaseUrl()));
    service_->SetFault(local::Fault::EmptyBody, kLoginPathText, 0, 1);
    message_box_seam::ClearShown();
    login->cmdOK->click();
    ASSERT_EQ(message_box_seam::ShownTexts().size(), 1);
    EXPECT_TRUE(message_box_seam::ShownTexts().front().contains(QStringLiteral("无法连接")));

    // Neither place can take the saved login: a word about it, then the login goes on.
    const QString blocker = folders_.Root() + QStringLiteral("/not-a-folder");
    WriteBytes(blocker, "x");
    // Both folders now lie below a regular file, so neither the first place nor the fallback can
    // be written.
    coreSeams_.SavedLoginIn(blocker + QStringLiteral("/bin"), blocker + QStringLiteral("/data"));
    message_box_seam::ClearShown();
    login->txtpass->setText(QString::fromLatin1(local::kDemoPassword));
    login->cmdOK->click();
    // The failed save is reported once and nothing else is: the login that follows succeeds
    // without a box of its own, which the main window found below confirms.
    ASSERT_EQ(message_box_seam::ShownTexts().size(), 1);
    EXPECT_TRUE(
        message_box_seam::ShownTexts().front().contains(QStringLiteral("无法保存登录信息")));
    ProcessDeferredDeletes();
    EXPECT_NE(FindMainWindow(), nullptr);
}

TEST_F(LoginWindowTest, PageButtonsOpenTheirPagesAndChangeNothing) {
    const QPointer<frmLogin> login = NewLoginWindow();
    login->mobile->setText(QStringLiteral("13800138000"));
    login->txtpass->setText(QStringLiteral("pw"));
    login->Check1->setChecked(true);
    const QString base = QString::fromStdString(service_->BaseUrl());
    const std::pair<QPushButton*, QString> buttons[] = {
        {login->cmdCancel, base + QStringLiteral("/user/reg.php")},
        {login->Command1, base},
        {login->Command2, base + QStringLiteral("/pc/pc.php")},
    };
    for (const auto& [button, address] : buttons) {
        // Each button starts with an empty record, so a button that opened a second page would
        // make the list too long and fail.
        browser_seam::Uninstall();
        browser_seam::Install();
        button->click();
        EXPECT_EQ(browser_seam::Opened(), QStringList{address});
    }
    ProcessDeferredDeletes();
    ASSERT_TRUE(login);
    EXPECT_EQ(login->mobile->text(), QStringLiteral("13800138000"));
    EXPECT_EQ(login->txtpass->text(), QStringLiteral("pw"));
    EXPECT_TRUE(login->Check1->isChecked());
    EXPECT_TRUE(service_->Requests().empty());
    // The file is written by a login and by nothing else in the window, so filled boxes and a set
    // tick must leave no file behind.
    EXPECT_FALSE(QFileInfo::exists(folders_.SavedFile()));
}

// The window may not go while its own request is still running inside the button's click. A close
// in that time is refused at first and carried out once the reply is in.
TEST_F(LoginWindowTest, CloseDuringTheLoginRequestTakesEffectWhenTheReplyIsIn) {
    service_->SetSlowDelay(std::chrono::milliseconds(600));
    service_->SetFault(local::Fault::Slow, kLoginPathText, 0, 1);
    const QPointer<frmLogin> login = NewLoginWindow();
    login->mobile->setText(QString::fromLatin1(local::kDemoMobile));
    login->txtpass->setText(QString::fromLatin1(local::kDemoPassword));
    bool closedWhileWaiting = false;
    // The reply takes 600 ms and the timer fires after 150 ms, so the close falls into the wait.
    // That it fires at all shows that events are handled while click() has not yet returned.
    // close() gives false when the window refuses, and the window must also still be visible.
    QTimer::singleShot(150, login,
                       [&] { closedWhileWaiting = !login->close() && login->isVisible(); });
    login->cmdOK->click();
    EXPECT_TRUE(closedWhileWaiting) << "the close waits for the reply";
    ProcessDeferredDeletes();
    EXPECT_FALSE(login) << "closed and released once the reply was in";
    EXPECT_EQ(FindMainWindow(), nullptr) << "a successful reply after the close opens nothing";
    EXPECT_TRUE(message_box_seam::ShownTexts().isEmpty());
    EXPECT_EQ(service_->RequestsTo(kLoginPathText).size(), 1u);
}

// ---- The program ---------------------------------------------------------------------------

class ProgramTest : public LoginWindowTest {
protected:
    void SetUp() override {
        LoginWindowTest::SetUp();
        // The program's loop ends when its last window closes. The setting is on for these tests
        // alone; TearDown turns it off again before the base class deletes the windows that are
        // left.
        QApplication::setQuitOnLastWindowClosed(true);
    }
    void TearDown() override {
        QApplication::setQuitOnLastWindowClosed(false);
        LoginWindowTest::TearDown();
    }
    // Runs the program as main does; `drive` plays the user once the event loop runs. Whatever
    // drive leaves open is closed after it, so the loop always ends.
    int RunWithUser(const std::function<void()>& drive) {
        // Queued before RunProgram starts, so it runs as soon as the loop does. An ASSERT in drive
        // only leaves drive, so the windows are closed after a failed step as well.
        QTimer::singleShot(0, [&] {
            drive();
            QApplication::closeAllWindows();
        });
        QTimer watchdog;
        watchdog.setSingleShot(true);
        // If the loop has not ended after 120000 ms, two minutes, it is stopped with status 99.
        // The tests expect 0, so a program that hangs shows up as a failure and does not hold up
        // the whole run.
        QObject::connect(&watchdog, &QTimer::timeout, [] { QCoreApplication::exit(99); });
        watchdog.start(120000);
        return RunProgram(*qApp);
    }
};

TEST_F(ProgramTest, ClosingTheLoginWindowEndsTheProgram) {
    bool shownAtStart = false;
    const int status = RunWithUser([&] {
        frmLogin* login = FindLoginWindow();
        ASSERT_NE(login, nullptr);
        shownAtStart = login->isVisible();
        login->close();
    });
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(shownAtStart);
    EXPECT_EQ(FindLoginWindow(), nullptr);
    EXPECT_TRUE(QApplication::topLevelWidgets().isEmpty());
}

TEST_F(ProgramTest, WithoutCodePage936TheProgramSaysSoAndEnds) {
    coreSeams_.WithoutAnsiCodePage();
    // Called without RunWithUser: the program has to return by itself, before any window or event
    // loop, so there is no user to play.
    EXPECT_EQ(RunProgram(*qApp), 1);
    EXPECT_EQ(
        message_box_seam::ShownTexts(),
        QStringList{QStringLiteral("无法使用 GBK（代码页 936）编码，程序无法读写文本文件。")});
    EXPECT_TRUE(QApplication::topLevelWidgets().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(folders_.SavedFile())) << "nothing is written";
}

TEST_F(ProgramTest, FromTheLoginWindowThroughAnImportAndABatchToItsEnd) {
    const QStringList values{QStringLiteral("13800138000"), QStringLiteral("13900001111"),
                             QStringLiteral("18600001234")};
    const QString importPath = folders_.Root() + QStringLiteral("/号码.txt");
    // Written as ANSI text with "\r\n" after every number, the last included; the file's last line
    // end must not add an empty fourth entry to the list.
    WriteBytes(importPath,
               EncodeAnsi(values.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")));
    const QString resultPath = folders_.Root() + QStringLiteral("/查询结果_号码.txt");

    QStringList messagesAtEnd;
    const int status = RunWithUser([&] {
        frmLogin* login = FindLoginWindow();
        ASSERT_NE(login, nullptr);
        QTest::keyClicks(login->mobile, QString::fromLatin1(local::kDemoMobile));
        QTest::keyClicks(login->txtpass, QString::fromLatin1(local::kDemoPassword));
        login->Check1->setChecked(true);
        // The login runs to its end within this key press, so the main window can be looked for on
        // the next line.
        QTest::keyClick(login->txtpass, Qt::Key_Return);
        frmquery* main = FindMainWindow();
        ASSERT_NE(main, nullptr);
        EXPECT_EQ(main->Label9->text(), QString::fromUtf8(local::kDemoUserName));

        // The dialogs take their answers in the order they were queued: one click on Command3 asks
        // first for the file to import, then for the result file.
        file_dialog_seam::EnqueuePath(importPath);
        file_dialog_seam::EnqueuePath(resultPath);
        main->Command3->click();
        ASSERT_EQ(main->List1->count(), values.size());
        EXPECT_TRUE(main->Option2->isChecked());
        // The box shows the path as the system writes it (backslashes on Windows).
        EXPECT_EQ(main->Text4->text(), QDir::toNativeSeparators(resultPath));

        message_box_seam::ClearShown();
        // click() returns when the whole batch is done, so the messages can be read right after
        // it. They were cleared just before, which leaves only those of the batch.
        main->Command5->click();
        messagesAtEnd = message_box_seam::ShownTexts();
        EXPECT_TRUE(main->Command5->isEnabled());
        main->close();
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(messagesAtEnd, QStringList{QStringLiteral("本次批量查询结束")});
    EXPECT_TRUE(QApplication::topLevelWidgets().isEmpty());

    const QByteArray result = ReadBytes(resultPath);
    EXPECT_TRUE(result.endsWith("\r\n"));
    // The text ends with "\r\n", so a plain split would give an empty last part; skipping empty
    // parts leaves one line per value.
    const QStringList lines = DecodeAnsi(result).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), values.size());
    // In the order of the values. Number and city are checked in the same line, so an answer
    // written beside the wrong number would fail.
    const QString cities[] = {QStringLiteral("北京"), QStringLiteral("广州"),
                              QStringLiteral("杭州")};
    for (int i = 0; i < values.size(); ++i) {
        EXPECT_TRUE(lines[i].startsWith(values[i])) << lines[i].toStdString();
        EXPECT_TRUE(lines[i].contains(cities[i])) << lines[i].toStdString();
    }
    EXPECT_EQ(service_->RequestsTo("/pcbatch/query_mob.php").size(), 3u);
}

TEST_F(ProgramTest, APasswordNeverReachesDiskLogsOrMessagesInClear) {
    const QString password = QStringLiteral("Zq7#秘密-pass");
    service_->AddAccount("13000001111", password.toStdString(), "秘密用户", 5);
    // One second is taken off because a file's time can be coarser than the clock; a file written
    // right at the start must still count as recent.
    const QDateTime started = QDateTime::currentDateTime().addSecs(-1);

    // Qt takes a plain function as message handler, so the lambda cannot capture anything and the
    // list has to be static. Being static it outlives the test, hence the clear().
    static QStringList logged;
    logged.clear();
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString& text) { logged << text; });
    const int status = RunWithUser([&] {
        frmLogin* login = FindLoginWindow();
        ASSERT_NE(login, nullptr);
        login->mobile->setText(QStringLiteral("13000001111"));
        login->txtpass->setText(password);
        login->Check1->setChecked(true);
        login->cmdOK->click();
        ASSERT_NE(FindMainWindow(), nullptr);
    });
    // Reached even when an ASSERT in the user's part fails, since that only leaves the lambda.
    // Restored before the checks, so that their own output is not collected.
    qInstallMessageHandler(previous);
    EXPECT_EQ(status, 0);

    // The same password in UTF-8, in the ANSI encoding, in UTF-16 as Qt holds it (two bytes per
    // unit, hence size() * 2) and in Base64. A search for one form would miss the others.
    const QList<QByteArray> forms{
        password.toUtf8(), EncodeAnsi(password),
        QByteArray(reinterpret_cast<const char*>(password.utf16()), password.size() * 2),
        password.toUtf8().toBase64()};
    QStringList scanned;
    auto scan = [&](const QString& folder, bool recentOnly) {
        QDirIterator files(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QFileInfo file(files.next());
            // Passed over are files older than the start where recentOnly is set, files above 4 <<
            // 20 bytes (4 MiB) and files that cannot be read. The shared temporary folder holds
            // other programs' files, so it is scanned with recentOnly; the test's own folder is
            // scanned in full.
            if ((recentOnly && file.lastModified() < started) || file.size() > (4 << 20) ||
                !file.isReadable())
                continue;
            const QByteArray bytes = ReadBytes(file.filePath());
            scanned << file.filePath();
            for (const QByteArray& form : forms)
                EXPECT_FALSE(bytes.contains(form)) << file.filePath().toStdString();
        }
    };
    scan(folders_.Root(), false);
    scan(QDir::tempPath(), true);
    // A scan that found no files would pass every check above. This proves that the saved login
    // was among those searched.
    EXPECT_TRUE(scanned.contains(folders_.SavedFile()));
#ifndef Q_OS_WIN
    // The sealing key's file (Windows' data-protection API keeps no key on disk).
    EXPECT_TRUE(scanned.contains(folders_.KeyFolder() + QStringLiteral("/login.key")));
#endif
    // The password can still be read back, so its absence from the files is not for want of having
    // been saved.
    EXPECT_EQ(ReadSavedLogin()->Password, password);
    for (const QString& line : logged)
        EXPECT_FALSE(line.contains(password)) << line.toStdString();
    for (const QString& text : message_box_seam::ShownTexts())
        EXPECT_FALSE(text.contains(password));
}

// Qt's own texts, as the started program shows them: the real boxes and the widget file
// chooser, built but not shown.
TEST_F(ProgramTest, TheStandardDialogsAreInChinese) {
    QStringList boxButtons;
    QStringList chooser;
    // The boxes are built inside the running program because its start is what brings in the
    // Chinese texts for Qt's own dialogs.
    const int status = RunWithUser([&] {
        const std::unique_ptr<QMessageBox> box(
            CreateMessageBox(QStringLiteral("消息"), ApplicationTitle(), QMessageBox::NoIcon));
        boxButtons << box->button(QMessageBox::Ok)->text();
        box->setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        boxButtons << box->button(QMessageBox::Yes)->text() << box->button(QMessageBox::No)->text();

        QFileDialog dialog(nullptr, QStringLiteral("请选择"));
        // The labels and buttons searched for below belong to Qt's own dialog; the system's file
        // chooser has no such child widgets.
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        for (const char* name : {"lookInLabel", "fileNameLabel", "fileTypeLabel"}) {
            const auto* label = dialog.findChild<QLabel*>(QLatin1String(name));
            // The children are found by the names Qt gives them internally. Should one be missing,
            // "(none)" goes into the list and the comparison fails with a readable difference,
            // with no null pointer followed.
            chooser << (label ? label->text() : QStringLiteral("(none)"));
        }
        const auto* buttons = dialog.findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
        ASSERT_NE(buttons, nullptr);
        for (const QDialogButtonBox::StandardButton which :
             {QDialogButtonBox::Open, QDialogButtonBox::Cancel}) {
            const QPushButton* button = buttons->button(which);
            chooser << (button ? button->text() : QStringLiteral("(none)"));
        }
    });
    EXPECT_EQ(status, 0);
    // As on a Chinese Windows: "是(Y)" and "否(N)", the letter as the key.
    EXPECT_EQ(boxButtons, (QStringList{"确定", "是(&Y)", "否(&N)"}));
    EXPECT_EQ(chooser,
              (QStringList{"查找范围：", "文件名称(&N)：", "文件类型：", "打开(&O)", "取消"}));
}

// The real program, started where no window can be shown.
TEST(WindowProgram, WithoutADisplaySaysSoInChineseAndEnds) {
#ifdef Q_OS_WIN
    GTEST_SKIP() << "a Windows session always has its desktop";
#endif
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // These variables are how Qt finds a platform or a display. The rest of the environment stays,
    // so the program can still find its libraries.
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        environment.remove(QString::fromLatin1(name));
    QProcess program;
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(VARNEL_WINDOW_PROGRAM), QStringList());
    ASSERT_TRUE(program.waitForFinished(30000));
    // Qt aborts by default when it cannot load a platform, which would count as a crash. A normal
    // exit with code 1 means the program noticed the lack of a display first and ended by itself.
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << "aborted";
    EXPECT_EQ(program.exitCode(), 1);
    const QString said = QString::fromUtf8(program.readAllStandardError());
    EXPECT_EQ(said.trimmed(),
              QStringLiteral("Varnel 需要图形桌面才能运行，当前没有可用的显示。请在桌面会话中启动，"
                             "或使用虚拟显示（例如 xvfb-run varnel）。"))
        << said.toStdString();
}

} // namespace
} // namespace varnel

// Asked from a terminal what it is, the window program answers in one Chinese line and ends,
// with no display needed; any other command line starts the window as always.
TEST(WindowProgram, HelpAndVersionAnswerInOneChineseLineAndEnd) {
    // Taken from the same function in this process and compared below with what the started
    // program prints, so the two cannot drift apart. The checks in between fix the version at its
    // start and the remark that there are no options.
    const QString line = varnel::InformationLine();
    EXPECT_TRUE(line.startsWith(QStringLiteral("Varnel " VARNEL_PROJECT_VERSION "：")))
        << line.toStdString();
    EXPECT_TRUE(line.contains(QStringLiteral("没有命令行选项")));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // With the display variables gone an attempt to open a window would fail, so exit code 0 shows
    // that the answer comes before any window is tried.
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        environment.remove(QString::fromLatin1(name));
#ifdef Q_OS_WIN
    const QByteArray end("\r\n");
#else
    const QByteArray end("\n");
#endif
    for (const char* option : {"--help", "-h", "--version", "/?"}) {
        SCOPED_TRACE(option);
        QProcess program;
        program.setProcessEnvironment(environment);
        program.start(QStringLiteral(VARNEL_WINDOW_PROGRAM), {QString::fromLatin1(option)});
        ASSERT_TRUE(program.waitForFinished(30000));
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(program.exitCode(), 0);
        // Compared as whole bytes in UTF-8 with the platform's line end: a second line or a stray
        // Qt message on this stream would fail, and the next check does the same for the error
        // stream.
        EXPECT_EQ(program.readAllStandardOutput(), line.toUtf8() + end);
        EXPECT_EQ(program.readAllStandardError(), QByteArray());
    }
}
