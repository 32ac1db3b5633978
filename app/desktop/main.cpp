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
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() > 2 && arguments.at(1) == QStringLiteral("--service-url"))
        varnel::service_base_url_seam::Override(arguments.at(2));
    varnel::StartTellingControlPlaces();
#endif
    return varnel::RunProgram(*app);
}
