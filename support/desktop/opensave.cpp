#include "opensave.h"
#include "opensave_seam.h"

#include "message_box.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <deque>

namespace varnel {

namespace {

// The longest proposed name the chooser takes (the size of its name field).
constexpr qsizetype kMaxFileNameLength = 260;
// A dialog that is back this quickly was not seen by the user; it is shown once more.
constexpr qint64 kQuickReturnMs = 20;

struct SeamState {
    bool installed = false;
    std::deque<file_dialog_seam::Answer> answers;
    QList<file_dialog_seam::Request> requests;
};
SeamState& Seam() {
    static SeamState state;
    return state;
}

struct DialogSetup {
    bool save = false;
    QString title;
    QStringList nameFilters;
    QString defaultExtension;
    QString initialFolder;
};

// The folder of the file last chosen in any chooser during this run; empty before the first.
QString& LastChosenFolder() {
    static QString folder;
    return folder;
}

// Where a chooser opens: the folder it is given; else, as Windows' own dialogs do, the folder
// last chosen in the program (the import's for the result that follows it); else the user's
// home, never the folder the program happened to be started from.
QString StartFolder(const DialogSetup& setup) {
    if (!setup.initialFolder.isEmpty())
        return setup.initialFolder;
    const QString& last = LastChosenFolder();
    if (!last.isEmpty() && QFileInfo(last).isDir())
        return last;
    return QDir::homePath();
}

struct Showing {
    std::optional<QString> path; // none: cancelled or failed
    qint64 elapsedMs = 0;
};

// "description|pattern|..." as Qt name filters. Each entry ends in its pattern list, which the
// hidden-details option keeps out of sight, so the user sees the description as given. An entry
// without a pattern shows every file, as does "*.*" (which on Qt would need a dot in the name).
QStringList NameFiltersFor(const QString& filter) {
    QStringList nameFilters;
    const QStringList parts = filter.split(u'|');
    for (qsizetype i = 0; i < parts.size(); i += 2) {
        const QString& description = parts.at(i);
        if (description.isEmpty())
            break; // an empty text ends the list
        QStringList patterns;
        const QString pattern = i + 1 < parts.size() ? parts.at(i + 1) : QString();
        for (QString one : pattern.split(u';', Qt::SkipEmptyParts)) {
            one = one.trimmed();
            if (one == QLatin1String("*.*"))
                one = QStringLiteral("*");
            if (!one.isEmpty())
                patterns << one;
        }
        if (patterns.isEmpty())
            patterns << QStringLiteral("*");
        nameFilters << description + QStringLiteral(" (") + patterns.join(u' ') + u')';
    }
    return nameFilters;
}

Showing ShowSeamDialog(const DialogSetup& setup, const QString& proposedName) {
    auto& seam = Seam();
    file_dialog_seam::Request request;
    request.save = setup.save;
    request.title = setup.title;
    request.nameFilters = setup.nameFilters;
    request.proposedName = proposedName;
    request.defaultExtension = setup.defaultExtension;
    request.initialFolder = setup.initialFolder;
    request.startFolder = StartFolder(setup);
    request.confirmOverwrite = setup.save;
    request.promptCreate = !setup.save;
    seam.requests.append(request);
    file_dialog_seam::Answer answer;
    answer.path = std::nullopt;
    if (!seam.answers.empty()) {
        answer = std::move(seam.answers.front());
        seam.answers.pop_front();
    }
    if (answer.whileOpen)
        answer.whileOpen();
    return Showing{answer.path, answer.elapsedMs};
}

Showing ShowRealDialog(const DialogSetup& setup, const QString& proposedName) {
    // No owner window, and not modal: the program's windows stay usable while it is open.
    QFileDialog dialog(nullptr, setup.title);
    dialog.setWindowModality(Qt::NonModal);
    dialog.setAcceptMode(setup.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // Open takes names of files that do not exist too; the create prompt below asks about them.
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::HideNameFilterDetails, true);
    if (!setup.nameFilters.isEmpty())
        dialog.setNameFilters(setup.nameFilters);
    dialog.setDirectory(StartFolder(setup));
    if (!setup.defaultExtension.isEmpty()) {
        QString suffix = setup.defaultExtension;
        while (suffix.startsWith(u'.'))
            suffix.remove(0, 1);
        dialog.setDefaultSuffix(suffix);
    }
    if (!proposedName.isEmpty())
        dialog.selectFile(proposedName);

    QEventLoop loop;
    bool finished = false;
    QObject::connect(&dialog, &QDialog::finished, &loop, [&] {
        finished = true;
        loop.quit();
    });
    QElapsedTimer clock; // monotonic
    clock.start();
    dialog.show();
    if (!finished)
        loop.exec();
    Showing showing;
    showing.elapsedMs = clock.elapsed();
    const QStringList chosen = dialog.selectedFiles();
    if (dialog.result() == QDialog::Accepted && !chosen.isEmpty() && !chosen.first().isEmpty())
        showing.path = chosen.first();
    return showing;
}

Showing ShowDialog(const DialogSetup& setup, const QString& proposedName) {
    return Seam().installed ? ShowSeamDialog(setup, proposedName)
                            : ShowRealDialog(setup, proposedName);
}

// One showing as the user sees it: an open dialog given the name of a file that does not exist
// asks whether to create it, and on "No" lets the user choose again.
Showing Present(const DialogSetup& setup, const QString& proposedName) {
    Showing showing = ShowDialog(setup, proposedName);
    qint64 elapsedMs = showing.elapsedMs;
    while (!setup.save && showing.path && !QFileInfo::exists(*showing.path)) {
        const QString name = QDir::toNativeSeparators(*showing.path);
        if (AskYesNo(name + QStringLiteral("\n该文件不存在。\n要创建该文件吗？"), setup.title,
                     QMessageBox::Question))
            break;
        showing = ShowDialog(setup, name);
        elapsedMs += showing.elapsedMs;
    }
    showing.elapsedMs = elapsedMs;
    return showing;
}

} // namespace

QString FileDialog(bool save, const QString& title, const QString& filter, const QString& fileName,
                   const QString& defaultExtension, const QString& initialFolder) {
    if (fileName.size() > kMaxFileNameLength) {
        ShowMessage(QStringLiteral("Filename Length Overflow"),
                    ApplicationTitle() + QStringLiteral(" - FileDialog Function"),
                    QMessageBox::Warning);
        return QString();
    }
    DialogSetup setup;
    setup.save = save;
    setup.title = title;
    setup.nameFilters = NameFiltersFor(filter);
    setup.defaultExtension = defaultExtension;
    setup.initialFolder = initialFolder;

    Showing showing = Present(setup, fileName);
    if (showing.elapsedMs < kQuickReturnMs)
        showing = Present(setup, QString()); // its outcome counts, however quick
    if (!showing.path)
        return QString();
    LastChosenFolder() = QFileInfo(*showing.path).absolutePath();
    return QDir::toNativeSeparators(*showing.path);
}

namespace file_dialog_seam {
void Install() {
    Seam().installed = true;
}
void Uninstall() {
    auto& seam = Seam();
    seam.installed = false;
    seam.answers.clear();
    seam.requests.clear();
    LastChosenFolder().clear();
}
void Enqueue(Answer answer) {
    Seam().answers.push_back(std::move(answer));
}
void EnqueuePath(const QString& path) {
    Answer answer;
    answer.path = path;
    Enqueue(std::move(answer));
}
void EnqueueCancel() {
    Enqueue(Answer{});
}
const QList<Request>& Requests() {
    return Seam().requests;
}
} // namespace file_dialog_seam

} // namespace varnel
