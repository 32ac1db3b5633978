/*
 * Gives each test a temporary root with its own program link, home and data folders, and runs the
 * program in it. Start launches the child, writes the input and closes standard input; Collect
 * waits for the end and packs exit code and output into Finished; Run does both. Tests that act in
 * the middle of a run call Start and Collect themselves and pick the moment with WaitForLookups
 * (what the service has received) or WaitForLines (what the child has printed). SetUp resets the
 * service's state, and retrySecondMs_ has to be set before the child starts.
 */
#pragma once

// varnel-batch as a user or a script runs it: the test build of the program as a child process
// against the local query service, with no display in its environment. The fixture every
// cli_*_test.cpp shares.
#include "batch_cli.h"
#include "batch_run.h"
#include "import.h"
#include "import_fixtures.h"
#include "list_run_host.h"
#include "options.h"
#include "saved_login.h"
#include "test_support_core.h"
#include "xlsx_reader.h"

#include <QDateTime>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#ifndef Q_OS_WIN
#include <csignal>
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace varnel::test {

using Clock = std::chrono::steady_clock;

inline const QString kDemoMobile = QString::fromLatin1(local::kDemoMobile);
inline const QByteArray kDemoPasswordLine = QByteArray(local::kDemoPassword) + '\n';

inline std::string PathOf(LookupKind kind) {
    return InfoFor(kind).endpointPath.toStdString();
}

// QProcess gives a meaningful exit code just for a normal end, so look at crashed first.
struct Finished {
    int exitCode = -1;
    bool crashed = false;
    QByteArray out;
    QByteArray err;
    QString Err() const { return QString::fromUtf8(err); }
};

class CliTest : public LocalServiceSuite {
protected:
    void SetUp() override {
        LocalServiceSuite::SetUp();
        ASSERT_TRUE(root_.isValid());
        service_->ClearFault();
        service_->ClearQueuedReplies();
        service_->ClearSessions();
        service_->SetPoints(local::kDemoMobile, 100000);
        service_->ClearRequests();
        for (const QString& folder : {Bin(), Home(), DataHome(), ConfigHome()})
            ASSERT_TRUE(QDir().mkpath(folder));
        // A link of its own, so the saved login beside the executable is this test's.
        const std::filesystem::path from = VARNEL_BATCH_TESTING_PROGRAM;
        const std::filesystem::path to = Program().toStdString();
        std::error_code error;
        // Linking fails when the temporary folder is on another file system; a copy serves as well
        // then. This copy_file overload throws if it fails too, which fails the test.
        std::filesystem::create_hard_link(from, to, error);
        if (error)
            std::filesystem::copy_file(from, to);
    }

    QString Bin() const { return root_.filePath(QStringLiteral("bin")); }
    QString Home() const { return root_.filePath(QStringLiteral("home")); }
    QString DataHome() const { return root_.filePath(QStringLiteral("home/.local/share")); }
    QString ConfigHome() const { return root_.filePath(QStringLiteral("home/.config")); }
    QString Program() const { return Bin() + QStringLiteral("/varnel-batch-testing"); }
    QString File(const QString& name) const { return root_.filePath(name); }

    QProcessEnvironment ChildEnvironment() const {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Nothing of a desktop: the program must not need one.
        for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
            environment.remove(QString::fromLatin1(name));
        environment.insert(QStringLiteral("HOME"), Home());
        // Set as well as HOME: values inherited from the caller's environment would otherwise win
        // and lead the child to the developer's own files.
        environment.insert(QStringLiteral("XDG_DATA_HOME"), DataHome());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), ConfigHome());
        if (retrySecondMs_ > 0)
            environment.insert(QStringLiteral("VARNEL_TESTING_RETRY_SECOND_MS"),
                               QString::number(retrySecondMs_));
        return environment;
    }

    // In front, so that the caller's last word stays last; the test of "--delay" without a value
    // depends on it.
    QStringList WithService(const QStringList& arguments) const {
        return QStringList{QStringLiteral("--service-url"), Utf8(service_->BaseUrl())} + arguments;
    }

    void Start(QProcess& process, const QStringList& arguments, const QByteArray& input) const {
        process.setProcessEnvironment(ChildEnvironment());
        process.setWorkingDirectory(root_.path());
        process.start(Program(), WithService(arguments));
        // A failed ASSERT leaves Start alone: Run goes on to Collect, which then records a failure
        // of its own.
        ASSERT_TRUE(process.waitForStarted(10000)) << process.errorString().toStdString();
        if (!input.isEmpty()) {
            process.write(input);
            process.waitForBytesWritten(10000);
        }
        process.closeWriteChannel();
    }

    static Finished Collect(QProcess& process, int timeoutMs = 60000) {
        // Gives just the output not read yet: a caller that used WaitForLines has to prepend what
        // it took. After a timeout the failure is recorded, and the QProcess destructor kills the
        // child.
        EXPECT_TRUE(process.waitForFinished(timeoutMs)) << "the program did not end";
        Finished finished;
        finished.crashed = process.exitStatus() != QProcess::NormalExit;
        finished.exitCode = process.exitCode();
        finished.out = process.readAllStandardOutput();
        finished.err = process.readAllStandardError();
        return finished;
    }

    Finished Run(const QStringList& arguments, const QByteArray& input = {}) const {
        QProcess process;
        Start(process, arguments, input);
        return Collect(process);
    }

    // The demo account, password on standard input.
    static QStringList DemoLogin() {
        return {QStringLiteral("--mobile"), kDemoMobile, QStringLiteral("--password-stdin")};
    }

    QString ImportFile(const QStringList& values, const QString& name = QStringLiteral("导入.txt"),
                       bool utf8 = false) const {
        // The byte order mark goes in just for UTF-8; without it the text is in the encoding of
        // EncodeAnsi. CRLF follows the last value too.
        QByteArray bytes = utf8 ? QByteArray("\xEF\xBB\xBF") : QByteArray();
        for (const QString& value : values)
            bytes += (utf8 ? value.toUtf8() : EncodeAnsi(value)) + "\r\n";
        const QString path = File(name);
        WriteBytes(path, bytes);
        return path;
    }

    std::vector<std::string> LookupBodies() const {
        std::vector<std::string> bodies;
        for (const auto& request : service_->LookupRequests())
            bodies.push_back(request.path + " " + request.body);
        return bodies;
    }
    std::size_t Lookups() const { return LookupBodies().size(); }

    QTemporaryDir root_;
    int retrySecondMs_ = 0; // of the child's retry waits; 0: a real second
};

// The lines a result file holds, decoded.
inline QStringList ResultLines(const QString& path) {
    // Skipping empty parts drops the one after the last CRLF. Cut bytes at the end would still
    // count as a line, so tests about those compare raw bytes.
    return DecodeAnsi(ReadBytes(path)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
}

// Counts requests received, answered or not, which lets a test act while one is still out. Earlier
// requests count too, so clear them first.
inline bool WaitForLookups(const local::LocalQueryService& service, std::size_t count) {
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 30000) {
        if (service.LookupRequests().size() >= count)
            return true;
        QThread::msleep(5);
    }
    return false;
}

inline QStringList TenAddresses() {
    QStringList values;
    for (int i = 1; i <= 10; ++i)
        values << QStringLiteral("10.0.0.%1").arg(i);
    return values;
}

// Reads standard output until it holds `lines` lines; false when the program ended first.
inline bool WaitForLines(QProcess& process, int lines, QByteArray& out) {
    QElapsedTimer waited;
    waited.start();
    while (out.count('\n') < lines && waited.elapsed() < 30000) {
        if (process.state() == QProcess::NotRunning)
            return false;
        // Waits in short steps so that the end of the child and the 30 second limit are noticed.
        // More than `lines` lines may come in at once.
        process.waitForReadyRead(100);
        out += process.readAllStandardOutput();
    }
    return out.count('\n') >= lines;
}

// The repeats question and its batch (cli_repeats_posix_test.cpp, cli_terminal_posix_test.cpp).
inline const QString kRepeatsQuestion =
    QStringLiteral("本批数据中有 1 个数据与前面的数据重复。是否每个数据只查询一次？"
                   "选“是”则重复的数据直接使用前面同一数据的查询结果，不再查询；"
                   "选“否”则每个数据都查询。");
// The third repeats the first: the 1 repeat the question speaks of.
inline const QStringList kRepeatedAddresses{"8.8.8.8", "223.5.5.5", "8.8.8.8"};
inline const QStringList kRepeatedAddressLines{QStringLiteral("8.8.8.8 - 美国 Google公共DNS"),
                                               QStringLiteral("223.5.5.5 - 浙江省杭州市 阿里云"),
                                               QStringLiteral("8.8.8.8 - 美国 Google公共DNS")};

} // namespace varnel::test
