#include <gtest/gtest.h>

TEST(mainwindowPlaceholder, Builds) {}
