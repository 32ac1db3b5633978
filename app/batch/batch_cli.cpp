#include "batch_cli.h"

#include "batch_run.h"
#include "run_record.h"
#include "import.h"
#include "module1.h"
#include "numeric.h"
#include "protocol.h"
#include "saved_login.h"
#include "terminal.h"
#include "text_files.h"
#include "transport.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace varnel::batch {

namespace {

using Clock = std::chrono::steady_clock;
using terminal::Stream;

constexpr int kLongestDelayMs = 32767;
constexpr int kMaxPasswordBytes = 4096;
constexpr auto kPlainProgressEvery = std::chrono::seconds(10);
constexpr auto kRedrawEvery = std::chrono::milliseconds(100);

QString ProgramName() {
    return QStringLiteral("varnel-batch");
}

void Say(const QString& text) {
    terminal::Write(Stream::Error, text + u'\n');
}

// ---- Arguments ---------------------------------------------------------------------------

bool TakesValue(const QString& name) {
    return name == u"--kind" || name == u"--delay" || name == u"--mobile";
}

QString KindChoices() {
    return QStringLiteral("card、mob、uid、ip 或 auto");
}

// A shell word for the continue command; plain words stay as they are.
QString Quoted(const QString& word) {
#ifdef Q_OS_WIN
    const bool plain = !word.isEmpty() && !word.contains(u' ') && !word.contains(u'"') &&
                       !word.contains(u'&') && !word.contains(u'^') && !word.contains(u'%');
    if (plain)
        return word;
    QString escaped = word;
    escaped.replace(u'"', QStringLiteral("\\\""));
    return u'"' + escaped + u'"';
#else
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
    escaped.replace(u'\'', QStringLiteral("'\\''"));
    return u'\'' + escaped + u'\'';
#endif
}

// ---- Terminal output -----------------------------------------------------------------------

// Columns a character takes in a terminal: East Asian wide characters two, controls none.
int CharacterColumns(char32_t c) {
    if (c < 0x20 || (c >= 0x7f && c < 0xa0))
        return 0;
    if ((c >= 0x0300 && c <= 0x036f) || (c >= 0x200b && c <= 0x200f))
        return 0;
    const bool wide = (c >= 0x1100 && c <= 0x115f) || (c >= 0x2e80 && c <= 0x303e) ||
                      (c >= 0x3041 && c <= 0xa4cf) || (c >= 0xac00 && c <= 0xd7a3) ||
                      (c >= 0xf900 && c <= 0xfaff) || (c >= 0xfe30 && c <= 0xfe4f) ||
                      (c >= 0xff00 && c <= 0xff60) || (c >= 0xffe0 && c <= 0xffe6) ||
                      (c >= 0x1f300 && c <= 0x1f64f) || (c >= 0x1f900 && c <= 0x1f9ff) ||
                      (c >= 0x20000 && c <= 0x3fffd);
    return wide ? 2 : 1;
}

// The start of the text that fits in the columns, with controls shown as blanks, so the
// progress line never wraps (a wrapped line could not be redrawn in place).
QString FitColumns(const QString& text, int columns, int* used) {
    QString fitted;
    int width = 0;
    for (const char32_t c : text.toUcs4()) {
        const char32_t shown = c < 0x20 ? U' ' : c;
        const int w = CharacterColumns(shown);
        if (width + w > columns)
            break;
        fitted += QString::fromUcs4(&shown, 1);
        width += w;
    }
    *used = width;
    return fitted;
}

QString Duration(double seconds) {
    const long long total = std::llround(std::max(seconds, 0.0));
    const long long hours = total / 3600;
    const long long minutes = total / 60 % 60;
    const long long rest = total % 60;
    const QString mmss = QStringLiteral("%1:%2").arg(minutes).arg(rest, 2, 10, QLatin1Char('0'));
    return hours > 0 ? QStringLiteral("%1:%2:%3")
                           .arg(hours)
                           .arg(minutes, 2, 10, QLatin1Char('0'))
                           .arg(rest, 2, 10, QLatin1Char('0'))
                     : mmss;
}

// Standard output gets the result lines and nothing else. Standard error gets the messages
// and the progress: on a terminal one line redrawn in place, otherwise a plain line every
// ten seconds and one at the end.
class Progress {
public:
    explicit Progress(int count)
        : count_(count), onTerminal_(terminal::IsTerminal(Stream::Error)),
          outputOnTerminal_(terminal::IsTerminal(Stream::Output)) {}

    void Begin(int position) {
        if (begun_)
            return;
        begun_ = true;
        firstDone_ = position;
        done_ = position;
        started_ = lastPlain_ = Clock::now();
    }

    // A value's line, as the result file holds it (characters code page 936 lacks are "?").
    void Line(int position, const QString& line) {
        const QString asWritten = DecodeAnsi(EncodeAnsi(line));
        const bool sharesTerminal = drawn_ && outputOnTerminal_;
        if (sharesTerminal)
            Erase();
        terminal::Write(Stream::Output, asWritten + u'\n');
        lastLine_ = asWritten;
        done_ = std::max(done_, position + 1);
        Update(sharesTerminal);
    }

    void Done(int position) {
        done_ = std::max(done_, position + 1);
        Update(false);
    }

    void Message(const QString& text) {
        Settle();
        Say(text);
    }

    // The progress as it stands is left on its own line (on a terminal) or printed once more.
    void Settle() {
        if (!begun_)
            return;
        if (onTerminal_) {
            if (!drawn_)
                return;
            Draw();
            terminal::Write(Stream::Error, QStringLiteral("\n"));
            drawn_ = false;
            drawnWidth_ = 0;
        } else if (!settled_) {
            Say(Plain());
            lastPlain_ = Clock::now();
        }
        settled_ = true;
    }

private:
    void Update(bool now) {
        settled_ = false;
        const Clock::time_point at = Clock::now();
        if (onTerminal_) {
            if (now || !drawn_ || at - lastDrawn_ >= kRedrawEvery)
                Draw();
        } else if (at - lastPlain_ >= kPlainProgressEvery) {
            Say(Plain());
            lastPlain_ = at;
        }
    }

    double Rate() const {
        const double seconds = std::chrono::duration<double>(Clock::now() - started_).count();
        return seconds > 0 ? (done_ - firstDone_) / seconds : 0;
    }

    QString RateText() const {
        const double rate = Rate();
        return QString::number(rate, 'f', rate < 10 ? 1 : 0) + QStringLiteral(" 个/秒");
    }

    QString LeftText() const {
        const double rate = Rate();
        return rate > 0 ? Duration((count_ - done_) / rate) : QStringLiteral("--:--");
    }

    int Percent() const { return count_ > 0 ? static_cast<int>(100LL * done_ / count_) : 100; }

    QString Plain() const {
        return QStringLiteral("进度 %1/%2（%3%），%4，预计还需 %5")
            .arg(done_)
            .arg(count_)
            .arg(Percent())
            .arg(RateText(), LeftText());
    }

    void Draw() {
        QString text = QStringLiteral("%1/%2  %3%  %4  剩余 %5")
                           .arg(done_)
                           .arg(count_)
                           .arg(Percent())
                           .arg(RateText(), LeftText());
        // With the lines on the same terminal the last one is just above.
        if (!outputOnTerminal_)
            text += QStringLiteral("  ") + lastLine_;
        int width = 0;
        // One column short of the edge: a line that fills it wraps on some terminals.
        const QString fitted = FitColumns(text, std::max(terminal::Columns() - 1, 10), &width);
        terminal::Write(Stream::Error,
                        u'\r' + fitted + QString(std::max(drawnWidth_ - width, 0), u' '));
        drawn_ = true;
        drawnWidth_ = width;
        lastDrawn_ = Clock::now();
    }

    void Erase() {
        terminal::Write(Stream::Error, u'\r' + QString(drawnWidth_, u' ') + u'\r');
        drawn_ = false;
        drawnWidth_ = 0;
    }

    const int count_;
    const bool onTerminal_;
    const bool outputOnTerminal_;
    bool begun_ = false;
    bool settled_ = false;
    bool drawn_ = false;
    int drawnWidth_ = 0;
    int firstDone_ = 0;
    int done_ = 0;
    QString lastLine_;
    Clock::time_point started_, lastDrawn_, lastPlain_;
};

// ---- The run's host ------------------------------------------------------------------------

// The batch-run unit in a terminal: the values of the import file, lines to standard output,
// messages and progress to standard error, questions answered by the options or on the
// terminal. Closed once an interrupt came, or when a question could not be answered: from
// then on nothing more goes to the service.
class TerminalRunHost final : public BatchRunHost {
public:
    TerminalRunHost(const QStringList& values, const QString& resultPath, int delayMs,
                    Resume resume, Repeats repeats, Progress& progress)
        : values_(values), resultPath_(resultPath), delayText_(QString::number(delayMs)),
          resume_(resume), repeats_(repeats), progress_(progress) {}

    int ValueCount() override { return static_cast<int>(values_.size()); }
    QString ValueAt(int position) override {
        current_ = position;
        return values_.value(position);
    }
    QString ResultPath() override { return resultPath_; }
    QString DelayText() override { return delayText_; }
    QString PostValue(LookupKind kind, const QString& value) override {
        // An interrupt that came after the run's last look sends nothing more.
        if (Closed())
            return QString();
        progress_.Begin(current_);
        return PostLookup(kind, value);
    }
    void ClearResults() override {}
    void SetStartEnabled(bool) override {}
    void ShowLine(const QString& line) override {
        progress_.Begin(current_); // a repeat's line may come before any request
        ++linesShown_;
        lastShown_ = current_;
        progress_.Line(current_, line);
    }
    QString LinesShownIn() override { return QStringLiteral("标准输出"); }
    void ShowMessage(const QString& text) override { progress_.Message(text); }
    bool Ask(const QString& question) override;
    void Pause(Clock::time_point from, int milliseconds) override {
        struct Pausing {
            bool& flag;
            explicit Pausing(bool& f) : flag(f) { flag = true; }
            ~Pausing() { flag = false; }
        } pausing(pausing_);
        // Closed already: the run stops right after the pause, so none is taken.
        if (!Closed())
            DelayMsFrom(from, milliseconds);
    }
    void ReportProgress(int position) override { progress_.Done(position); }
    // The window program's records: a batch stopped in either continues in either.
    RunRecords* Records() override { return &records_; }
    bool Closed() override {
        return choiceNeeded_ || terminal::ReceivedInterrupt() != terminal::Interrupt::None;
    }

    // From the event loop, after the first interrupt.
    void OnInterrupt() {
        if (pausing_) {
            // Ends every event loop running, the pause's too, and later ones return at once;
            // the run sees Closed() next and needs no event loop after its stop.
            QCoreApplication::exit(0);
            return;
        }
        progress_.Message(QStringLiteral(
            "正在停止：当前数据的结果写入后退出（再中断一次则立即退出，不等待查询结果）。"));
    }

    bool ChoiceNeeded() const { return choiceNeeded_; }
    RunQuestion Unanswered() const { return unanswered_; }
    int LinesShown() const { return linesShown_; }
    int LastShown() const { return lastShown_; }

private:
    const QStringList& values_;
    const QString resultPath_;
    const QString delayText_;
    const Resume resume_;
    const Repeats repeats_;
    Progress& progress_;
    RunRecords records_;
    int current_ = 0;
    int linesShown_ = 0;
    int lastShown_ = -1;
    bool pausing_ = false;
    bool choiceNeeded_ = false;
    RunQuestion unanswered_ = RunQuestion::Continue;
};

bool TerminalRunHost::Ask(const QString& question) {
    const RunQuestion which = QuestionOf(question);
    const auto answered = [&](bool yes, const QString& by) {
        progress_.Message(question + QStringLiteral("\n→ ") +
                          (yes ? QStringLiteral("是") : QStringLiteral("否")) +
                          QStringLiteral("（") + by + QStringLiteral("）"));
        return yes;
    };
    switch (which) {
    case RunQuestion::Continue:
        if (resume_ == Resume::Continue)
            return answered(true, QStringLiteral("--continue"));
        if (resume_ == Resume::Restart)
            return answered(false, QStringLiteral("--restart"));
        break;
    case RunQuestion::RunAgain:
        // Paid for already: only the option runs it again, never a key typed by habit. The
        // refusal is said once the run has returned.
        if (resume_ == Resume::Restart)
            return answered(true, QStringLiteral("--restart"));
        return false;
    case RunQuestion::EachOnce:
        if (repeats_ == Repeats::Once)
            return answered(true, QStringLiteral("--once"));
        if (repeats_ == Repeats::Each)
            return answered(false, QStringLiteral("--each"));
        // A scheduled job keeps querying every value unless told.
        if (!terminal::IsTerminal(Stream::Input))
            return answered(false, QStringLiteral("没有终端可以回答，每个数据都查询；"
                                                  "加上 --once 则每个数据只查询一次"));
        break;
    }
    progress_.Message(question);
    if (!terminal::IsTerminal(Stream::Input)) {
        choiceNeeded_ = true;
        unanswered_ = which;
        return false;
    }
    for (;;) {
        const auto answer =
            terminal::ReadInputLine(QStringLiteral("请回答 是/否（y/n）："), false, 64);
        if (!answer) {
            terminal::Write(Stream::Error, QStringLiteral("\n"));
            if (terminal::ReceivedInterrupt() == terminal::Interrupt::None) {
                choiceNeeded_ = true; // end of input: no answer
                unanswered_ = which;
            }
            return false;
        }
        const QString text = QString::fromUtf8(*answer).trimmed().toLower();
        if (text == u"是" || text == u"y" || text == u"yes")
            return true;
        if (text == u"否" || text == u"n" || text == u"no")
            return false;
    }
}

TerminalRunHost* g_activeHost = nullptr;

// ---- Steps of the program ------------------------------------------------------------------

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

// The password: the saved login's when it holds one for this mobile number, else one line of
// standard input (--password-stdin), else typed on the terminal unseen. Never an argument.
std::optional<QString> ObtainPassword(const Options& options, const QString& mobile,
                                      const std::optional<SavedLogin>& saved, int* exitCode) {
    if (saved && saved->MobileNumber == mobile && !saved->Password.isEmpty())
        return saved->Password;
    const bool onTerminal = terminal::IsTerminal(Stream::Input);
    if (!options.passwordStdin && !onTerminal) {
        Say(QStringLiteral("没有保存手机号 ") + mobile +
            QStringLiteral(" 的登录密码。请用 --password-stdin 从标准输入提供密码，"
                           "或在终端中运行本程序后输入密码。"));
        *exitCode = kUsageOrInput;
        return std::nullopt;
    }
    const QString prompt =
        onTerminal ? QStringLiteral("请输入手机号 ") + mobile + QStringLiteral(" 的登录密码：")
                   : QString();
    std::optional<QByteArray> line = terminal::ReadInputLine(prompt, onTerminal, kMaxPasswordBytes);
    if (!line) {
        if (WasInterrupted()) {
            *exitCode = terminal::ExitCodeFor(terminal::ReceivedInterrupt());
            Say(QStringLiteral("已中断，没有登录，也没有查询任何数据。"));
        } else {
            *exitCode = kUsageOrInput;
            Say(options.passwordStdin ? QStringLiteral("标准输入中没有登录密码。")
                                      : QStringLiteral("没有输入登录密码。"));
        }
        return std::nullopt;
    }
    QString password = QString::fromUtf8(*line);
    line->fill('\0');
    return password;
}

} // namespace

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
        if (TakesValue(name)) {
            if (!value) {
                if (i + 1 >= arguments.size())
                    return fail(QStringLiteral("选项 ") + name + QStringLiteral(" 需要一个值。"));
                value = arguments.at(++i);
            }
        } else if (value) {
            return fail(QStringLiteral("选项 ") + name + QStringLiteral(" 不带值。"));
        }

        if (name == u"-h" || name == u"--help") {
            options.help = true;
        } else if (name == u"--version") {
            options.version = true;
        } else if (name == u"--kind") {
            if (*value == u"auto") {
                options.kind.reset();
            } else if (const auto kind = KindNamed(*value)) {
                options.kind = kind;
            } else {
                return fail(QStringLiteral("--kind 的值只能是 ") + KindChoices() +
                            QStringLiteral("：") + *value);
            }
        } else if (name == u"--delay") {
            bool ok = false;
            const int delay = value->toInt(&ok);
            if (!ok || delay < kShortestDelayMs || delay > kLongestDelayMs)
                return fail(QStringLiteral("--delay 需要 %1 到 %2 之间的整数毫秒数：")
                                .arg(kShortestDelayMs)
                                .arg(kLongestDelayMs) +
                            *value);
            options.delayMs = delay;
        } else if (name == u"--continue" || name == u"--restart") {
            const Resume resume = name == u"--continue" ? Resume::Continue : Resume::Restart;
            if (options.resume != Resume::AskUser && options.resume != resume)
                return fail(QStringLiteral("--continue 和 --restart 只能选一个。"));
            options.resume = resume;
        } else if (name == u"--once" || name == u"--each") {
            const Repeats repeats = name == u"--once" ? Repeats::Once : Repeats::Each;
            if (options.repeats != Repeats::AskUser && options.repeats != repeats)
                return fail(QStringLiteral("--once 和 --each 只能选一个。"));
            options.repeats = repeats;
        } else if (name == u"--mobile") {
            options.mobile = *value;
        } else if (name == u"--password-stdin") {
            options.passwordStdin = true;
        } else {
            return fail(QStringLiteral("未知的选项：") + name);
        }
    }
    if (options.help || options.version)
        return parsed;
    if (files.size() != 2)
        return fail(QStringLiteral("需要两个参数：导入文件和结果文件。"));
    options.importPath = files.at(0);
    options.resultPath = files.at(1);
    return parsed;
}

QString HelpText() {
    return QStringLiteral(
               "用法：varnel-batch [选项] 导入文件 结果文件\n"
               "\n"
               "逐个查询导入文件中的数据（每行一个数据），每个数据的查询结果作为一行追加到结果文件"
               "，\n"
               "与 Varnel 窗口程序的批量查询相同。导入文件为 GBK 或 UTF-8 "
               "编码（带不带 BOM 均可）；结果文件为\n"
               "GBK 编码、CR LF 换行。标准输出只输出结果行，进度和提示输出到标准错误。\n"
               "\n"
               "选项：\n"
               "  --kind card|mob|uid|ip|auto\n"
               "                     "
               "查询类型：银行卡归属地、手机归属地、身份证行政区划、IP归属地；\n"
               "                     auto（默认）按第一个数据判断\n"
               "  --delay 毫秒       两次查询之间的间隔，%1 到 %2，默认 %3\n"
               "  --continue         结果文件中已有本批的部分结果时，从中断处继续查询\n"
               "  --restart          结果文件中已有本批的部分结果时，从第 1 个数据重新开始\n"
               "                     （两者都不给时在终端上询问；没有终端则退出，退出码 1）；\n"
               "                     已有本批全部结果时再次查询全部数据（不给则退出，退出码 1）\n"
               "  --once             重复的数据只查询一次，直接使用前面同一数据的查询结果\n"
               "  --each             每个数据都查询，重复的也查询\n"
               "                     （两者都不给时在终端上询问；没有终端则每个数据都查询）\n"
               "  --mobile 手机号    登录手机号；默认用保存的登录信息中的手机号\n"
               "  --password-stdin   从标准输入读取登录密码（一行）\n"
               "  -h, --help         显示本说明\n"
               "  --version          显示版本号\n"
               "\n"
               "登录：保存的登录信息（login.kvr，与窗口程序相同）中有该手机号的密码时直接使用；\n"
               "否则用 --password-stdin 从标准输入读取，或在终端上输入（不回显）。密码不能作为\n"
               "命令行参数或环境变量提供。\n"
               "\n"
               "Ctrl-C 或 SIGTERM：当前数据的结果写入后停止，并显示继续查询的命令；再按一次\n"
               "Ctrl-C 立即退出，不等待正在进行的查询（已写入的结果都保留在结果文件中）。\n"
               "\n"
               "退出码：\n"
               "  0    全部数据查询完成\n"
               "  1    用法错误、导入文件有误、本批已全部查询过（没有 --restart）或其他错误\n"
               "  2    查询服务返回的消息使查询停止（已显示该消息）\n"
               "  3    查询服务没有返回有效结果（已显示停止的位置和数据）\n"
               "  4    无法写入结果文件\n"
               "  5    登录被拒绝（已显示查询服务的消息）\n"
               "  130  被 Ctrl-C（SIGINT）中断\n"
               "  143  被 SIGTERM 中断\n"
               "\n"
               "示例：\n"
               "  varnel-batch --kind mob 手机号.txt 查询结果_手机号.txt\n"
               "  secret-tool lookup service varnel | varnel-batch --mobile 13800138000 \\\n"
               "      --password-stdin cards.txt 查询结果_cards.txt | tee 本次结果.txt\n")
        .arg(kShortestDelayMs)
        .arg(kLongestDelayMs)
        .arg(kDefaultDelayMs);
}

QString VersionText() {
    return QStringLiteral("varnel-batch " VARNEL_VERSION "\n");
}

QString ContinueCommand(const QString& program, const Options& options, LookupKind kind,
                        const QString& mobile, const QStringList& extra) {
    // The test build's own first words (its service address) come right after the program.
    QStringList words{program};
    words << extra << QStringLiteral("--kind") << InfoFor(kind).name;
    if (options.delayMs)
        words << QStringLiteral("--delay") << QString::number(*options.delayMs);
    if (!mobile.isEmpty())
        words << QStringLiteral("--mobile") << mobile;
    if (options.passwordStdin)
        words << QStringLiteral("--password-stdin");
    if (options.repeats != Repeats::AskUser)
        words << (options.repeats == Repeats::Once ? QStringLiteral("--once")
                                                   : QStringLiteral("--each"));
    words << QStringLiteral("--continue") << QStringLiteral("--")
          << QFileInfo(options.importPath).absoluteFilePath()
          << QFileInfo(options.resultPath).absoluteFilePath();
    QStringList quoted;
    for (const QString& word : words)
        quoted << Quoted(word);
    return quoted.join(u' ');
}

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
    // Absolute from here on, so the continue command names the same files from any folder.
    options.importPath = QFileInfo(options.importPath).absoluteFilePath();
    options.resultPath = QFileInfo(options.resultPath).absoluteFilePath();

    const ImportReading reading = ReadImportLines(options.importPath);
    if (!reading.ok()) {
        Say(reading.message);
        return kUsageOrInput;
    }
    const QStringList& values = reading.lines;
    if (values.isEmpty()) {
        Say(QStringLiteral("导入文件中没有待查询的数据：") + options.importPath);
        return kUsageOrInput;
    }
    Say(QStringLiteral("共导入待查询数据： ") + QString::number(values.size()));

    LookupKind kind{};
    if (options.kind) {
        kind = *options.kind;
    } else if (const auto detected = DetectKind(values.first())) {
        kind = *detected;
        Say(DetectedKindMessage(kind));
    } else {
        Say(QStringLiteral(
            "当前程序无法判断导入数据所属查询，请用 --kind card、mob、uid 或 ip 指定"));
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
    if (mobile.size() > 11 || !IsNumeric(mobile)) {
        Say(QStringLiteral("登录手机号只能是11位数字"));
        return kUsageOrInput;
    }
    const QString continueCommand =
        ContinueCommand(program, options, kind, mobile, extraForContinue);
    terminal::SetAbandonMessage(AbandonMessage(continueCommand));

    int exitCode = kAllDone;
    std::optional<QString> password = ObtainPassword(options, mobile, saved, &exitCode);
    if (!password)
        return exitCode;
    const QString loginReply =
        PostBody(LoginAddress(), BuildLoginBody(mobile, *password), ReplyCharset());
    password->fill(u'\0');
    password.reset();
    if (WasInterrupted())
        return Interrupted(QStringLiteral("已中断，没有查询任何数据。"), continueCommand);
    if (loginReply.isEmpty()) {
        Say(QStringLiteral("无法连接到查询服务，请检查网络连接后再试。"));
        return kNoReply;
    }
    const LoginReading login = ReadLoginReply(loginReply);
    if (!login.success) {
        Say(QStringLiteral("登录失败：") + login.message);
        return kLoginRefused;
    }
    Say(QStringLiteral("已登录：") + login.userName + QStringLiteral("，剩余点数 ") + login.points);

    Progress progress(static_cast<int>(values.size()));
    TerminalRunHost host(values, options.resultPath, options.delayMs.value_or(kDefaultDelayMs),
                         options.resume, options.repeats, progress);
    g_activeHost = &host;
    const RunOutcome outcome = RunBatch(kind, host);
    g_activeHost = nullptr;
    progress.Settle();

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
    case RunEnd::NotRunAgain:
        Say(NotRunAgainMessage(std::min<qsizetype>(values.size(), kMaxBatchValues)));
        return kUsageOrInput;
    case RunEnd::Closed:
        break;
    }
    if (host.ChoiceNeeded()) {
        Say(ChoiceNeededMessage(host.Unanswered()));
        return kUsageOrInput;
    }
    const QString where =
        host.LinesShown() > 0
            ? QStringLiteral(
                  "已中断：第 %1 个数据（共 %2 个）的结果已写入结果文件，之后的数据没有查询。")
                  .arg(host.LastShown() + 1)
                  .arg(values.size())
            : QStringLiteral("已中断，没有查询任何数据。");
    return Interrupted(where, continueCommand);
}

} // namespace varnel::batch
