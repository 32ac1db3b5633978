#pragma once

// What the file chooser (opensave.cpp) asks of the desktop's own dialog, one file per platform:
// opensave_qt.cpp (Qt's dialog) and opensave_windows.cpp (the system's, comdlg32).

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <utility>

namespace varnel::opensave {

// One entry of a filter text "description|pattern|...": its patterns as given (none when the
// entry has no pattern).
struct FilterEntry {
    QString description;
    QStringList patterns;
};
QList<FilterEntry> FilterEntries(const QString& filter);
// The entries as Qt's dialog takes them, "description (pattern pattern)"; every file for an
// entry without a pattern.
QStringList QtNameFilters(const QList<FilterEntry>& entries);

struct DialogSetup {
    bool save = false;
    QString title;
    QList<FilterEntry> filters;
    QString defaultExtension; // without a leading dot
    QString initialFolder;    // none: the dialog opens where the desktop chooses
};

// The folder of the file last chosen in any chooser during this run; empty before the first.
QString LastChosenFolder();
void SetLastChosenFolder(const QString& folder);

// The folder the desktop's dialog is told to open in (opensave.cpp).
QString DesktopStartFolder(const DialogSetup& setup);
// Where a chooser opens when it is given no folder and none was chosen yet in this run: the
// user's home (Windows: Documents).
QString DesktopHomeFolder();

// Shows the desktop's dialog once, with no owner window, and returns when it has closed: the
// file chosen, none when cancelled or failed. `showing` is called as the dialog is shown, so
// the chooser can tell how long it was open.
std::optional<QString> ShowDesktopDialog(const DialogSetup& setup, const QString& proposedName,
                                         const std::function<void()>& showing);

// True when the desktop's open dialog itself asks before it gives the name of a file that does
// not exist (the system's dialog does; Qt's has no such prompt, so the chooser asks).
extern const bool kDesktopDialogAsksToCreate;

} // namespace varnel::opensave
