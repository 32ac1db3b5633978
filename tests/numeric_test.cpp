#include "delay_value.h"
#include "numeric.h"

#include <gtest/gtest.h>

using namespace varnel;

TEST(NumericTest, AcceptsDecimalNumbersWithBlanksAround) {
    for (const char* text : {"0", "12", " 12 ", "-5", "+5", "1.5", ".5", "5.", "1e3", "1E+3",
                             "2.5e-2", "\t7\t", "  -0.0  "})
        EXPECT_TRUE(IsNumeric(QString::fromUtf8(text))) << text;
}

TEST(NumericTest, RejectsEverythingElse) {
    for (const char* text : {"", " ", "abc", "1.2.3", "1e", "e3", "+", "-", ".", "1 2", "12a",
                             "0x10", "1,000", "１２", "--1", "1e3.5"})
        EXPECT_FALSE(IsNumeric(QString::fromUtf8(text))) << text;
}

TEST(DelayValueTest, ReadsSixteenBitWholeNumbersRoundedHalfToEven) {
    struct Case {
        const char* text;
        std::optional<int> expected;
    };
    const Case cases[] = {
        {"50", 50},
        {" 10 ", 10},
        {"-5", -5},
        {"10.4", 10},
        {"9.5", 10},
        {"8.5", 8},
        {"10.5", 10},
        {"11.5", 12},
        {"-2.5", -2},
        {"32767", 32767},
        {"-32768", -32768},
        {"32767.4", 32767},
        {"32767.5", std::nullopt},
        {"32768", std::nullopt},
        {"-32769", std::nullopt},
        {"", std::nullopt},
        {"abc", std::nullopt},
        {"1e9", std::nullopt},
        {"1e3", 1000},
        {"1e400", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto value = ReadDelayValue(QString::fromUtf8(c.text));
        if (c.expected) {
            ASSERT_TRUE(value.has_value()) << c.text;
            EXPECT_EQ(*value, *c.expected) << c.text;
        } else {
            EXPECT_FALSE(value.has_value()) << c.text;
        }
    }
}
