// Export of a full batch's result file (32,767 lines) to an Excel workbook: time and the memory
// the export takes beyond what the program held before it.
#include "ansi_codepage.h"
#include "import.h"
#include "process_memory.h"
#include "result_workbook.h"

#include <QElapsedTimer>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

using varnel::bench::ResetPeakMemory;
using varnel::bench::StatusKb;

int BenchExport(const QStringList& args) {
    // Text that is not a number reads as 0 and is raised to 1, so at least one round runs and the
    // median below has an element to read.
    const int rounds = args.isEmpty() ? 7 : std::max(1, args.first().toInt());
    QTemporaryDir folder;
    if (!folder.isValid()) {
        std::printf("export: no temporary folder\n");
        return 1;
    }
    // Card lines, the widest kind, with a failure now and then as a real batch has.
    const QString resultPath = folder.filePath(QStringLiteral("查询结果_cards.txt"));
    {
        QByteArray content;
        // Every 50th line is a failure (indexes 49, 99 and so on), which makes 655 among the
        // 32,767.
        for (int i = 0; i < varnel::kMaxBatchValues; ++i) {
            // The 19-digit number still fits a signed 64-bit integer, so adding the index gives
            // distinct card numbers without overflow.
            const QString value = QString::number(6222020200000000000LL + i);
            const QString line =
                i % 50 == 49
                    ? value + QStringLiteral("-银行卡识别失败")
                    : value + QStringLiteral("-中国工商银行-借记卡-北京-北京-Luhn校验:通过");
            content += varnel::EncodeAnsi(line) + "\r\n";
        }
        QFile file(resultPath);
        if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size()) {
            std::printf("export: cannot write %s\n", qPrintable(resultPath));
            return 1;
        }
    }
    const QString workbook = folder.filePath(QStringLiteral("cards.xlsx"));
    std::vector<double> ms;
    // Stays at -1 when the memory figures cannot be read, which tells that case apart from a
    // measured growth of 0.
    long peakAboveKb = -1;
    for (int round = 0; round < rounds; ++round) {
        // The peak is reset before each round; otherwise building the content above or an earlier
        // round could set it. With 60,000 kB resident before and a peak of 85,000 kB, the round
        // counts as 25,000 kB.
        ResetPeakMemory();
        const long beforeKb = StatusKb("VmRSS:");
        QElapsedTimer clock;
        clock.start();
        QString error;
        if (!varnel::ExportResultWorkbook(resultPath, workbook, &error)) {
            std::printf("export: %s\n", qPrintable(error));
            return 1;
        }
        // The time is taken before the peak is read, so the memory reading is not part of it.
        ms.push_back(clock.nsecsElapsed() / 1e6);
        const long peakKb = StatusKb("VmHWM:");
        if (beforeKb >= 0 && peakKb >= 0)
            peakAboveKb = std::max(peakAboveKb, peakKb - beforeKb);
    }
    std::sort(ms.begin(), ms.end());
    std::printf("export: %d lines, %lld bytes -> workbook %lld bytes, %d rounds\n",
                varnel::kMaxBatchValues, static_cast<long long>(QFile(resultPath).size()),
                static_cast<long long>(QFile(workbook).size()), rounds);
    // The vector is sorted by now, so the front is the best round and the back the worst; with
    // seven rounds the median is index 3.
    std::printf("export: time (goal <= 1000 ms) median %7.1f ms  best %7.1f ms  worst %7.1f ms\n",
                ms[ms.size() / 2], ms.front(), ms.back());
    std::printf("export: memory above the program's before the export (goal <= 50 MB), "
                "largest peak %ld kB\n",
                peakAboveKb);
    return 0;
}
