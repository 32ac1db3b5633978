// Core test programs share this main: an application without a display, and GoogleTest.
#include <QCoreApplication>

#include "test_program.h"

int main(int argc, char** argv) {
    const auto runFolder = varnel::test::StartTestProgram(argc, argv);
    if (!runFolder)
        return 1;
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
