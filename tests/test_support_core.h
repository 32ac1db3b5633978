#pragma once

// Helpers the test programs share, on the core alone: one local query service per suite, the
// demo login, files as bytes, acting from inside a pause of a run, and the seams' guard.
#include "ansi_codepage_seam.h"
#include "keep_awake_seam.h"
#include "local_query_service.h"
#include "long_run_seam.h"
#include "lookup_kind.h"
#include "module1.h"
#include "pause_seam.h"
#include "protect_seam.h"
#include "protocol.h"
#include "qstring_printer.h"
#include "saved_login_seam.h"
#include "seam_registry.h"
#include "service_base_url_seam.h"
#include "text_files.h"
#include "transport.h"
#include "transport_seam.h"
#include "user_data_folder_seam.h"
#include "wait_seam.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#ifdef Q_OS_UNIX
#include <csignal>
#include <sys/resource.h>
#endif

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace varnel::test {

// Installs the core seams a test asks for and, when it goes, resets every seam there is (each
// registers itself with seam_registry where it is defined, the desktop's too), so no test
// leaves a seam behind for the next. One per test: LocalServiceSuite holds it; a test of its
// own makes it a fixture member.
class CoreSeams {
public:
    CoreSeams() = default;
    CoreSeams(const CoreSeams&) = delete;
    CoreSeams& operator=(const CoreSeams&) = delete;
    ~CoreSeams() { ResetAll(); }

    CoreSeams& ServiceAt(const QString& baseUrl) {
        service_base_url_seam::Override(baseUrl);
        return *this;
    }
    CoreSeams& Limits(const transport_seam::Limits& limits) {
        transport_seam::SetLimits(limits);
        return *this;
    }
    // The saved login's two places: beside the program, and the user's data folder (where the
    // run records are too).
    CoreSeams& SavedLoginIn(const QString& besideExecutable, const QString& userData) {
        saved_login_seam::OverrideExecutableFolder(besideExecutable);
        return UserDataIn(userData);
    }
    CoreSeams& UserDataIn(const QString& folder) {
        user_data_folder_seam::Override(folder);
        return *this;
    }
    // Each second of a retry wait this many milliseconds long.
    CoreSeams& RetrySecondMs(int milliseconds) {
        retry_seam::SetSecondMs(milliseconds);
        return *this;
    }
    CoreSeams& WithoutAnsiCodePage() {
        ansi_codepage_seam::SimulateMissing(true);
        return *this;
    }
    CoreSeams& KeyIn(const QString& folder) {
        protect_seam::OverrideKeyFolder(folder);
        return *this;
    }

    static void ResetAll() { seam_registry::ResetAll(); }
};

// Sets an environment variable (or removes it, given none) for its lifetime and then puts back
// what was there. curl reads the proxy variables at every request.
class ScopedEnvironmentVariable {
public:
    ScopedEnvironmentVariable(const char* name, const std::optional<QByteArray>& value)
        : name_(name),
          old_(qEnvironmentVariableIsSet(name) ? std::optional<QByteArray>(qgetenv(name))
                                               : std::nullopt) {
        Set(value);
    }
    ~ScopedEnvironmentVariable() { Set(old_); }
    ScopedEnvironmentVariable(const ScopedEnvironmentVariable&) = delete;
    ScopedEnvironmentVariable& operator=(const ScopedEnvironmentVariable&) = delete;

private:
    void Set(const std::optional<QByteArray>& value) {
        if (value)
            qputenv(name_, *value);
        else
            qunsetenv(name_);
    }
    const char* name_;
    std::optional<QByteArray> old_;
};

inline QString Utf8(const std::string& text) {
    return QString::fromStdString(text);
}

inline QByteArray ReadBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline void WriteBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// The bytes a result file holds after these lines: code page 936, CR LF.
inline QByteArray AnsiLines(const QStringList& lines) {
    QByteArray bytes;
    for (const QString& line : lines)
        bytes += EncodeAnsi(line) + "\r\n";
    return bytes;
}

// Logs the demo account in at the service the program points at; the cookie store keeps it.
inline void LogIn() {
    const QString reply = PostBody(LoginAddress(),
                                   BuildLoginBody(QString::fromLatin1(local::kDemoMobile),
                                                  QString::fromLatin1(local::kDemoPassword)),
                                   ReplyCharset());
    ASSERT_TRUE(reply.startsWith(QStringLiteral("LoginSuccess"))) << reply.toStdString();
}

// Logs in and looks an address up at the program's address, which only a proxy in front of the
// service reaches (host is its host:port): both requests must come to the service in absolute
// form naming that host, and the answer must come back.
inline void ExpectLookupThroughProxy(const local::LocalQueryService& service,
                                     const std::string& host) {
    LogIn();
    const auto lookup = ReadLookupObject(PostBody(
        LookupAddress(LookupKind::ip), LookupBody(LookupKind::ip, "8.8.8.8"), ReplyCharset()));
    ASSERT_TRUE(lookup.has_value());
    EXPECT_TRUE(IsLookupSuccess(*lookup));
    const auto requests = service.Requests();
    ASSERT_EQ(requests.size(), 2u);
    for (const auto& request : requests) {
        EXPECT_TRUE(request.viaProxy) << request.path;
        EXPECT_EQ(request.Header("Host"), host);
    }
    EXPECT_EQ(requests[1].absoluteTarget, "http://" + host + "/pcbatch/query_ip.php");
    EXPECT_EQ(requests[1].path, "/pcbatch/query_ip.php");
    EXPECT_FALSE(requests[1].sessionCookie.empty());
}

// Mobile numbers 13800138001, 13800138002... and the local service's success line of each.
inline QStringList Mobiles(int count) {
    QStringList values;
    for (int i = 1; i <= count; ++i)
        values << QStringLiteral("1380013800") + QString::number(i);
    return values;
}
inline QString MobLine(const QString& value) {
    return value + QStringLiteral("-中国移动-北京-北京");
}
inline QStringList MobLines(const QStringList& values) {
    QStringList lines;
    for (const QString& value : values)
        lines << MobLine(value);
    return lines;
}

// The question of a run that can go on after `done` values.
inline QString ContinueQuestion(int done) {
    return QStringLiteral("结果文件中已有本批前 %1 个数据的查询结果。是否从第 %2 个数据继续查询？"
                          "选“否”则从第 1 个数据重新查询。")
        .arg(done)
        .arg(done + 1);
}

// Calls the action from inside the n-th pause (from 1) of a run.
inline void AtPause(int n, std::function<void()> action) {
    auto pauses = std::make_shared<int>(0);
    pause_seam::SetObserver([pauses, n, action](int) {
        if (++*pauses == n)
            action();
    });
}

// The saved login and its key in folders of the test's own, as for a new user, through the
// test's guard (which puts them back with every other seam).
class SavedLoginFolders {
public:
    explicit SavedLoginFolders(CoreSeams& seams) {
        QDir().mkpath(BesideExecutable());
        seams.SavedLoginIn(BesideExecutable(), UserData()).KeyIn(KeyFolder());
    }
    SavedLoginFolders(const SavedLoginFolders&) = delete;
    SavedLoginFolders& operator=(const SavedLoginFolders&) = delete;
    QString Root() const { return root_.path(); }
    QString BesideExecutable() const { return root_.filePath(QStringLiteral("bin")); }
    QString UserData() const { return root_.filePath(QStringLiteral("home/.local/share/Varnel")); }
    // Deeper than any folder that exists: the key's folder and its parents are made on demand.
    QString KeyFolder() const { return root_.filePath(QStringLiteral("home/.config/Varnel")); }
    QString SavedFile() const { return BesideExecutable() + QStringLiteral("/login.kvr"); }
    QString UserDataFile() const { return UserData() + QStringLiteral("/login.kvr"); }
    // Where a copy that is not installed keeps it when its own folder cannot be written.
    QString PortableFallbackFile() const {
        return UserData() + QStringLiteral("/portable/login.kvr");
    }
    void MakeExecutableFolder() const { ASSERT_TRUE(QDir().mkpath(BesideExecutable())); }

private:
    QTemporaryDir root_;
};

// One local query service for a whole suite (starting one per test would cost a start and a
// stop each). SetUp points the program at it; the runs' records go to a folder of the
// test's own; fixtures that add a SetUp call this one first.
class LocalServiceSuite : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        service_ = new local::LocalQueryService();
        ASSERT_TRUE(service_->Start());
    }
    static void TearDownTestSuite() {
        delete service_; // stops it
        service_ = nullptr;
    }
    // The runs' records go to a folder of the test's own, unless the test puts the user's data
    // folder elsewhere (SavedLoginFolders, made after this).
    LocalServiceSuite() { coreSeams_.UserDataIn(recordFolder_.path()); }
    void SetUp() override { coreSeams_.ServiceAt(Utf8(service_->BaseUrl())); }
    // The shared service as new: no fault, no queued reply, no request recorded, this balance.
    static void ResetService(long points = local::kDemoPoints) {
        service_->ClearFault();
        service_->ClearQueuedReplies();
        service_->ClearRequests();
        service_->SetPoints(local::kDemoMobile, points);
    }

    static inline local::LocalQueryService* service_ = nullptr;
    QTemporaryDir recordFolder_; // the user's data folder: the runs' records
    CoreSeams coreSeams_;
};

#ifdef Q_OS_UNIX
// A full disk, as the process's file-size limit: writes past it fail part-way (EFBIG).
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &old_);
        oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = old_;
        limit.rlim_cur = bytes;
        ok_ = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, oldHandler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    bool Ok() const { return ok_; }

private:
    rlimit old_{};
    void (*oldHandler_)(int) = nullptr;
    bool ok_ = false;
};
#endif

} // namespace varnel::test
