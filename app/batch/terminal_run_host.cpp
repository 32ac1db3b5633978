#include "terminal_run_host.h"

namespace varnel::batch {

using terminal::Stream;

BatchRunHost::Answer TerminalRunHost::Ask(RunQuestion which, const QString& question) {
    const auto answered = [&](bool yes, const QString& by) {
        progress_.Message(question + QStringLiteral("\n→ ") +
                          (yes ? QStringLiteral("是") : QStringLiteral("否")) +
                          QStringLiteral("（") + by + QStringLiteral("）"));
        return yes ? Answer::Yes : Answer::No;
    };
    switch (which) {
    case RunQuestion::Continue:
        if (resume_ == Resume::Continue)
            return answered(true, QStringLiteral("--continue"));
        if (resume_ == Resume::Restart)
            return answered(false, QStringLiteral("--restart"));
        break;
    case RunQuestion::RunAgain:
    case RunQuestion::StartAgain:
        // Paid for already (or perhaps): only the option runs it again, never a key typed by
        // habit. The refusal is said once the run has returned.
        if (resume_ == Resume::Restart)
            return answered(true, QStringLiteral("--restart"));
        return Answer::No;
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
    unanswered_ = which;
    if (!terminal::IsTerminal(Stream::Input))
        return Answer::Unanswered;
    for (;;) {
        const auto answer =
            terminal::ReadInputLine(QStringLiteral("请回答 是/否（y/n）："), false, 64);
        if (!answer) {
            // The end of the input, or an interrupt (which StopRequested() tells the run).
            terminal::Write(Stream::Error, QStringLiteral("\n"));
            return Answer::Unanswered;
        }
        const QString text = QString::fromUtf8(*answer).trimmed().toLower();
        // Enter alone picks nothing: a key pressed by habit must not decide what is paid.
        if (text.isEmpty())
            return Answer::Unanswered;
        if (text == u"是" || text == u"y" || text == u"yes")
            return Answer::Yes;
        if (text == u"否" || text == u"n" || text == u"no")
            return Answer::No;
    }
}

} // namespace varnel::batch
