#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace varnel {

// Asks the user for a file with the desktop's open (save = false) or save dialog and gives its
// full path, or the empty text when none was chosen. The filter is "description|pattern|...";
// a text without "|" is one entry with no pattern. The dialog has no owner window, so the
// program's windows stay usable while it is open. Without an initial folder it opens in the
// folder of the file last chosen in any chooser of this run, or at first in the home folder
// (on Windows the Documents folder).
QString FileDialog(bool save, const QString& title, const QString& filter,
                   const QString& fileName = QString(), const QString& defaultExtension = QString(),
                   const QString& initialFolder = QString());

// A file the user gave another way (dropped on a window): the next chooser opens in its folder,
// as after choosing it.
void RememberChosenFile(const QString& path);

} // namespace varnel
