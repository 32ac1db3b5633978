#pragma once

// varnel-batch's progress on standard error: on a terminal one line redrawn in place, fitted to
// its columns; elsewhere a plain line every ten seconds and one at the end.

#include "ansi_codepage.h"
#include "say.h"
#include "terminal.h"

#include <QList>
#include <QString>

#include <algorithm>
#include <chrono>

namespace varnel::batch {

// The start of the text that fits in the columns, with controls shown as blanks; its width
// goes to *used.
QString FitColumns(const QString& text, int columns, int* used);
// "m:ss", or "h:mm:ss" from an hour on.
QString Duration(double seconds);

// Standard output gets the result lines and nothing else. Standard error gets the messages
// and the progress: on a terminal one line redrawn in place, otherwise a plain line every
// ten seconds and one at the end.
class Progress {
    using Clock = std::chrono::steady_clock;
    using Stream = terminal::Stream;
    static constexpr auto kPlainProgressEvery = std::chrono::seconds(10);
    static constexpr auto kRedrawEvery = std::chrono::milliseconds(100);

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

    // A retry wait: on a terminal in the progress line (in place of the last result line),
    // elsewhere a line of its own when a wait begins (`first`).
    void RetryWait(const QString& text, bool first) {
        waitText_ = text;
        if (onTerminal_) {
            Draw();
        } else if (first) {
            Say(text);
        }
    }
    void RetryWaitOver() {
        waitText_.clear();
        if (onTerminal_ && drawn_)
            Draw();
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
        if (!waitText_.isEmpty())
            text += QStringLiteral("  ") + waitText_;
        else if (!outputOnTerminal_)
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
    QString waitText_;
    Clock::time_point started_, lastDrawn_, lastPlain_;
};

} // namespace varnel::batch
