/*
 * Builds one icon from three embedded pictures, each registered with its size so Qt can pick the
 * closest.
 */
#include "program_icon.h"

namespace varnel {

QIcon ProgramIcon() {
    QIcon icon;
    icon.addFile(QStringLiteral(":/icons/varnel-32.xpm"), QSize(32, 32));
    icon.addFile(QStringLiteral(":/icons/varnel-16.xpm"), QSize(16, 16));
    icon.addFile(QStringLiteral(":/icons/varnel-256.png"), QSize(256, 256));
    return icon;
}

} // namespace varnel
