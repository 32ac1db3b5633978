// The desktop's file dialog where the system has none the chooser calls itself: Qt's own.
#include "opensave_desktop.h"

#include "fit_to_screen.h"

#include <QDir>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>

namespace varnel::opensave {

// Qt's dialog has no create prompt; the chooser asks.
const bool kDesktopDialogAsksToCreate = false;

// Given no folder, Qt's dialog would open in the folder the program was started from.
QString DesktopHomeFolder() {
    return QDir::homePath();
}

std::optional<QString> ShowDesktopDialog(const DialogSetup& setup, const QString& proposedName,
                                         const std::function<void()>& showing) {
    // No owner window, and not modal: the program's windows stay usable while it is open.
    QFileDialog dialog(nullptr, setup.title);
    dialog.setWindowModality(Qt::NonModal);
    dialog.setAcceptMode(setup.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // Open takes names of files that do not exist too; the chooser's create prompt asks about them.
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::HideNameFilterDetails, true);
    // On a small or scaled screen no larger than its available area, its buttons in view.
    FitResizableToScreen(&dialog);
    if (!setup.filters.isEmpty())
        dialog.setNameFilters(QtNameFilters(setup.filters));
    dialog.setDirectory(DesktopStartFolder(setup));
    if (!setup.defaultExtension.isEmpty())
        dialog.setDefaultSuffix(setup.defaultExtension);
    if (!proposedName.isEmpty())
        dialog.selectFile(proposedName);

    QEventLoop loop;
    bool finished = false;
    QObject::connect(&dialog, &QDialog::finished, &loop, [&] {
        finished = true;
        loop.quit();
    });
    showing();
    dialog.show();
    if (!finished)
        loop.exec();
    const QStringList chosen = dialog.selectedFiles();
    if (dialog.result() == QDialog::Accepted && !chosen.isEmpty() && !chosen.first().isEmpty())
        return chosen.first();
    return std::nullopt;
}

} // namespace varnel::opensave
