#include "user_data_folder_platform.h"

#include <QDir>

#include <windows.h>

#include <knownfolders.h>
#include <shlobj.h>

namespace varnel {

// The roaming application-data folder (%APPDATA%), where Windows programs keep a user's files.
QString SystemUserDataFolder() {
    PWSTR path = nullptr;
    QString folder;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_RoamingAppData, 0, nullptr, &path)) && path)
        folder = QDir(QDir::fromNativeSeparators(QString::fromWCharArray(path)))
                     .filePath(QStringLiteral("Varnel"));
    CoTaskMemFree(path);
    return folder;
}

} // namespace varnel
