// varnel-batch's course: the import, the kind, the login, the run and how it ended. The
// options are in options.*, the progress in progress.*, the run's host in terminal_run_host.*,
// the password in password.*.
#include "batch_cli.h"

#include "batch_run.h"
#include "import.h"
#include "import_source.h"
#include "login.h"
#include "password.h"
#include "progress.h"
#include "result_workbook.h"
#include "run_record.h"
#include "saved_login.h"
#include "terminal.h"
#include "terminal_run_host.h"
#include "text_files.h"

#include <QFileInfo>

namespace varnel::batch {

namespace {

using terminal::Stream;

QString ProgramName() {
    return QStringLiteral("varnel-batch");
}

TerminalRunHost* g_activeHost = nullptr;

QString DetectedKindMessage(LookupKind kind) {
    const LookupKindInfo& info = InfoFor(kind);
    return QStringLiteral("当前程序判断是") + info.caption + QStringLiteral("查询（--kind ") +
           info.name + QStringLiteral("），如判断有误请用 --kind 指定");
}

QString ChoiceNeededMessage(RunQuestion question) {
    const QString why = terminal::IsTerminal(Stream::Input)
                            ? QStringLiteral("上面的问题没有得到回答。")
                            : QStringLiteral("没有终端可以回答上面的问题。");
    if (question == RunQuestion::EachOnce)
        return why + QStringLiteral("请加上 --once 每个数据只查询一次，"
                                    "或加上 --each 每个数据都查询。");
    return why + QStringLiteral("请加上 --continue 从中断处继续查询，"
                                "或加上 --restart 从第 1 个数据重新开始查询。");
}

QString NotRunAgainMessage(qsizetype count) {
    return QStringLiteral("结果文件中已有本批全部 %1 个数据的查询结果，没有再次查询。"
                          "如需重新查询（会再次使用查询点数），请加上 --restart。")
        .arg(count);
}

QString NotStartedAgainMessage() {
    return QStringLiteral("结果文件与本批上次查询时写入的结果不符，无法从中断处继续，没有查询。"
                          "如需从第 1 个数据开始查询（会再次使用查询点数），请加上 --restart。");
}

// What the run would refuse without --restart, told before the password and the login.
std::optional<QString> RefusedBeforeLogin(const Options& options, LookupKind kind,
                                          const QStringList& values) {
    if (options.resume == Resume::Restart)
        return std::nullopt;
    const EarlierRun earlier =
        RunRecords().Earlier(options.resultPath, kind, values.mid(0, kMaxBatchValues));
    if (earlier.finished)
        return NotRunAgainMessage(std::min<qsizetype>(values.size(), kMaxBatchValues));
    if (earlier.mismatched)
        return NotStartedAgainMessage();
    return std::nullopt;
}

QString AbandonMessage(const QString& continueCommand) {
    const QString text = QStringLiteral("\n再次收到中断，不等待正在进行的查询，立即退出。"
                                        "已写入结果文件的结果都保留。\n");
    return continueCommand.isEmpty()
               ? text
               : text + QStringLiteral("继续查询：") + continueCommand + u'\n';
}

int Interrupted(const QString& where, const QString& continueCommand) {
    Say(where);
    Say(QStringLiteral("继续查询：") + continueCommand);
    return terminal::ExitCodeFor(terminal::ReceivedInterrupt());
}

bool WasInterrupted() {
    return terminal::ReceivedInterrupt() != terminal::Interrupt::None;
}

// Writes the workbook of --xlsx or --export, saying how it went: kAllDone, kWorkbookFailed, or
// the interrupt's exit code when Ctrl-C or SIGTERM stopped it (the old workbook kept). An
// interrupt that ended the run before it does not stop it: the lines written are exported.
int ExportWorkbook(const Options& options) {
    QString error;
    const bool interruptedBefore = WasInterrupted();
    const auto stopped = [interruptedBefore] { return !interruptedBefore && WasInterrupted(); };
    if (!ExportResultWorkbook(options.resultPath, options.workbookPath, &error, stopped)) {
        Say(error);
        return stopped() ? terminal::ExitCodeFor(terminal::ReceivedInterrupt()) : kWorkbookFailed;
    }
    Say(QStringLiteral("已导出 Excel 表格：") + options.workbookPath);
    return kAllDone;
}

// After a run that wrote to the result file: its workbook when --xlsx asks for one. A failed
// or interrupted export changes the exit code of a run that did every value, never the reason
// a run stopped.
int WithWorkbook(const Options& options, int exitCode) {
    if (options.workbookPath.isEmpty())
        return exitCode;
    const int exported = ExportWorkbook(options);
    return exitCode == kAllDone ? exported : exitCode;
}

// The values of the list (a file of any source, or standard input as text) and the column
// --sheet and --column choose; none after saying why.
std::optional<ImportReading> ReadValues(const Options& options, bool fromInput) {
    ImportTable table;
    if (fromInput) {
        if (options.passwordStdin) {
            Say(QStringLiteral("--password-stdin 和从标准输入读取导入数据（-）不能同时使用。"));
            return std::nullopt;
        }
        bool tooLarge = false;
        const std::optional<QByteArray> bytes =
            terminal::ReadAllInput(kMaxImportFileBytes, &tooLarge);
        if (!bytes) {
            Say(tooLarge
                    ? QStringLiteral("标准输入中的导入数据过大（超过 %1 MB），请拆分后重新导入")
                          .arg(kMaxImportFileBytes >> 20)
                    : QStringLiteral("读取标准输入中的导入数据时出错。"));
            return std::nullopt;
        }
        table = ReadTextTable(*bytes);
    } else {
        table = ReadImportTable(options.importPath, {options.sheet});
    }
    if (!table.ok()) {
        Say(table.message);
        return std::nullopt;
    }
    if (!options.sheet.isEmpty() && table.format != ImportFormat::Workbook) {
        Say(QStringLiteral("--sheet 只用于 Excel 工作簿，导入文件不是工作簿：") +
            options.importPath);
        return std::nullopt;
    }
    if (!table.sheetName.isEmpty() && table.sheetNames.size() > 1 && options.sheet.isEmpty())
        Say(QStringLiteral("导入工作表“") + table.sheetName + QStringLiteral("”"));
    int column = 0;
    if (!options.column.isEmpty()) {
        column = FindColumn(table, options.column);
        if (column < 0) {
            Say(QStringLiteral("没有 --column 指定的列“") + options.column +
                QStringLiteral("”。有数据的列：") + ColumnList(table));
            return std::nullopt;
        }
    } else if (table.columns.size() > 1) {
        Say(QStringLiteral(
                "导入文件中有多列数据，请用 --column 指定要查询的一列（列号或第 1 行的标题）：") +
            ColumnList(table));
        return std::nullopt;
    }
    ImportReading reading = ColumnValues(table, column);
    if (!reading.ok()) {
        Say(reading.message);
        return std::nullopt;
    }
    return reading;
}

} // namespace

int RunProgram(const QStringList& arguments, const QStringList& extraForContinue) {
    const QString program = arguments.value(0, ProgramName());
    const ParsedArguments parsed = ParseArguments(arguments.mid(1));
    if (!parsed.error.isEmpty()) {
        Say(parsed.error);
        Say(QStringLiteral("用法：varnel-batch [选项] 导入文件 结果文件（--help 显示说明）"));
        return kUsageOrInput;
    }
    Options options = parsed.options;
    if (options.help) {
        terminal::Write(Stream::Output, HelpText());
        return kAllDone;
    }
    if (options.version) {
        terminal::Write(Stream::Output, VersionText());
        return kAllDone;
    }
    terminal::InstallInterruptHandling([] {
        if (g_activeHost)
            g_activeHost->OnInterrupt();
    });
    terminal::SetAbandonMessage(AbandonMessage(QString()));

    if (!AnsiCodePageUsable()) {
        Say(AnsiCodePageMissingMessage());
        return kUsageOrInput;
    }
    // The workbook's place, before anything is paid for: never the result file itself.
    if (!options.workbookPath.isEmpty()) {
        QString error;
        bool sameFile = false;
        if (!CanExportTo(options.resultPath, options.workbookPath, &error, &sameFile)) {
            Say(error);
            return sameFile ? kUsageOrInput : kWorkbookFailed;
        }
    }
    if (options.exportOnly)
        return ExportWorkbook(options);
    // Absolute from here on, so the continue command names the same files from any folder.
    const bool fromInput = options.importPath == u"-";
    if (!fromInput)
        options.importPath = QFileInfo(options.importPath).absoluteFilePath();
    options.resultPath = QFileInfo(options.resultPath).absoluteFilePath();
    if (!options.workbookPath.isEmpty())
        options.workbookPath = QFileInfo(options.workbookPath).absoluteFilePath();

    const std::optional<ImportReading> reading = ReadValues(options, fromInput);
    if (!reading)
        return kUsageOrInput;
    const QStringList& values = reading->lines;
    if (values.isEmpty()) {
        Say(QStringLiteral("导入文件中没有待查询的数据：") + options.importPath);
        return kUsageOrInput;
    }
    Say(QStringLiteral("共导入待查询数据： ") + QString::number(values.size()));
    if (!reading->heading.isEmpty())
        Say(QStringLiteral("第 1 行“") + reading->heading + QStringLiteral("”是标题，没有导入"));

    LookupKind kind{};
    if (options.kind) {
        kind = *options.kind;
    } else if (const auto detected = DetectKind(values.first())) {
        kind = *detected;
        Say(DetectedKindMessage(kind));
    } else {
        Say(QStringLiteral("当前程序无法判断导入数据所属查询，请用 --kind ") + KindNames() +
            QStringLiteral(" 指定"));
        return kUsageOrInput;
    }

    // Nothing to run: said before a password is asked or a login made.
    if (const std::optional<QString> refusal = RefusedBeforeLogin(options, kind, values)) {
        Say(*refusal);
        return kUsageOrInput;
    }

    const std::optional<SavedLogin> saved = ReadSavedLogin();
    QString mobile = options.mobile;
    if (mobile.isEmpty()) {
        if (!saved || saved->MobileNumber.isEmpty()) {
            Say(QStringLiteral("没有保存的登录信息，请用 --mobile 指定登录手机号。"));
            return kUsageOrInput;
        }
        mobile = saved->MobileNumber;
    }
    if (!IsLoginMobileNumber(mobile)) {
        Say(LoginMobileNumberWarning());
        return kUsageOrInput;
    }
    const QString continueCommand =
        ContinueCommand(program, options, RunChoices{kind, mobile}, extraForContinue);
    terminal::SetAbandonMessage(AbandonMessage(continueCommand));

    int exitCode = kAllDone;
    std::optional<QString> password = ObtainPassword(options, mobile, saved, &exitCode);
    if (!password)
        return exitCode;
    const LoginResult login = LogInAtService(mobile, *password);
    password->fill(u'\0');
    password.reset();
    if (WasInterrupted())
        return Interrupted(QStringLiteral("已中断，没有查询任何数据。"), continueCommand);
    switch (login.outcome) {
    case LoginResult::Outcome::Unreachable:
        Say(ServiceUnreachableMessage());
        return kNoReply;
    case LoginResult::Outcome::Refused:
        Say(QStringLiteral("登录失败：") + login.message);
        return kLoginRefused;
    case LoginResult::Outcome::Accepted:
        break;
    }
    Say(QStringLiteral("已登录：") + login.userName + QStringLiteral("，剩余点数 ") + login.points);

    Progress progress(static_cast<int>(values.size()));
    TerminalRunHost host(values, options.resultPath, options.delayMs.value_or(kDefaultDelayMs),
                         options.resume, options.repeats, !options.noRetry, progress);
    g_activeHost = &host;
    const RunOutcome outcome = RunBatch(kind, host);
    g_activeHost = nullptr;
    progress.Settle();

    // The run's exit code, with what the user needs to hear of how it ended.
    const auto ended = [&]() -> int {
        switch (outcome.end) {
        case RunEnd::Finished:
            return kAllDone;
        case RunEnd::StoppedByService:
            Say(QStringLiteral("查询已在第 %1 个数据（共 %2 个）后停止。")
                    .arg(outcome.position + 1)
                    .arg(values.size()));
            return kStoppedByService;
        case RunEnd::NoReply:
            return kNoReply;
        case RunEnd::ResultFileFailed:
            return kResultFileFailed;
        case RunEnd::PauseFailed:
            return kUsageOrInput;
        case RunEnd::NotStartedAgain:
            Say(NotStartedAgainMessage());
            return kUsageOrInput;
        case RunEnd::NotRunAgain:
            Say(NotRunAgainMessage(std::min<qsizetype>(values.size(), kMaxBatchValues)));
            return kUsageOrInput;
        case RunEnd::Unanswered:
            Say(ChoiceNeededMessage(host.Unanswered()));
            return kUsageOrInput;
        case RunEnd::StoppedByHost:
            break;
        }
        // Stopped in the last pause: nothing is left to continue.
        if (outcome.complete) {
            Say(QStringLiteral("已中断：本批全部 %1 个数据的结果都已写入结果文件，无需继续查询。")
                    .arg(std::min<qsizetype>(values.size(), kMaxBatchValues)));
            return terminal::ExitCodeFor(terminal::ReceivedInterrupt());
        }
        const QString where =
            host.LinesShown() > 0
                ? QStringLiteral(
                      "已中断：第 %1 个数据（共 %2 个）的结果已写入结果文件，之后的数据没有查询。")
                      .arg(host.LastShown() + 1)
                      .arg(values.size())
                : QStringLiteral("已中断，没有查询任何数据。");
        return Interrupted(where, continueCommand);
    };
    // A run that never began (not run again, a question unanswered) wrote nothing to export.
    const bool ran = outcome.end != RunEnd::NotRunAgain && outcome.end != RunEnd::NotStartedAgain &&
                     outcome.end != RunEnd::Unanswered;
    const int exitCodeOfRun = ended();
    return ran ? WithWorkbook(options, exitCodeOfRun) : exitCodeOfRun;
}

} // namespace varnel::batch
