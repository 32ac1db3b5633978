/*
 * Builds an empty widget that findChild can locate by objectName.
 */
#include "frmlogin.h"

namespace varnel {
frmLogin::frmLogin(QWidget* parent) : QWidget(parent) { setObjectName(QStringLiteral("frmLogin")); }
} // namespace varnel
