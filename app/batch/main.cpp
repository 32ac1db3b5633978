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
    // The test build only: the address of a test service, carried into the continue command.
    // The installed program has none.
    extraForContinue = varnel::service_base_url_seam::TakeServiceUrlArgument(arguments);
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
