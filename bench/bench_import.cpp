// Import of a full batch: reading a 32,767-line file and showing it in the main window.
#include "frmquery.h"
#include "import.h"
#include "message_box_seam.h"
#include "opensave_seam.h"
#include "seam_registry.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

namespace {

// One file's figures: the reading alone, and the whole import button with the repaint.
int BenchOneFile(varnel::frmquery& window, const QTemporaryDir& folder, const char* label,
                 const QString& importPath, int rounds) {
    std::vector<double> readMs, importMs;
    for (int round = 0; round < rounds; ++round) {
        QElapsedTimer clock;
        clock.start();
        const varnel::ImportReading reading = varnel::ReadImportLines(importPath);
        readMs.push_back(clock.nsecsElapsed() / 1e6);
        if (reading.lines.size() != varnel::kMaxBatchValues) {
            std::printf("import: read %lld lines\n", static_cast<long long>(reading.lines.size()));
            return 1;
        }

        // The whole button: chooser answers, reading, filling the list, detection; then the
        // repaint that shows the list.
        varnel::file_dialog_seam::EnqueuePath(importPath);
        varnel::file_dialog_seam::EnqueuePath(folder.filePath("result.txt"));
        clock.restart();
        window.Command3_Click();
        window.List1->repaint();
        QApplication::processEvents();
        importMs.push_back(clock.nsecsElapsed() / 1e6);
        if (window.List1->count() != varnel::kMaxBatchValues) {
            std::printf("import: list holds %d values\n", window.List1->count());
            return 1;
        }
    }
    std::printf("import: %s, %d values, %lld bytes, %d rounds\n", label, varnel::kMaxBatchValues,
                static_cast<long long>(QFile(importPath).size()), rounds);
    std::printf("import: ReadImportLines        median %7.2f ms  best %7.2f ms\n", Median(readMs),
                *std::min_element(readMs.begin(), readMs.end()));
    std::printf("import: import and show (goal < 50 ms) median %7.2f ms  best %7.2f ms\n",
                Median(importMs), *std::min_element(importMs.begin(), importMs.end()));
    return 0;
}

bool WriteFile(const QString& path, const QByteArray& content) {
    QFile file(path);
    if (file.open(QIODevice::WriteOnly) && file.write(content) == content.size())
        return true;
    std::printf("import: cannot write %s\n", qPrintable(path));
    return false;
}

} // namespace

int BenchImport(const QStringList& args) {
    const int rounds = args.isEmpty() ? 15 : std::max(1, args.first().toInt());
    QTemporaryDir folder;
    if (!folder.isValid()) {
        std::printf("import: no temporary folder\n");
        return 1;
    }
    // Card numbers (ASCII), and Chinese text in UTF-8 without a mark, which is checked whole
    // before it is decoded.
    const QString cardsPath = folder.filePath("cards.txt");
    const QString utf8Path = folder.filePath("utf8.txt");
    QByteArray cards, utf8;
    for (int i = 0; i < varnel::kMaxBatchValues; ++i) {
        cards += QByteArray::number(6222020200000000000LL + i) + "\r\n";
        utf8 += QByteArray::number(i) + "号-北京市东城区\r\n";
    }
    if (!WriteFile(cardsPath, cards) || !WriteFile(utf8Path, utf8))
        return 1;

    varnel::message_box_seam::Install();
    varnel::file_dialog_seam::Install();
    varnel::frmquery window;
    window.show();
    QApplication::processEvents();
    int status = BenchOneFile(window, folder, "card numbers", cardsPath, rounds);
    if (status == 0)
        status = BenchOneFile(window, folder, "UTF-8 Chinese, no mark", utf8Path, rounds);
    varnel::seam_registry::ResetAll();
    return status;
}
