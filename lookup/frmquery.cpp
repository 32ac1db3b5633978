#include "frmquery.h"

namespace varnel {

frmquery::frmquery(QWidget* parent) : QWidget(parent) { BuildLayout(); }
frmquery::~frmquery() = default;
void frmquery::BuildLayout() {}
void frmquery::Command1_Click() {}
void frmquery::Command2_Click() {}
void frmquery::Command3_Click() {}
void frmquery::Text5_Change() {}

} // namespace varnel
