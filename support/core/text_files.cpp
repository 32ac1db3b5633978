#include "text_files.h"
#include "text_files_platform.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace varnel {

using text_files_platform::ClearLastError;
using text_files_platform::LastError;
using text_files_platform::OpenForAppending;
using text_files_platform::Reason;

QString FileFailureReason(FileFailure failure) {
    switch (failure) {
    case FileFailure::NoFileGiven:
        return QStringLiteral("没有指定文件");
    case FileFailure::NoPermission:
        return QStringLiteral("没有写入权限");
    case FileFailure::NoFolder:
        return QStringLiteral("文件夹不存在");
    case FileFailure::NotAFolder:
        return QStringLiteral("路径中有一部分不是文件夹");
    case FileFailure::IsAFolder:
        return QStringLiteral("这是一个文件夹，不是文件");
    case FileFailure::ReadOnlyDisk:
        return QStringLiteral("磁盘是只读的");
    case FileFailure::DiskFull:
        return QStringLiteral("磁盘空间已满");
    case FileFailure::DeviceOrPipe:
        return QStringLiteral("无法写入该设备或管道");
    case FileFailure::InUse:
        return QStringLiteral("文件正被其他程序使用");
    case FileFailure::NameTooLong:
        return QStringLiteral("文件名太长");
    case FileFailure::Other:
        break;
    }
    return QStringLiteral("无法写入文件");
}

QString text_files_platform::Reason(int errorNumber, const QString& systemText) {
    const FileFailure failure = FailureFor(errorNumber);
    const QString chinese = FileFailureReason(failure);
    // No words of ours for it: the system's own tell what happened.
    if (failure == FileFailure::Other && !systemText.isEmpty())
        return chinese + QStringLiteral("：") + systemText;
    return chinese;
}

bool WriteWholeFile(const QString& path, const QByteArray& content, bool directFallback,
                    QString* error) {
    if (path.isEmpty()) {
        if (error)
            *error = FileFailureReason(FileFailure::NoFileGiven);
        return false;
    }
    QSaveFile file(path);
    file.setDirectWriteFallback(directFallback);
    auto fail = [&] {
        if (error)
            *error = Reason(LastError(), file.errorString());
        return false;
    };
    ClearLastError();
    if (!file.open(QIODevice::WriteOnly))
        return fail();
    // flush() before commit(): commit() does not notice a write of its buffer that fails
    // part-way (a full disk), and would put the cut-off file in the old one's place.
    if (file.write(content) != content.size() || !file.flush()) {
        fail();
        file.cancelWriting();
        return false;
    }
    if (!file.commit())
        return fail();
    return true;
}

QString AnsiCodePageMissingMessage() {
    return QStringLiteral("无法使用 GBK（代码页 936）编码，程序无法读写文本文件。");
}

namespace {
bool OpenAnsiForAppending(QFile& file, QString* error) {
    if (file.fileName().isEmpty()) {
        if (error)
            *error = FileFailureReason(FileFailure::NoFileGiven);
        return false;
    }
    // Without the converter the line would go out as a bare line end, reported as written.
    if (!AnsiCodePageUsable()) {
        if (error)
            *error = QStringLiteral("无法使用 GBK（代码页 936）编码");
        return false;
    }
    return OpenForAppending(file, error);
}
} // namespace

bool CanAppendTo(const QString& path, QString* error) {
    QFile file(path);
    if (!OpenAnsiForAppending(file, error))
        return false;
    file.close();
    return true;
}

bool AppendAnsiLine(const QString& path, const QString& line, QString* error) {
    QFile file(path);
    if (!OpenAnsiForAppending(file, error))
        return false;
    const QByteArray bytes = EncodeAnsi(line) + "\r\n";
    // Where the line starts: a part of it left behind would be glued to the next line written.
    const qint64 before = file.size();
    ClearLastError();
    bool written = file.write(bytes) == bytes.size() && file.flush();
    const int errorNumber = LastError();
    if (!written && error)
        *error = Reason(errorNumber, file.errorString());
    file.close();
    if (written && file.error() != QFileDevice::NoError) {
        if (error)
            *error = Reason(LastError(), file.errorString());
        written = false;
    }
    // Cut back by path: the append-only handle may not shorten the file (Windows). Shortening
    // needs no free space.
    if (const QFileInfo info(path); !written && info.isFile() && info.size() > before)
        QFile::resize(path, before);
    return written;
}

} // namespace varnel
