/*
 * Places the program's folder under Qt's generic data location, without creating it.
 */
#include "user_data_folder_platform.h"

#include <QDir>
#include <QStandardPaths>

namespace varnel {

QString SystemUserDataFolder() {
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    // An empty location stays empty: joined to the name it would give a path relative to the
    // current folder.
    return data.isEmpty() ? QString() : QDir(data).filePath(QStringLiteral("Varnel"));
}

} // namespace varnel
