// varnel-batch's course, in the phases of BatchProgram: the options, the checks before anything
// is read, the import and the kind, the login, the run and how it ended. The options are in
// options.*, the exit codes in exit_codes.h, the progress in progress.*, the run's host in
// terminal_run_host.*, the password in password.*.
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
#include "say.h"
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
// `kind`: the result file holds one run's lines of that kind only.
int ExportWorkbook(const Options& options, std::optional<LookupKind> kind = std::nullopt) {
    QString error;
    const bool interruptedBefore = WasInterrupted();
    const auto stopped = [interruptedBefore] { return !interruptedBefore && WasInterrupted(); };
    if (!ExportResultWorkbook(options.resultPath, options.workbookPath, &error, stopped, kind)) {
        Say(error);
        return stopped() ? terminal::ExitCodeFor(terminal::ReceivedInterrupt()) : kWorkbookFailed;
    }
    Say(ExportedMessage(options.workbookPath));
    return kAllDone;
}

// After a run that wrote to the result file: its workbook when --xlsx asks for one. A failed
// or interrupted export changes the exit code of a run that did every value, never the reason
// a run stopped.
int WithWorkbook(const Options& options, int exitCode, std::optional<LookupKind> kind) {
    if (options.workbookPath.isEmpty())
        return exitCode;
    const int exported = ExportWorkbook(options, kind);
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

// The program's course in phases, each a member: the options, the checks before anything is
// read, the batch (its values and kind), the login, the run and how it ended. A phase that ends
// the program gives its exit code; none goes on to the next.
class BatchProgram {
public:
    using Ended = std::optional<int>;

    BatchProgram(const QString& program, const QStringList& extraForContinue)
        : program_(program), extraForContinue_(extraForContinue) {}

    int Run(const QStringList& arguments) {
        if (const Ended ended = ReadOptions(arguments))
            return *ended;
        if (const Ended ended = CheckBeforeReading())
            return *ended;
        if (options_.exportOnly)
            return ExportWorkbook(options_);
        if (const Ended ended = ReadBatch())
            return *ended;
        if (const Ended ended = LogIn())
            return *ended;
        return RunAndTell();
    }

private:
    // The options; the help, the version and a usage error end here.
    Ended ReadOptions(const QStringList& arguments) {
        const ParsedArguments parsed = ParseArguments(arguments);
        if (!parsed.error.isEmpty()) {
            Say(parsed.error);
            Say(UsageLine() + QStringLiteral("（--help 显示说明）"));
            return kUsageOrInput;
        }
        options_ = parsed.options;
        if (options_.help) {
            terminal::Write(Stream::Output, HelpText());
            return kAllDone;
        }
        if (options_.version) {
            terminal::Write(Stream::Output, VersionText());
            return kAllDone;
        }
        return std::nullopt;
    }

    // Interrupts caught from here on; the code page and the workbook's place checked before a
    // file is read or anything paid for (the workbook never the result file itself).
    Ended CheckBeforeReading() {
        terminal::InstallInterruptHandling(&TerminalRunHost::InterruptRunUnderWay);
        terminal::SetAbandonMessage(AbandonMessage(QString()));
        if (!AnsiCodePageUsable()) {
            Say(AnsiCodePageMissingMessage());
            return kUsageOrInput;
        }
        if (!options_.workbookPath.isEmpty()) {
            QString error;
            bool sameFile = false;
            if (!CanExportTo(options_.resultPath, options_.workbookPath, &error, &sameFile)) {
                Say(error);
                return sameFile ? kUsageOrInput : kWorkbookFailed;
            }
        }
        return std::nullopt;
    }

    // The values and their kind, and what the run would refuse without --restart: all told
    // before a password is asked or a login made.
    Ended ReadBatch() {
        // Absolute from here on, so the continue command names the same files from any folder.
        const bool fromInput = options_.importPath == u"-";
        if (!fromInput)
            options_.importPath = QFileInfo(options_.importPath).absoluteFilePath();
        options_.resultPath = QFileInfo(options_.resultPath).absoluteFilePath();
        if (!options_.workbookPath.isEmpty())
            options_.workbookPath = QFileInfo(options_.workbookPath).absoluteFilePath();

        const std::optional<ImportReading> reading = ReadValues(options_, fromInput);
        if (!reading)
            return kUsageOrInput;
        values_ = reading->lines;
        if (values_.isEmpty()) {
            Say(QStringLiteral("导入文件中没有待查询的数据：") + options_.importPath);
            return kUsageOrInput;
        }
        Say(QStringLiteral("共导入待查询数据： ") + QString::number(values_.size()));
        if (!reading->heading.isEmpty())
            Say(QStringLiteral("第 1 行“") + reading->heading +
                QStringLiteral("”是标题，没有导入"));

        if (options_.kind) {
            kind_ = *options_.kind;
        } else if (const auto detected = DetectKind(values_.first())) {
            kind_ = *detected;
            Say(DetectedKindMessage(kind_));
        } else {
            Say(QStringLiteral("当前程序无法判断导入数据所属查询，请用 --kind ") + KindNames() +
                QStringLiteral(" 指定"));
            return kUsageOrInput;
        }

        if (const std::optional<QString> refusal = RefusedBeforeLogin(options_, kind_, values_)) {
            Say(*refusal);
            return kUsageOrInput;
        }
        return std::nullopt;
    }

    // The mobile number (given or saved), the continue command that names it, the password
    // (wiped once used) and the login.
    Ended LogIn() {
        const std::optional<SavedLogin> saved = ReadSavedLogin();
        QString mobile = options_.mobile;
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
        continueCommand_ =
            ContinueCommand(program_, options_, RunChoices{kind_, mobile}, extraForContinue_);
        terminal::SetAbandonMessage(AbandonMessage(continueCommand_));

        int exitCode = kAllDone;
        std::optional<QString> password = ObtainPassword(options_, mobile, saved, &exitCode);
        if (!password)
            return exitCode;
        const LoginResult login = LogInAtService(mobile, *password);
        password->fill(u'\0');
        password.reset();
        if (WasInterrupted())
            return Interrupted(QStringLiteral("已中断，没有查询任何数据。"), continueCommand_);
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
        Say(QStringLiteral("已登录：") + login.userName + QStringLiteral("，剩余点数 ") +
            login.points);
        return std::nullopt;
    }

    // The run, how it ended, and then the workbook of --xlsx. A run that never began (not run
    // again, a question unanswered) wrote nothing to export.
    int RunAndTell() {
        Progress progress(static_cast<int>(values_.size()));
        TerminalRunHost host(values_, options_.resultPath,
                             options_.delayMs.value_or(kDefaultDelayMs), options_.resume,
                             options_.repeats, !options_.noRetry, progress);
        // Empty or missing now: afterwards the file holds this run's lines alone, all of its kind.
        const bool newFile = QFileInfo(options_.resultPath).size() == 0;
        const RunOutcome outcome = host.Run(kind_);
        progress.Settle();
        const int exitCode = TellEnd(outcome, host);
        const bool ran = outcome.end != RunEnd::NotRunAgain &&
                         outcome.end != RunEnd::NotStartedAgain &&
                         outcome.end != RunEnd::Unanswered;
        return ran ? WithWorkbook(options_, exitCode,
                                  newFile ? std::optional<LookupKind>(kind_) : std::nullopt)
                   : exitCode;
    }

    // The run's exit code, with what the user needs to hear of how it ended.
    int TellEnd(const RunOutcome& outcome, const TerminalRunHost& host) const {
        const qsizetype inBatch = std::min<qsizetype>(values_.size(), kMaxBatchValues);
        switch (outcome.end) {
        case RunEnd::Finished:
            return kAllDone;
        case RunEnd::StoppedByService:
            Say(QStringLiteral("查询已在第 %1 个数据（共 %2 个）后停止。")
                    .arg(outcome.position + 1)
                    .arg(values_.size()));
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
            Say(NotRunAgainMessage(inBatch));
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
                    .arg(inBatch));
            return terminal::ExitCodeFor(terminal::ReceivedInterrupt());
        }
        const QString where =
            host.LinesShown() > 0
                ? QStringLiteral(
                      "已中断：第 %1 个数据（共 %2 个）的结果已写入结果文件，之后的数据没有查询。")
                      .arg(host.LastShown() + 1)
                      .arg(values_.size())
                : QStringLiteral("已中断，没有查询任何数据。");
        return Interrupted(where, continueCommand_);
    }

    const QString program_;
    const QStringList extraForContinue_;
    Options options_;
    QStringList values_;
    LookupKind kind_{};
    QString continueCommand_;
};

} // namespace

int RunProgram(const QStringList& arguments, const QStringList& extraForContinue) {
    return BatchProgram(arguments.value(0, ProgramName()), extraForContinue).Run(arguments.mid(1));
}

} // namespace varnel::batch
