// Core test programs share this main: an application without a display, and GoogleTest.
#include <QCoreApplication>
#include <gtest/gtest.h>

#include "keep_awake_seam.h"

int main(int argc, char** argv) {
    // A run in a test never takes a real inhibitor lock of the machine.
    varnel::keep_awake_seam::NeverSystemBus();
    ::testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
