#pragma once

#include "cli_harness.h"

#include <windows.h>

#include <QProcess>

#include <iostream>

namespace varnel::test {

// varnel-batch.exe in a console of its own (no window), as when started from a command prompt,
// and what a user does there, done by the console helper: keys typed, Ctrl-C, Ctrl-Break, the
// window closed. What the console shows is read back from its screen.
class InConsole {
public:
    void Start(QProcess& process, const QProcessEnvironment& environment, const QString& program,
               const QStringList& arguments) {
        process.setProcessEnvironment(environment);
        process.setCreateProcessArgumentsModifier([](QProcess::CreateProcessArguments* args) {
            args->flags |= CREATE_NO_WINDOW; // a new console, not shown
            args->startupInfo->dwFlags &= ~STARTF_USESTDHANDLES;
            args->startupInfo->hStdInput = nullptr;
            args->startupInfo->hStdOutput = nullptr;
            args->startupInfo->hStdError = nullptr;
        });
        process.start(program, arguments);
        pid_ = process.waitForStarted(10000) ? process.processId() : 0;
    }
    bool Started() const { return pid_ != 0; }
    // Runs the helper against the console; its standard output.
    QByteArray Helper(const QStringList& arguments, int* exitCode = nullptr) const {
        QProcess helper;
        helper.start(QStringLiteral(VARNEL_CONSOLE_HELPER),
                     QStringList{arguments.value(0), QString::number(pid_)} + arguments.mid(1));
        helper.waitForFinished(30000);
        if (exitCode)
            *exitCode = helper.exitCode();
        return helper.readAllStandardOutput();
    }
    bool Do(const QString& action) const {
        int code = -1;
        const QByteArray said = Helper({action}, &code);
        if (!said.isEmpty())
            std::cout << "console helper: " << said.toStdString();
        return code == 0;
    }
    void Type(const QString& keys) const { Helper({QStringLiteral("type"), keys}); }
    QString Screen() const { return QString::fromUtf8(Helper({QStringLiteral("screen")})); }
    bool WaitForScreen(const QString& wanted) const {
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 30000) {
            if (Screen().contains(wanted))
                return true;
            QThread::msleep(100);
        }
        return false;
    }

private:
    qint64 pid_ = 0;
};

inline bool WaitForResultLines(const QString& path, int lines) {
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 30000) {
        if (ReadBytes(path).count("\r\n") >= lines)
            return true;
        QThread::msleep(20);
    }
    return false;
}

} // namespace varnel::test
