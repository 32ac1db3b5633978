#pragma once

// Values pasted from the clipboard become an import file of their own, so the import, the
// proposed result name, the continue and the repeats treat them as any chosen file.
#include <QDateTime>
#include <QString>
#include <QStringList>

namespace varnel {

// Documents\Varnel (Windows) or ~/Documents/Varnel: the user's documents folder, then Varnel.
QString PastedListFolder();

// The file written, or why none could be (a message for the user; path empty then).
struct PastedList {
    QString path;
    QString message;
};

// Writes the values, one a line, code page 936 with CR LF, as 粘贴_<yyyyMMdd>_<HHmmss>.txt in
// the folder (made when missing; a name already taken gets _2, _3, ...). Refused, with nothing
// written: a value holding a line end, or a character code page 936 cannot hold.
PastedList WritePastedList(const QStringList& values, const QDateTime& now,
                           const QString& folder = PastedListFolder());

} // namespace varnel
