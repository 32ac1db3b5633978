#include <QStringList>

int BenchTransport(const QStringList&) { return 0; }
