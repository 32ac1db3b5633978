/*
 * Runs the benchmark named by the first argument, or all in turn when there is none, passing each
 * the remaining arguments and combining their results into one exit status.
 */
#include <QApplication>
#include <QStringList>

#include <cstdio>

int BenchTransport(const QStringList& args);
int BenchImport(const QStringList& args);
int BenchBatch(const QStringList& args);
int BenchCli(const QStringList& args);
int BenchRepeats(const QStringList& args);

int main(int argc, char* argv[]) {
    // Qt reads the platform when the application object is built, so it is set before that; a
    // platform chosen by the user is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    QStringList args = QApplication::arguments().mid(1);
    const QString which = args.isEmpty() ? QStringLiteral("all") : args.takeFirst();
    int status = 0;
    if (which == "all" || which == "transport")
        status |= BenchTransport(args);
    if (which == "all" || which == "import")
        status |= BenchImport(args);
    if (which == "all" || which == "batch")
        status |= BenchBatch(args);
    if (which == "all" || which == "cli")
        status |= BenchCli(args);
    if (which == "all" || which == "repeats")
        status |= BenchRepeats(args);
    return status;
}
