#include "batch_cli.h"
#include "terminal.h"

#include <QCoreApplication>

#ifdef VARNEL_BATCH_TESTING
#include "keep_awake_seam.h"
#include "long_run_seam.h"
#include "service_base_url_seam.h"
#endif

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Varnel"));
    QStringList arguments = QCoreApplication::arguments();
    QStringList extraForContinue;
#ifdef VARNEL_BATCH_TESTING
    // The test build only: the address of a test service. The installed program has none.
    if (arguments.size() > 2 && arguments.at(1) == QStringLiteral("--service-url")) {
        varnel::service_base_url_seam::Override(arguments.at(2));
        extraForContinue = arguments.mid(1, 2);
        arguments.remove(1, 2);
    }
    // The tests' runs never take a real inhibitor lock of the machine.
    varnel::keep_awake_seam::NeverSystemBus();
    // Retry waits of a few milliseconds a second, so the tests need not wait minutes.
    if (const int secondMs = qEnvironmentVariableIntValue("VARNEL_TESTING_RETRY_SECOND_MS");
        secondMs > 0)
        varnel::retry_seam::SetSecondMs(secondMs);
#endif
    const int status = varnel::batch::RunProgram(arguments, extraForContinue);
    varnel::terminal::Finishing();
    return status;
}
