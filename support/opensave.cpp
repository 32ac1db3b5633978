/*
 * Ignores its arguments and returns a null QString without showing a dialog.
 */
#include "opensave.h"

namespace varnel {
QString FileDialog(bool, const QString&, const QString&, const QString&, const QString&,
                   const QString&) {
    return QString();
}
} // namespace varnel
