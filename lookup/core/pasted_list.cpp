/*
 * Turns pasted values into a text file that can be imported like any other. WritePastedList joins
 * and checks the whole list in memory first, then makes the folder, picks a free name and writes,
 * so a refused value leaves neither folder nor file behind. Every failure comes back as a message
 * with an empty path.
 */
#include "pasted_list.h"

#include "ansi_codepage.h"
#include "text_files.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace varnel {

QString PastedListFolder() {
    QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // Qt gives an empty text when it cannot determine the location; without this the folder would
    // become "/Varnel" at the root.
    if (documents.isEmpty())
        documents = QDir::homePath() + QStringLiteral("/Documents");
    return QDir::toNativeSeparators(documents + QStringLiteral("/Varnel"));
}

PastedList WritePastedList(const QStringList& values, const QDateTime& now, const QString& folder) {
    QString text;
    for (qsizetype i = 0; i < values.size(); ++i) {
        const QString& value = values.at(i);
        // A line end inside a value would split it into two lines of the file, and so into two
        // values at import.
        if (value.contains(u'\r') || value.contains(u'\n'))
            return {{},
                    QStringLiteral("粘贴的第 %1 个数据中有换行，不是要查询的数据，没有导入。")
                        .arg(i + 1)};
        text += value + QStringLiteral("\r\n");
    }
    // Converted whole (one call each way, not one per value); only a list that does not come
    // back the same is looked through for the value that cannot be kept.
    const QByteArray content = EncodeAnsi(text);
    if (DecodeAnsi(content) != text) {
        for (qsizetype i = 0; i < values.size(); ++i) {
            if (DecodeAnsi(EncodeAnsi(values.at(i))) != values.at(i))
                return {{},
                        QStringLiteral("粘贴的第 %1 个数据中有 GBK 编码无法保存的字符，没有导入：")
                                .arg(i + 1) +
                            values.at(i)};
        }
    }
    // mkpath also succeeds when the folder is already there.
    if (!QDir().mkpath(folder))
        return {{},
                QStringLiteral("无法建立保存粘贴数据的文件夹，没有导入：\n") +
                    QDir::toNativeSeparators(folder)};
    const QString stem = QStringLiteral("粘贴_") + now.toString(QStringLiteral("yyyyMMdd_HHmmss"));
    QString path = QDir(folder).filePath(stem + QStringLiteral(".txt"));
    // Two pastes within one second share a stem; the number keeps the second from taking the first
    // one's name.
    for (int n = 2; QFileInfo::exists(path); ++n)
        path = QDir(folder).filePath(stem + QStringLiteral("_%1.txt").arg(n));
    path = QDir::toNativeSeparators(path);
    QString error;
    if (!WriteWholeFile(path, content, false, &error))
        return {{}, QStringLiteral("无法保存粘贴的数据，没有导入：\n") + path + u'\n' + error};
    return {path, {}};
}

} // namespace varnel
