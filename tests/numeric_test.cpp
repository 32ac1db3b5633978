#include "delay_value.h"
#include "numeric.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <string>

using namespace varnel;

namespace {

// Puts the C library's numbers in a locale whose decimal point is a comma, as QCoreApplication
// does on Linux for a user in Germany, France or Russia; puts the old one back when it goes.
class CommaDecimalLocale {
public:
    CommaDecimalLocale() : old_(std::setlocale(LC_NUMERIC, nullptr)) {
        // The environment's locale first: CI runs these tests under one made with localedef.
        for (const char* name : {"", "de_DE.UTF-8", "fr_FR.UTF-8", "ru_RU.UTF-8", "German"}) {
            if (std::setlocale(LC_NUMERIC, name) && *std::localeconv()->decimal_point == ',')
                return;
        }
        std::setlocale(LC_NUMERIC, old_.c_str());
    }
    ~CommaDecimalLocale() { std::setlocale(LC_NUMERIC, old_.c_str()); }
    CommaDecimalLocale(const CommaDecimalLocale&) = delete;
    CommaDecimalLocale& operator=(const CommaDecimalLocale&) = delete;
    bool Active() const { return *std::localeconv()->decimal_point == ','; }

private:
    std::string old_;
};

} // namespace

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

// The delay is read the same in every locale: "9.5" is nine and a half, never nine.
TEST(NumericTest, ReadsAPointAsTheDecimalPointInACommaLocale) {
    CommaDecimalLocale comma;
    if (!comma.Active()) {
        if (std::getenv("VARNEL_TEST_COMMA_LOCALE"))
            FAIL() << "VARNEL_TEST_COMMA_LOCALE is set but no comma-decimal locale could be set";
        GTEST_SKIP() << "no comma-decimal locale on this system";
    }
    EXPECT_EQ(ReadNumber(QStringLiteral("9.5")), 9.5);
    EXPECT_EQ(ReadNumber(QStringLiteral("2.5e-2")), 0.025);
    EXPECT_EQ(ReadDelayValue(QStringLiteral("9.5")), 10);
    EXPECT_EQ(ReadDelayValue(QStringLiteral("11.5")), 12);
    EXPECT_EQ(ReadDelayValue(QStringLiteral("32767.5")), std::nullopt);
}
