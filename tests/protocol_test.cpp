#include "lookup_kind.h"
#include "protocol.h"

#include <gtest/gtest.h>

using namespace varnel;

TEST(ProtocolTest, EncodeFormValuePlaceholder) { EXPECT_EQ(EncodeFormValue("a b"), "a+b"); }
