/*
 * Checks the short texts for rates, such as "5.0 K", against a table of values and formats. Small
 * helpers each build a format that departs from the defaults in one respect, and the table runs in
 * the C locale so that its texts do not depend on the machine. Two more tests cover the decimal
 * sign of a given locale and the use of the default one.
 */
#include "monitor/HistogramFormat.h"

#include "tests/monitor/DefaultLocale.h"

#include <gtest/gtest.h>

namespace {

struct TFormatCase {
    const char* Name;
    std::uint64_t Value;
    TValueFormat Format;
    const char* Text;
};

void PrintTo(const TFormatCase& Case, std::ostream* Out) {
    *Out << Case.Value << " as " << Case.Text;
}

// The default format divides by 1024, as 5120 giving "5.0 K" shows.
TValueFormat Bytes() {
    return {};
}

TValueFormat Bits() {
    TValueFormat Format;
    Format.Kilo = 1000;
    return Format;
}

TValueFormat WithB(const char* Unit) {
    TValueFormat Format;
    Format.BScale = QString::fromUtf8(Unit);
    return Format;
}

// Fixes the unit whatever the size of the value, so 512 in kilo reads "0.5 K". With Decimals at 0
// small results still show one decimal.
TValueFormat InRange(TRateFormat Range, int Decimals = 0) {
    TValueFormat Format;
    Format.RateFormat = Range;
    Format.NumberOfDecimals = Decimals;
    return Format;
}

class FormatValueTest : public testing::TestWithParam<TFormatCase> {};

TEST_P(FormatValueTest, InTheCLocale) {
    const TFormatCase& Case = GetParam();
    EXPECT_EQ(FormatValue(Case.Value, Case.Format, QLocale::c()).toStdString(), Case.Text);
}

// The unit changes at powers of 1000 even where the divisor is 1024. So 999'999 is still kilo,
// 976.6 rounded to "977 K", while 1'000'000'000 is already giga and reads "0.9 G", from 0.93.
// Unless decimals are asked for, larger results drop them: "5.0 K" but "20 K".
INSTANTIATE_TEST_SUITE_P(
    Texts, FormatValueTest,
    testing::Values(TFormatCase{"Plain999", 999, Bytes(), "999"},
                    TFormatCase{"Zero", 0, Bytes(), "0"},
                    TFormatCase{"Kilo1000", 1000, Bytes(), "1.0 K"},
                    TFormatCase{"Kilo5120", 5120, Bytes(), "5.0 K"},
                    TFormatCase{"Kilo20480", 20480, Bytes(), "20 K"},
                    TFormatCase{"KiloTop", 999'999, Bytes(), "977 K"},
                    TFormatCase{"Mega", 1'048'576, Bytes(), "1.0 M"},
                    TFormatCase{"MegaTop", 999'999'999, Bytes(), "954 M"},
                    TFormatCase{"Giga", 1'000'000'000, Bytes(), "0.9 G"},
                    TFormatCase{"BitsKilo", 1000, Bits(), "1.0 K"},
                    TFormatCase{"BitsMega", 25'000'000, Bits(), "25 M"},
                    TFormatCase{"BScale", 500, WithB("B"), "500 B"},
                    TFormatCase{"BScaleAboveRange", 2048, WithB("B"), "2.0 K"},
                    TFormatCase{"FixedKilo", 512, InRange(rfKilo), "0.5 K"},
                    TFormatCase{"FixedKiloLarge", 999'999'999, InRange(rfKilo), "976562 K"},
                    TFormatCase{"FixedMega", 3'145'728, InRange(rfMega), "3.0 M"},
                    TFormatCase{"FixedGiga", 1'073'741'824, InRange(rfGiga), "1.0 G"},
                    TFormatCase{"TwoDecimals", 1536, InRange(rfAuto, 2), "1.50 K"},
                    TFormatCase{"TwoDecimalsLarge", 102'400, InRange(rfAuto, 2), "100.00 K"}),
    [](const testing::TestParamInfo<TFormatCase>& Info) { return Info.param.Name; });

TEST(FormatValue, UsesTheLocaleDecimalSeparator) {
    const QLocale German(QLocale::German, QLocale::Germany);
    EXPECT_EQ(FormatValue(1536, Bytes(), German), QStringLiteral("1,5 K"));
    // German would group the digits as 976.562; the text must not.
    EXPECT_EQ(FormatValue(999'999'999, InRange(rfKilo), German), QStringLiteral("976562 K"));
}

TEST(FormatValue, DefaultsToTheDefaultLocale) {
    const TDefaultLocale Locale(QLocale(QLocale::French, QLocale::France));
    EXPECT_EQ(FormatValue(1536, Bytes()), QStringLiteral("1,5 K"));
}

} // namespace
