#include "start.h"

#ifdef VARNEL_TESTING
#include "service_base_url_seam.h"
#include "testing_controls.h"
#endif

// High-DPI scaling is on by default in Qt 6.
int main(int argc, char* argv[]) {
    // Asked from a terminal what this is: answered there, without a window or a display.
    if (const std::optional<int> status = varnel::AnswerInformationRequest(argc, argv))
        return *status;
    const std::unique_ptr<QApplication> app = varnel::MakeApplication(argc, argv);
#ifdef VARNEL_TESTING
    // The test build only: the address of a test service. The installed program has none.
    QStringList arguments = QCoreApplication::arguments();
    varnel::service_base_url_seam::TakeServiceUrlArgument(arguments);
    varnel::StartTellingControlPlaces();
#endif
    return varnel::RunProgram(*app);
}
