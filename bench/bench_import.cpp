// Import of a full batch: reading a 32,767-line file and showing it in the main window.
#include "frmcolumn.h"
#include "frmquery.h"
#include "import.h"
#include "import_fixtures.h"
#include "message_box_seam.h"
#include "opensave_seam.h"
#include "pasted_list.h"
#include "seam_registry.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

// Works on a copy, so the caller's order stays. It needs at least one value, which the callers
// ensure by running at least one round; 15 rounds read index 7, and an even number reads the upper
// middle one.
double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

namespace {

// One file's figures: the reading alone, and the whole import button with the repaint.
int BenchOneFile(varnel::frmquery& window, const QTemporaryDir& folder, const char* label,
                 const QString& importPath, int rounds) {
    // The reading is timed by itself first and then again as part of the button, so the gap
    // between the two figures is the cost of filling and painting the list.
    std::vector<double> readMs, importMs;
    for (int round = 0; round < rounds; ++round) {
        QElapsedTimer clock;
        clock.start();
        const varnel::ImportReading reading = varnel::ReadImportLines(importPath);
        readMs.push_back(clock.nsecsElapsed() / 1e6);
        // A short reading would look fast, so a wrong number of lines ends the benchmark instead
        // of entering the figures.
        if (reading.lines.size() != varnel::kMaxBatchValues) {
            std::printf("import: read %lld lines\n", static_cast<long long>(reading.lines.size()));
            return 1;
        }

        // The whole button: chooser answers, reading, filling the list, detection; then the
        // repaint that shows the list.
        varnel::file_dialog_seam::EnqueuePath(importPath);
        // The answers are handed out in the order the button asks for them: the import file first,
        // then the result file. Both are queued before the clock restarts.
        varnel::file_dialog_seam::EnqueuePath(folder.filePath("result.txt"));
        clock.restart();
        window.Command3_Click();
        // repaint() paints at once instead of leaving it to the event loop, and processEvents()
        // then handles what the import posted. Without the two, the time would end before the list
        // is shown.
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

// The size comparison catches a short write as well as a failed one. The file closes when the
// function returns, so the path can be read straight afterwards.
bool WriteFile(const QString& path, const QByteArray& content) {
    QFile file(path);
    if (file.open(QIODevice::WriteOnly) && file.write(content) == content.size())
        return true;
    std::printf("import: cannot write %s\n", qPrintable(path));
    return false;
}

// One import of a source other than a text file, start to shown list, with its goal.
int BenchSource(varnel::frmquery& window, const QTemporaryDir& folder, const char* label,
                double goalMs, int rounds, const std::function<void()>& import) {
    std::vector<double> importMs;
    for (int round = 0; round < rounds; ++round) {
        // Each round sets the chooser up afresh and queues the result path alone, which suits an
        // import that asks for no source file, such as pasting. An import that does ask for one
        // sets up its own answers, as chooseFirst does.
        varnel::file_dialog_seam::Uninstall();
        varnel::file_dialog_seam::Install();
        varnel::file_dialog_seam::EnqueuePath(folder.filePath("result.txt"));
        QElapsedTimer clock;
        // The clock covers everything the import callback does, including any chooser answers it
        // queues itself.
        clock.start();
        import();
        window.List1->repaint();
        QApplication::processEvents();
        importMs.push_back(clock.nsecsElapsed() / 1e6);
        if (window.List1->count() != varnel::kMaxBatchValues) {
            std::printf("import: %s: list holds %d values\n", label, window.List1->count());
            return 1;
        }
    }
    std::printf("import: %s, %d values, %d rounds: import and show (goal <= %.0f ms) median %7.2f "
                "ms  best %7.2f ms\n",
                label, varnel::kMaxBatchValues, rounds, goalMs, Median(importMs),
                *std::min_element(importMs.begin(), importMs.end()));
    return 0;
}

// A workbook and a CSV file of one column under a heading, and the same values pasted.
int BenchOtherSources(varnel::frmquery& window, const QTemporaryDir& folder, int rounds) {
    // The heading comes on top of a full batch, so each source has 32,768 rows. The list must
    // still end up with 32,767 values, so BenchSource's count check also shows that the heading
    // was left out.
    QStringList mobiles{QStringLiteral("手机号码")};
    QByteArray csv = "手机号码\r\n";
    QString pasted = mobiles.first() + QStringLiteral("\r\n");
    for (int i = 0; i < varnel::kMaxBatchValues; ++i) {
        // The values run from 13800000000 to 13800032766, all different and all 11 digits; they
        // need 64-bit arithmetic because they exceed a 32-bit integer.
        const QByteArray mobile = QByteArray::number(13800000000LL + i);
        mobiles << QString::fromLatin1(mobile);
        csv += mobile + "\r\n";
        pasted += QString::fromLatin1(mobile) + QStringLiteral("\r\n");
    }
    const QString workbookPath = folder.filePath("mobiles.xlsx");
    const QString csvPath = folder.filePath("mobiles.csv");
    if (!WriteFile(workbookPath,
                   varnel::test::MakeWorkbook(
                       {{QStringLiteral("Sheet1"), varnel::test::TextColumn(0, mobiles)}})) ||
        !WriteFile(csvPath, csv))
        return 1;
    // The file chooser's answers: the import, then the result.
    const auto chooseFirst = [&](const QString& path) {
        // The path is captured by value because the returned function runs after chooseFirst has
        // ended and its parameter is gone. The window outlives the calls and is captured by
        // reference.
        return [&window, path] {
            varnel::file_dialog_seam::Uninstall();
            varnel::file_dialog_seam::Install();
            varnel::file_dialog_seam::EnqueuePath(path);
            varnel::file_dialog_seam::EnqueuePath(QFileInfo(path).dir().filePath("result.txt"));
            window.Command3_Click();
        };
    };
    // Each source carries its own goal in milliseconds, which is printed but not enforced; a
    // status of 1 means that the list held the wrong number of values, and the sources after it
    // are skipped.
    int status = BenchSource(window, folder, "workbook of one column", 300, rounds,
                             chooseFirst(workbookPath));
    if (status == 0)
        status = BenchSource(window, folder, "CSV file of one column", 100, rounds,
                             chooseFirst(csvPath));
    if (status == 0) {
        // The pasted files go to a documents folder of the benchmark's own.
        qputenv("HOME", folder.filePath("home").toUtf8());
        // Both variables are set before the first paste, so that its file lands under the
        // temporary folder and not in the user's own documents.
        qputenv("XDG_CONFIG_HOME", folder.filePath("home/.config").toUtf8());
        // Set once outside the timing; each round pastes the same text again.
        QGuiApplication::clipboard()->setText(pasted);
        status = BenchSource(window, folder, "pasted lines", 50, rounds,
                             [&window] { window.PasteValues(); });
        QDir(varnel::PastedListFolder()).removeRecursively();
    }
    return status;
}

} // namespace

int BenchImport(const QStringList& args) {
    // Defaults to 15 rounds; zero, a negative number or text that is not a number becomes 1, which
    // keeps the medians defined.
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

    // Both seams go in before the window exists, so that no real message box or file chooser can
    // halt the run waiting for a user.
    varnel::message_box_seam::Install();
    varnel::file_dialog_seam::Install();
    varnel::frmquery window;
    // Showing the window and handling its first events here keeps that one-time cost out of the
    // first round. The same window then serves all the files and sources.
    window.show();
    QApplication::processEvents();
    int status = BenchOneFile(window, folder, "card numbers", cardsPath, rounds);
    if (status == 0)
        status = BenchOneFile(window, folder, "UTF-8 Chinese, no mark", utf8Path, rounds);
    if (status == 0)
        status = BenchOtherSources(window, folder, rounds);
    // Takes the seams back out, because other benchmarks may follow in the same process.
    varnel::seam_registry::ResetAll();
    return status;
}
