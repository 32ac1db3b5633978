#include "opensave.h"
#include "opensave_desktop.h"
#include "opensave_seam.h"
#include "seam.h"

#include "message_box.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <deque>

namespace varnel {

namespace opensave {

// Where a chooser opens: the folder it is given; else, as Windows' own dialogs do, the folder
// last chosen (or dropped) in this run, the import's for the result that follows it; else the
// user's home or Documents, never the folder the program happened to be started from.
QString DesktopStartFolder(const DialogSetup& setup) {
    if (!setup.initialFolder.isEmpty())
        return setup.initialFolder;
    const QString last = LastChosenFolder();
    if (!last.isEmpty() && QFileInfo(last).isDir())
        return last;
    return DesktopHomeFolder();
}

namespace {

// The longest proposed name the chooser takes (the size of its name field).
constexpr qsizetype kMaxFileNameLength = 260;
// A dialog that is back this quickly was not seen by the user; it is shown once more.
constexpr qint64 kQuickReturnMs = 20;

struct Showing {
    std::optional<QString> path; // none: cancelled or failed
    qint64 elapsedMs = 0;
};

struct SeamState {
    bool installed = false;
    std::deque<file_dialog_seam::Answer> answers;
    QList<file_dialog_seam::Request> requests;
};
Seam<SeamState> g_seam("file_chooser");
// The folder the next chooser opens in; back to none with the seams, so each test starts afresh.
Seam<QString> g_lastChosenFolder("file_chooser.last_folder");

Showing ShowSeamDialog(const DialogSetup& setup, const QString& proposedName) {
    file_dialog_seam::Request request;
    request.save = setup.save;
    request.title = setup.title;
    request.nameFilters = QtNameFilters(setup.filters);
    request.proposedName = proposedName;
    request.defaultExtension = setup.defaultExtension;
    request.initialFolder = setup.initialFolder;
    request.startFolder = DesktopStartFolder(setup);
    request.confirmOverwrite = setup.save;
    request.promptCreate = !setup.save;
    file_dialog_seam::Answer answer = g_seam.Edit([&](SeamState& seam) {
        seam.requests.append(request);
        file_dialog_seam::Answer next;
        next.path = std::nullopt;
        if (!seam.answers.empty()) {
            next = std::move(seam.answers.front());
            seam.answers.pop_front();
        }
        return next;
    });
    if (answer.whileOpen)
        answer.whileOpen();
    return Showing{answer.path, answer.elapsedMs};
}

// How long the desktop's dialog was open, from the moment it shows to its return.
Showing ShowDialog(const DialogSetup& setup, const QString& proposedName) {
    if (g_seam.View().installed)
        return ShowSeamDialog(setup, proposedName);
    QElapsedTimer clock; // monotonic
    Showing showing;
    showing.path = ShowDesktopDialog(setup, proposedName, [&clock] { clock.start(); });
    showing.elapsedMs = clock.isValid() ? clock.elapsed() : 0;
    return showing;
}

// One showing as the user sees it: an open dialog given the name of a file that does not exist
// asks whether to create it, and on "No" lets the user choose again. Where the desktop's dialog
// asks that itself, its answer is all there is.
Showing Present(const DialogSetup& setup, const QString& proposedName) {
    Showing showing = ShowDialog(setup, proposedName);
    qint64 elapsedMs = showing.elapsedMs;
    while (!setup.save && !kDesktopDialogAsksToCreate && showing.path &&
           !QFileInfo::exists(*showing.path)) {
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

QString LastChosenFolder() {
    return g_lastChosenFolder.Get();
}
void SetLastChosenFolder(const QString& folder) {
    g_lastChosenFolder.Set(folder);
}

QList<FilterEntry> FilterEntries(const QString& filter) {
    QList<FilterEntry> entries;
    const QStringList parts = filter.split(u'|');
    for (qsizetype i = 0; i < parts.size(); i += 2) {
        FilterEntry entry;
        entry.description = parts.at(i);
        if (entry.description.isEmpty())
            break; // an empty text ends the list
        const QString pattern = i + 1 < parts.size() ? parts.at(i + 1) : QString();
        for (const QString& one : pattern.split(u';', Qt::SkipEmptyParts)) {
            if (!one.trimmed().isEmpty())
                entry.patterns << one.trimmed();
        }
        entries << entry;
    }
    return entries;
}

// "description|pattern|..." as Qt name filters. Each entry ends in its pattern list, which the
// hidden-details option keeps out of sight, so the user sees the description as given. An entry
// without a pattern shows every file, as does "*.*" (which on Qt would need a dot in the name).
QStringList QtNameFilters(const QList<FilterEntry>& entries) {
    QStringList nameFilters;
    for (const FilterEntry& entry : entries) {
        QStringList patterns;
        for (const QString& one : entry.patterns)
            patterns << (one == QLatin1String("*.*") ? QStringLiteral("*") : one);
        if (patterns.isEmpty())
            patterns << QStringLiteral("*");
        nameFilters << entry.description + QStringLiteral(" (") + patterns.join(u' ') + u')';
    }
    return nameFilters;
}

} // namespace opensave

QString FileDialog(bool save, const QString& title, const QString& filter, const QString& fileName,
                   const QString& defaultExtension, const QString& initialFolder) {
    using namespace opensave;
    if (fileName.size() > kMaxFileNameLength) {
        ShowMessage(QStringLiteral("Filename Length Overflow"),
                    ApplicationTitle() + QStringLiteral(" - FileDialog Function"),
                    QMessageBox::Warning);
        return QString();
    }
    DialogSetup setup;
    setup.save = save;
    setup.title = title;
    setup.filters = FilterEntries(filter);
    setup.defaultExtension = defaultExtension;
    while (setup.defaultExtension.startsWith(u'.'))
        setup.defaultExtension.remove(0, 1);
    setup.initialFolder = initialFolder;

    Showing showing = Present(setup, fileName);
    if (showing.elapsedMs < kQuickReturnMs)
        showing = Present(setup, QString()); // its outcome counts, however quick
    if (!showing.path)
        return QString();
    SetLastChosenFolder(QFileInfo(*showing.path).absolutePath());
    return QDir::toNativeSeparators(*showing.path);
}

void RememberChosenFile(const QString& path) {
    if (!path.isEmpty())
        opensave::SetLastChosenFolder(QFileInfo(path).absolutePath());
}

namespace file_dialog_seam {
void Install() {
    opensave::g_seam.Edit([](opensave::SeamState& seam) { seam.installed = true; });
}
void Uninstall() {
    opensave::g_seam.Reset();
    opensave::g_lastChosenFolder.Reset();
}
void Enqueue(Answer answer) {
    opensave::g_seam.Edit(
        [&](opensave::SeamState& seam) { seam.answers.push_back(std::move(answer)); });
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
    return opensave::g_seam.View().requests;
}
} // namespace file_dialog_seam

} // namespace varnel
