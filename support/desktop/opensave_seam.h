#pragma once

// Test seam of the file chooser.
#include "opensave.h"
#include <QList>

namespace varnel {

// Test seam. While installed, no real dialog is shown: each showing is recorded and answered by
// the next queued answer (an empty queue answers "cancelled").
namespace file_dialog_seam {
struct Request {
    bool save = false;
    QString title;
    QStringList nameFilters; // the filter entries as Qt's dialog takes them
    QString proposedName;    // the file-name field's text at this showing
    QString defaultExtension;
    QString initialFolder; // as the caller gave it
    QString startFolder;   // where the dialog is told to open (the last chosen folder, or
                           // home; on Windows the caller's, empty: the system's choice)
    bool confirmOverwrite = false;
    bool promptCreate = false;
};
struct Answer {
    std::optional<QString> path;     // none: the user cancelled
    int elapsedMs = 1000;            // how long the dialog appears to have been open
    std::function<void()> whileOpen; // runs while the "dialog" is open (e.g. clicks elsewhere)
};
void Install();
void Uninstall();
void Enqueue(Answer answer);
void EnqueuePath(const QString& path);
void EnqueueCancel();
const QList<Request>& Requests();
} // namespace file_dialog_seam

} // namespace varnel
