#include "frmquery.h"

namespace varnel {

void frmquery::Command5_Click() {}
void frmquery::card() { RunBatch(LookupKind::card); }
void frmquery::mob() { RunBatch(LookupKind::mob); }
void frmquery::uid() { RunBatch(LookupKind::uid); }
void frmquery::ip() { RunBatch(LookupKind::ip); }
void frmquery::RunBatch(LookupKind) {}

} // namespace varnel
