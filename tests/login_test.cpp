#include <gtest/gtest.h>

TEST(loginPlaceholder, Builds) {}
