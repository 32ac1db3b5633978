#include "user_data_folder.h"

#include <QDir>
#include <QStandardPaths>

namespace varnel {

QString UserDataFolder() {
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return data.isEmpty() ? QString() : QDir(data).filePath(QStringLiteral("Varnel"));
}

} // namespace varnel
