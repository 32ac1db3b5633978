/*
 * Turns the command line into Options and, in the other direction, turns Options plus the choices
 * made for a run into the shell command that continues it. Both directions and the help work from
 * one table, in which each row holds an option's names, its help lines and how it is stored, and
 * some rows also say how it is carried over. Parsing finds a row by name and calls its setter; the
 * first setter that returns a non-empty text ends the parse with that text as the error. The table
 * and the carry order are built on first use and stay unchanged afterwards, so pointers to rows
 * remain valid.
 */
#include "options.h"

#include "batch_cli.h"
#include "batch_run.h"
#include "plain_text.h"
#include "terminal.h"

#include <QFileInfo>

namespace varnel::batch {

namespace {

// The names follow the order of AllLookupKinds, both in the help's value column and in the
// messages made by KindNames.
QStringList KindNameList() {
    QStringList names;
    for (const LookupKind kind : AllLookupKinds())
        names << InfoFor(kind).name;
    return names;
}

QString KindCaptions() {
    QStringList captions;
    for (const LookupKind kind : AllLookupKinds())
        captions << InfoFor(kind).caption;
    return captions.join(u'、');
}

// The last --kind wins: auto clears a kind set earlier on the line, so ReadBatch goes back to
// detecting it from the first value. An unknown name leaves the options as they were.
QString SetKind(Options& options, const QString& value) {
    if (value == u"auto") {
        options.kind.reset();
    } else if (const auto kind = KindNamed(value)) {
        options.kind = kind;
    } else {
        return QStringLiteral("--kind 的值只能是 ") + KindNames(QStringLiteral("auto")) +
               QStringLiteral("：") + value;
    }
    return QString();
}

// toInt clears ok for an empty text, for trailing letters and for a number too large for int, so
// one test covers all of these and the range, whose two limits are themselves accepted. The user's
// text is added after the arg calls, so a percent sign in it is not taken for a placeholder.
QString SetDelay(Options& options, const QString& value) {
    bool ok = false;
    const int delay = value.toInt(&ok);
    if (!ok || delay < kShortestDelayMs || delay > kLongestDelayMs)
        return QStringLiteral("--delay 需要 %1 到 %2 之间的整数毫秒数：")
                   .arg(kShortestDelayMs)
                   .arg(kLongestDelayMs) +
               value;
    options.delayMs = delay;
    return QString();
}

// AskUser stands for no choice yet. Giving the same option twice is accepted, while --continue
// with --restart fails in either order, because the second finds the other's value already stored.
QString SetResume(Options& options, Resume resume) {
    if (options.resume != Resume::AskUser && options.resume != resume)
        return QStringLiteral("--continue 和 --restart 只能选一个。");
    options.resume = resume;
    return QString();
}

// Works as SetResume does: --once --once passes, --once --each is refused.
QString SetRepeats(Options& options, Repeats repeats) {
    if (options.repeats != Repeats::AskUser && options.repeats != repeats)
        return QStringLiteral("--once 和 --each 只能选一个。");
    options.repeats = repeats;
    return QString();
}

// Shared by the rows of --once and --each. At most one of them matches, and neither does while the
// choice is still AskUser, so the continue command then leaves the question open.
QStringList CarriedRepeats(const Options& options, Repeats repeats, const QString& name) {
    return options.repeats == repeats ? QStringList{name} : QStringList{};
}

// The row order is the order of the help. A row without valueName is a flag: ParseArguments
// refuses a value for it and passes its setter an empty string. A row without carried must stay
// out of ContinueOrder, since ContinueCommand calls carried for each name listed there. A new
// option that should outlive an interruption therefore needs both a carried function and a place
// in that list.
std::vector<OptionSpec> MakeTable() {
    using Words = QStringList;
    return {
        {.names = {QStringLiteral("--kind")},
         .valueName = KindNameList().join(u'|') + QStringLiteral("|auto"),
         .help = {QStringLiteral("查询类型：") + KindCaptions() + QStringLiteral("；"),
                  QStringLiteral("auto（默认）按第一个数据判断")},
         .set = SetKind,
         .carried =
             [](const Options&, const RunChoices& run) {
                 // Taken from the run, not from the options, so a kind that was detected the first
                 // time is stated outright and not detected again.
                 return Words{QStringLiteral("--kind"), InfoFor(run.kind).name};
             }},
        {.names = {QStringLiteral("--delay")},
         .valueName = QStringLiteral("毫秒"),
         .help = {QStringLiteral("两次查询之间的间隔，%1 到 %2，默认 %3")
                      .arg(kShortestDelayMs)
                      .arg(kLongestDelayMs)
                      .arg(kDefaultDelayMs)},
         .set = SetDelay,
         .carried =
             [](const Options& options, const RunChoices&) {
                 // An unset delay is left out, and the continued run then uses the default as this
                 // one did.
                 return options.delayMs
                            ? Words{QStringLiteral("--delay"), QString::number(*options.delayMs)}
                            : Words{};
             }},
        // The continue command says --continue itself, after all the others.
        {.names = {QStringLiteral("--continue")},
         .help = {QStringLiteral("结果文件中已有本批的部分结果时，从中断处继续查询")},
         .set = [](Options& options,
                   const QString&) { return SetResume(options, Resume::Continue); }},
        {.names = {QStringLiteral("--restart")},
         .help = {QStringLiteral("结果文件中已有本批的部分结果时，从第 1 个数据重新开始"),
                  QStringLiteral("（两者都不给时在终端上询问；没有终端则退出，退出码 %1）；")
                      .arg(kUsageOrInput),
                  QStringLiteral("已有本批全部结果时再次查询全部数据（不给则退出，退出码 %1）")
                      .arg(kUsageOrInput)},
         .set = [](Options& options,
                   const QString&) { return SetResume(options, Resume::Restart); }},
        {.names = {QStringLiteral("--once")},
         .help = {QStringLiteral("重复的数据只查询一次，直接使用前面同一数据的查询结果")},
         .set = [](Options& options, const QString&) { return SetRepeats(options, Repeats::Once); },
         .carried =
             [](const Options& options, const RunChoices&) {
                 return CarriedRepeats(options, Repeats::Once, QStringLiteral("--once"));
             }},
        {.names = {QStringLiteral("--each")},
         .help = {QStringLiteral("每个数据都查询，重复的也查询"),
                  QStringLiteral("（两者都不给时在终端上询问；没有终端则每个数据都查询）")},
         .set = [](Options& options, const QString&) { return SetRepeats(options, Repeats::Each); },
         .carried =
             [](const Options& options, const RunChoices&) {
                 return CarriedRepeats(options, Repeats::Each, QStringLiteral("--each"));
             }},
        {.names = {QStringLiteral("--mobile")},
         .valueName = QStringLiteral("手机号"),
         .help = {QStringLiteral("登录手机号；默认用保存的登录信息中的手机号")},
         .set =
             [](Options& options, const QString& value) {
                 // Stored unchecked; LogIn tests the number before it is used and falls back to
                 // the saved one when this is empty.
                 options.mobile = value;
                 return QString();
             },
         .carried =
             [](const Options&, const RunChoices& run) {
                 // The number in use, which may have come from the saved login, so the continued
                 // run logs in with the same one even if the saved login changes in between.
                 return run.mobile.isEmpty() ? Words{}
                                             : Words{QStringLiteral("--mobile"), run.mobile};
             }},
        {.names = {QStringLiteral("--password-stdin")},
         .help = {QStringLiteral("从标准输入读取登录密码（一行）")},
         .set =
             [](Options& options, const QString&) {
                 options.passwordStdin = true;
                 return QString();
             },
         .carried =
             [](const Options& options, const RunChoices&) {
                 // Carries the flag alone; the password has to be supplied on standard input
                 // again.
                 return options.passwordStdin ? Words{QStringLiteral("--password-stdin")} : Words{};
             }},
        {.names = {QStringLiteral("--xlsx")},
         .valueName = QStringLiteral("文件"),
         .help = {QStringLiteral("查询结束（包括中途停止）后，把结果文件导出为 Excel 表格")},
         .set =
             [](Options& options, const QString& value) {
                 options.workbookPath = value;
                 return QString();
             },
         .carried =
             [](const Options& options, const RunChoices&) {
                 // Absolute, so the command writes the same workbook when it is pasted in another
                 // folder.
                 return options.workbookPath.isEmpty()
                            ? Words{}
                            : Words{QStringLiteral("--xlsx"),
                                    QFileInfo(options.workbookPath).absoluteFilePath()};
             }},
        {.names = {QStringLiteral("--sheet")},
         .valueName = QStringLiteral("名称"),
         .help = {QStringLiteral(
             "导入 Excel 工作簿中这个名称的工作表；默认为第一个有待查询数据的工作表")},
         .set =
             [](Options& options, const QString& value) {
                 // An empty name means no --sheet elsewhere, so --sheet= is refused here and not
                 // silently ignored.
                 if (value.isEmpty())
                     return QStringLiteral("--sheet 需要工作表的名称。");
                 options.sheet = value;
                 return QString();
             },
         .carried =
             [](const Options& options, const RunChoices&) {
                 return options.sheet.isEmpty() ? Words{}
                                                : Words{QStringLiteral("--sheet"), options.sheet};
             }},
        {.names = {QStringLiteral("--column")},
         .valueName = QStringLiteral("列"),
         .help = {QStringLiteral(
                      "工作簿或 CSV 文件有多列数据时要查询的一列：列号（如 B）或第 1 行的"),
                  QStringLiteral("标题；只有一列时不用指定")},
         .set =
             [](Options& options, const QString& value) {
                 // Blanks alone are refused, but a name that passes is stored untrimmed.
                 if (value.trimmed().isEmpty())
                     return QStringLiteral("--column 需要列号（如 B）或第 1 行的标题。");
                 options.column = value;
                 return QString();
             },
         .carried =
             [](const Options& options, const RunChoices&) {
                 return options.column.isEmpty()
                            ? Words{}
                            : Words{QStringLiteral("--column"), options.column};
             }},
        {.names = {QStringLiteral("--no-retry")},
         .help = {QStringLiteral("无法连接查询服务时立即停止；默认等待后重试（5、15、30 秒，"),
                  QStringLiteral("之后每 60 秒，最多约 10 分钟），请求可能已送达时从不重试")},
         .set =
             [](Options& options, const QString&) {
                 options.noRetry = true;
                 return QString();
             },
         .carried =
             [](const Options& options, const RunChoices&) {
                 return options.noRetry ? Words{QStringLiteral("--no-retry")} : Words{};
             }},
        {.names = {QStringLiteral("--export")},
         .help = {QStringLiteral("只把结果文件（第一个参数）导出为 Excel 表格（第二个参数），"),
                  QStringLiteral("不登录、不查询")},
         .set =
             [](Options& options, const QString&) {
                 // Only sets the mode; ParseArguments gives the two file arguments their other
                 // meaning once all options are read, so --export may stand anywhere among the
                 // options.
                 options.exportOnly = true;
                 return QString();
             }},
        {.names = {QStringLiteral("-h"), QStringLiteral("--help")},
         .help = {QStringLiteral("显示本说明")},
         .set =
             [](Options& options, const QString&) {
                 options.help = true;
                 return QString();
             }},
        {.names = {QStringLiteral("--version")},
         .help = {QStringLiteral("显示版本号")},
         .set =
             [](Options& options, const QString&) {
                 options.version = true;
                 return QString();
             }},
    };
}

// Exact match against all names of a row, so -h and --help reach the same one and abbreviations
// reach none. Null for an unknown name.
const OptionSpec* FindOption(const QString& name) {
    for (const OptionSpec& spec : OptionTable()) {
        if (spec.names.contains(name))
            return &spec;
    }
    return nullptr;
}

// The options' part of the help: each row's names and value in a column 19 wide (wider ones on
// a line of their own), its lines beside it.
QString OptionsHelp() {
    // The help text starts at column 21, after two leading spaces and the 19 of the label column.
    // "-h, --help" is 10 wide and gets 9 spaces. A label of 18 or more goes on its own line, which
    // keeps at least two spaces between a label and its help.
    constexpr int kColumn = 19;
    const QString indent(2 + kColumn, u' ');
    QString text;
    for (const OptionSpec& spec : OptionTable()) {
        QString label = spec.names.join(QStringLiteral(", "));
        if (!spec.valueName.isEmpty())
            label += u' ' + spec.valueName;
        // Measured with TextColumns and not by the string's length, because value names such as 毫秒
        // contain Chinese characters, which a terminal shows two columns wide.
        const int width = TextColumns(label);
        text += QStringLiteral("  ") + label;
        if (width < kColumn - 1)
            text += QString(kColumn - width, u' ');
        else
            text += u'\n' + indent;
        text += spec.help.join(u'\n' + indent) + u'\n';
    }
    return text;
}

// The exit codes' part of the help: each code in a column 5 wide, its meaning beside it.
QString ExitCodesHelp() {
    // Reads the same kExitCodes table that is checked at compile time, so a new code shows up here
    // by itself. Code 6 is printed as the digit and four spaces.
    QString text;
    for (const ExitCodeMeaning& row : kExitCodes)
        text += QStringLiteral("  ") + QString::number(row.code).leftJustified(5) +
                QString::fromUtf16(row.meaning) + u'\n';
    return text;
}

// A shell word for the continue command; plain words stay as they are.
QString Quoted(const QString& word) {
#ifdef Q_OS_WIN
    // An empty word must be quoted as well, or it would vanish from the command and shift the
    // words after it.
    const bool plain = !word.isEmpty() && !word.contains(u' ') && !word.contains(u'"') &&
                       !word.contains(u'&') && !word.contains(u'^') && !word.contains(u'%');
    if (plain)
        return word;
    QString escaped = word;
    escaped.replace(u'"', QStringLiteral("\\\""));
    return u'"' + escaped + u'"';
#else
    // Works from a list of accepted characters: one character outside it gets the whole word
    // quoted. Characters from 0x80 up count as plain, so Chinese file names stay readable.
    bool plain = !word.isEmpty();
    for (const QChar c : word) {
        const bool safe = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') ||
                          (c >= u'0' && c <= u'9') || QStringView(u"_@%+=:,./-").contains(c) ||
                          c.unicode() >= 0x80;
        plain = plain && safe;
    }
    if (plain)
        return word;
    QString escaped = word;
    // Nothing can be escaped inside single quotes, so each one in the word closes the quoting,
    // adds an escaped quote and opens it again: it's becomes 'it'\''s'.
    escaped.replace(u'\'', QStringLiteral("'\\''"));
    return u'\'' + escaped + u'\'';
#endif
}

} // namespace

// Built on the first call and kept until the program ends; FindOption hands out pointers into it.
const std::vector<OptionSpec>& OptionTable() {
    static const std::vector<OptionSpec> table = MakeTable();
    return table;
}

// The order of the carried options in the continue command, separate from the order of the help.
// Each name here must have a row with a carried function in MakeTable.
const QStringList& ContinueOrder() {
    static const QStringList order{QStringLiteral("--kind"),   QStringLiteral("--delay"),
                                   QStringLiteral("--mobile"), QStringLiteral("--password-stdin"),
                                   QStringLiteral("--once"),   QStringLiteral("--each"),
                                   QStringLiteral("--xlsx"),   QStringLiteral("--sheet"),
                                   QStringLiteral("--column"), QStringLiteral("--no-retry")};
    return order;
}

// With kinds a, b and c and no last word this gives "a、b 或 c"; with last set to auto it gives
// "a、b、c 或 auto".
QString KindNames(const QString& last) {
    QStringList names = KindNameList();
    if (last.isEmpty() && !names.isEmpty())
        return names.mid(0, names.size() - 1).join(u'、') + QStringLiteral(" 或 ") + names.last();
    return names.join(u'、') + QStringLiteral(" 或 ") + last;
}

// Expects the arguments without the program's name. When error is set, the options may be half
// filled, so the caller has to look at error first, as ReadOptions does.
ParsedArguments ParseArguments(const QStringList& arguments) {
    ParsedArguments parsed;
    Options& options = parsed.options;
    QStringList files;
    bool optionsEnded = false;
    const auto fail = [&](const QString& error) {
        parsed.error = error;
        return parsed;
    };
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        // A lone "-" is a file argument, standing for standard input as the import file. After
        // "--" everything is a file, even a name that begins with a dash.
        if (optionsEnded || !argument.startsWith(u'-') || argument == u"-") {
            files << argument;
            continue;
        }
        if (argument == u"--") {
            optionsEnded = true;
            continue;
        }
        QString name = argument;
        std::optional<QString> value;
        // Only long options split at "=", and only at the first one: --column=a=b gives the name
        // --column and the value a=b.
        if (const qsizetype equals = argument.indexOf(u'=');
            argument.startsWith(u"--") && equals > 0) {
            name = argument.left(equals);
            value = argument.mid(equals + 1);
        }
        // Refused without being shown back: what follows may be a password ("-psecret").
        const bool password = (name.startsWith(u"--password") && name != u"--password-stdin") ||
                              (name.startsWith(u"-p") && !name.startsWith(u"--"));
        if (password)
            return fail(QStringLiteral("不接受命令行参数中的密码：请用 --password-stdin "
                                       "从标准输入提供密码，或在终端中输入。"));
        // Looked up only after the password test, because the messages below repeat the name,
        // which for an argument like -psecret would show the password.
        const OptionSpec* spec = FindOption(name);
        if (spec && !spec->valueName.isEmpty()) {
            if (!value) {
                if (i + 1 >= arguments.size())
                    return fail(QStringLiteral("选项 ") + name + QStringLiteral(" 需要一个值。"));
                // The next argument is taken as the value whatever it looks like, even when it
                // begins with a dash, and the index moves past it so it is not read again as an
                // option or a file.
                value = arguments.at(++i);
            }
        } else if (value) {
            return fail(QStringLiteral("选项 ") + name + QStringLiteral(" 不带值。"));
        }
        if (!spec)
            return fail(QStringLiteral("未知的选项：") + name);
        if (const QString error = spec->set(options, value.value_or(QString())); !error.isEmpty())
            return fail(error);
    }
    // Checked before the files are counted, so --help works alone. An error found earlier in the
    // loop still wins over it.
    if (options.help || options.version)
        return parsed;
    // Here the first file is the result file and the second the workbook. The workbook goes into
    // the field --xlsx also uses, so that field must still be empty at this point.
    if (options.exportOnly) {
        if (!options.workbookPath.isEmpty())
            return fail(QStringLiteral("--export 和 --xlsx 不能同时使用。"));
        if (files.size() != 2)
            return fail(QStringLiteral("--export 需要两个参数：结果文件和 Excel 表格文件。"));
        options.resultPath = files.at(0);
        options.workbookPath = files.at(1);
        return parsed;
    }
    if (files.size() != 2)
        return fail(QStringLiteral("需要两个参数：导入文件和结果文件。"));
    options.importPath = files.at(0);
    options.resultPath = files.at(1);
    return parsed;
}

// Has no line break at the end, since ReadOptions adds a hint to it after a usage error and
// HelpText continues it with its own.
QString UsageLine() {
    return QStringLiteral("用法：varnel-batch [选项] 导入文件 结果文件");
}

// The option and exit code parts come from their tables; the text around them is fixed and has to
// be changed by hand when the behaviour it describes changes.
QString HelpText() {
    return UsageLine() +
           QStringLiteral(
               "\n"
               "      varnel-batch --export 结果文件 Excel表格文件\n"
               "\n"
               "逐个查询导入文件中的数据（每行一个数据），每个数据的查询结果作为一行追加到结果文件"
               "，\n"
               "与 Varnel 窗口程序的批量查询相同。导入文件为 GBK 或 UTF-8 "
               "编码（带不带 BOM 均可）；结果文件为\n"
               "GBK 编码、CR LF 换行。标准输出只输出结果行，进度和提示输出到标准错误。\n"
               "导入文件也可以是 Excel 工作簿（.xlsx）或 CSV "
               "文件（.csv、.tsv）：读取第一个有待查询\n"
               "数据的工作表（或 --sheet 指定的）中的一列（有多列时用 --column 指定），第 1 行\n"
               "是标题时不导入。导入文件为 - 时从标准输入读取（文本，每行一个数据）。\n"
               "\n"
               "选项：\n") +
           OptionsHelp() +
           QStringLiteral(
               "\n"
               "登录：保存的登录信息（login.kvr，与窗口程序相同）中有该手机号的密码时直接使用；\n"
               "否则用 --password-stdin 从标准输入读取，或在终端上输入（不回显）。密码不能作为\n"
               "命令行参数或环境变量提供。\n"
               "\n"
               "Ctrl-C 或 SIGTERM：当前数据的结果写入后停止，并显示继续查询的命令；再按一次\n"
               "Ctrl-C 立即退出，不等待正在进行的查询（已写入的结果都保留在结果文件中）。\n"
               "\n"
               "退出码：\n") +
           ExitCodesHelp() +
           QStringLiteral(
               "\n"
               "示例：\n"
               "  varnel-batch --kind mob 手机号.txt 查询结果_手机号.txt\n"
               "  secret-tool lookup service varnel | varnel-batch --mobile 13800138000 \\\n"
               "      --password-stdin cards.txt 查询结果_cards.txt | tee 本次结果.txt\n");
}

QString VersionText() {
    // VARNEL_VERSION is joined to its neighbours by the preprocessor and compiler, so it must be
    // defined as a string literal.
    return QStringLiteral("varnel-batch " VARNEL_VERSION "\n");
}

// Called by LogIn once the kind and the mobile number are known. The options' own --continue or
// --restart is not carried: the command ends with --continue in either case, so a run begun with
// --restart is picked up where it stopped.
QString ContinueCommand(const QString& program, const Options& options, const RunChoices& run,
                        const QStringList& extra) {
    // The test build's own first words (its service address) come right after the program.
    QStringList words{program};
    words << extra;
    // Rows whose carried function returns no words add nothing. The lookup result is used
    // directly, which relies on each name in ContinueOrder being in the table.
    for (const QString& name : ContinueOrder())
        words << FindOption(name)->carried(options, run);
    // Standard input stays "-": the same list is to be given there again.
    words << QStringLiteral("--continue") << QStringLiteral("--")
          << (options.importPath == u"-" ? options.importPath
                                         : QFileInfo(options.importPath).absoluteFilePath())
          << QFileInfo(options.resultPath).absoluteFilePath();
    // Quoting comes last and word by word, so the spaces put in by the join separate words, while
    // a space inside a path stays within its quotes.
    QStringList quoted;
    for (const QString& word : words)
        quoted << Quoted(word);
    return quoted.join(u' ');
}

} // namespace varnel::batch
