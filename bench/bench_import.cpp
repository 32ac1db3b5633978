#include <QStringList>

int BenchImport(const QStringList&) { return 0; }
