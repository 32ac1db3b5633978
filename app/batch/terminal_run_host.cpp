#include "terminal_run_host.h"

namespace varnel::batch {

using terminal::Stream;

BatchRunHost::Answer TerminalRunHost::Ask(const QString& question) {
    switch (resume_) {
    case Resume::Continue:
        progress_.Message(question + QStringLiteral("\n→ 是（--continue）"));
        return Answer::Yes;
    case Resume::Restart:
        progress_.Message(question + QStringLiteral("\n→ 否（--restart）"));
        return Answer::No;
    case Resume::AskUser:
        break;
    }
    progress_.Message(question);
    if (!terminal::IsTerminal(Stream::Input))
        return Answer::Unanswered;
    for (;;) {
        const auto answer =
            terminal::ReadInputLine(QStringLiteral("请回答 是/否（y/n）："), false, 64);
        if (!answer) {
            // The end of the input, or an interrupt (which Closed() tells the run).
            terminal::Write(Stream::Error, QStringLiteral("\n"));
            return Answer::Unanswered;
        }
        const QString text = QString::fromUtf8(*answer).trimmed().toLower();
        if (text == u"是" || text == u"y" || text == u"yes")
            return Answer::Yes;
        if (text == u"否" || text == u"n" || text == u"no")
            return Answer::No;
    }
}

} // namespace varnel::batch
