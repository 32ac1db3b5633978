#include <gtest/gtest.h>

TEST(batchPlaceholder, Builds) {}
