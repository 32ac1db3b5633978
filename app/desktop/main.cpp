#include "start.h"

// High-DPI scaling is on by default in Qt 6.
int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    return varnel::RunProgram(app);
}
