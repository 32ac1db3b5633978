#include <QStringList>

int BenchBatch(const QStringList&) { return 0; }
