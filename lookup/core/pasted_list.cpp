#include "pasted_list.h"

#include "ansi_codepage.h"
#include "text_files.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace varnel {

QString PastedListFolder() {
    QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (documents.isEmpty())
        documents = QDir::homePath() + QStringLiteral("/Documents");
    return QDir::toNativeSeparators(documents + QStringLiteral("/Varnel"));
}

PastedList WritePastedList(const QStringList& values, const QDateTime& now, const QString& folder) {
    QByteArray content;
    for (qsizetype i = 0; i < values.size(); ++i) {
        const QString& value = values.at(i);
        const QString row = QString::number(i + 1);
        if (value.contains(u'\r') || value.contains(u'\n'))
            return {{},
                    QStringLiteral("粘贴的第 %1 个数据中有换行，不是要查询的数据，没有导入。")
                        .arg(row)};
        const QByteArray bytes = EncodeAnsi(value);
        if (DecodeAnsi(bytes) != value)
            return {{},
                    QStringLiteral("粘贴的第 %1 个数据中有 GBK 编码无法保存的字符，没有导入：")
                            .arg(row) +
                        value};
        content += bytes + "\r\n";
    }
    if (!QDir().mkpath(folder))
        return {{},
                QStringLiteral("无法建立保存粘贴数据的文件夹，没有导入：\n") +
                    QDir::toNativeSeparators(folder)};
    const QString stem = QStringLiteral("粘贴_") + now.toString(QStringLiteral("yyyyMMdd_HHmmss"));
    QString path = QDir(folder).filePath(stem + QStringLiteral(".txt"));
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = QDir(folder).filePath(stem + QStringLiteral("_%1.txt").arg(n));
    path = QDir::toNativeSeparators(path);
    QString error;
    if (!WriteWholeFile(path, content, false, &error))
        return {{}, QStringLiteral("无法保存粘贴的数据，没有导入：\n") + path + u'\n' + error};
    return {path, {}};
}

} // namespace varnel
