#pragma once

#include "lookup_kind.h"

#include <QString>
#include <QStringList>
#include <optional>

namespace varnel {

// A batch holds at most this many values (its count and positions are 16-bit).
inline constexpr int kMaxBatchValues = 32767;

// The lines of an import file, in file order.
QStringList ReadImportLines(const QString& importPath);

// "查询结果_" and the part of the path behind its last separator.
QString ProposeResultName(const QString& importPath);

// The kind the first value suggests, or none.
std::optional<LookupKind> DetectKind(const QString& firstValue);

} // namespace varnel
