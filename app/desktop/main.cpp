#include "start.h"

// High-DPI scaling is on by default in Qt 6.
int main(int argc, char* argv[]) {
    const std::unique_ptr<QApplication> app = varnel::MakeApplication(argc, argv);
    return varnel::RunProgram(*app);
}
