/*
 * Gives fixed answers without opening a file: no lines, no kind, a prefixed name.
 */
#include "import.h"

namespace varnel {

QStringList ReadImportLines(const QString&) { return {}; }
QString ProposeResultName(const QString& importPath) { return QStringLiteral("查询结果_") + importPath; }
std::optional<LookupKind> DetectKind(const QString&) { return std::nullopt; }

} // namespace varnel
