// What finding the repeated values of a full batch adds to a run's start: the count behind the
// repeats question over 32,767 values, as the run does it once before its first request; and
// reading back a finished full batch's result file, which the question whether to run it
// again needs.
// Run: varnel_bench repeats [rounds]
#include "ansi_codepage.h"
#include "batch_run.h"
#include "import.h"
#include "run_record.h"

#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

using namespace varnel;

struct Figures {
    double medianMs = 0;
    double worstMs = 0;
    int repeats = 0;
};

Figures Measure(const QStringList& values, int first, const QHash<QString, QString>& known,
                int rounds) {
    std::vector<double> ms;
    Figures figures;
    for (int round = 0; round < rounds; ++round) {
        QElapsedTimer clock;
        clock.start();
        figures.repeats = CountRepeats(values, first, known);
        ms.push_back(clock.nsecsElapsed() / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    figures.medianMs = ms[ms.size() / 2];
    figures.worstMs = ms.back();
    return figures;
}

} // namespace

int BenchRepeats(const QStringList& args) {
    const int rounds = args.isEmpty() ? 21 : std::max(1, args.first().toInt());
    // Mobile numbers as a customer list holds them: all different, or each one twice.
    QStringList distinct, twice;
    for (int i = 0; i < kMaxBatchValues; ++i) {
        distinct << QString::number(13800000000LL + i * 7919LL % 100000000LL);
        twice << QString::number(13800000000LL + (i / 2) * 7919LL % 100000000LL);
    }
    // A run continued at the middle: the first half's lines known from the result file.
    QHash<QString, QString> firstHalf;
    for (int i = 0; i < kMaxBatchValues / 2; ++i)
        firstHalf.insert(twice[i], twice[i] + QStringLiteral("-中国移动-北京-北京"));

    const struct {
        const char* label;
        const QStringList& values;
        int first;
        const QHash<QString, QString>& known;
    } cases[] = {
        {"32767 distinct values", distinct, 0, {}},
        {"32767 values, each twice", twice, 0, {}},
        {"continued at 16384, first half known", twice, kMaxBatchValues / 2, firstHalf},
    };
    std::printf(
        "repeats: finding the repeated values at a run's start (%d rounds; at most 10 ms)\n",
        rounds);
    int status = 0;
    for (const auto& c : cases) {
        const Figures figures = Measure(c.values, c.first, c.known, rounds);
        std::printf("  %-40s median %6.2f ms, worst %6.2f ms, %d repeats\n", c.label,
                    figures.medianMs, figures.worstMs, figures.repeats);
        if (figures.medianMs > 10)
            status = 1;
    }

    // A full batch finished into its result file: 32,767 lines read back and checked.
    QTemporaryDir folder;
    if (!folder.isValid())
        return 1;
    const QString result = folder.filePath(QStringLiteral("result.txt"));
    RunRecords records(folder.filePath(QStringLiteral("records")));
    // Recorded while the file is empty, then written as the run writes it.
    records.Finish(records.Begin(result, LookupKind::mob, distinct, 0));
    {
        QByteArray lines;
        for (const QString& value : distinct)
            lines += EncodeAnsi(value + QStringLiteral("-中国移动-北京-北京")) + "\r\n";
        QFile file(result);
        if (!file.open(QIODevice::WriteOnly) || file.write(lines) != lines.size())
            return 1;
    }
    std::vector<double> ms;
    bool finished = true;
    for (int round = 0; round < rounds; ++round) {
        QElapsedTimer clock;
        clock.start();
        finished = finished && records.Earlier(result, LookupKind::mob, distinct).finished;
        ms.push_back(clock.nsecsElapsed() / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    std::printf("  %-40s median %6.2f ms, worst %6.2f ms%s\n", "finished 32767-line file read back",
                ms[ms.size() / 2], ms.back(), finished ? "" : " (NOT seen as finished)");
    return finished ? status : 1;
}
