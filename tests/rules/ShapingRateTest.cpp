/*
 * Checks how rate texts become a pair of inbound and outbound limits, how those limits are written
 * back, and how the table of default rates is filled, sorted and searched. Parsing and formatting
 * are tested together by feeding RateText back into the constructor. The formatter follows the
 * global locale, so its own tests pin that locale for their duration.
 */
#include "rules/ShapingRate.h"

#include <gtest/gtest.h>
#include <locale>

namespace {

// Pins the global locale for one test and restores it afterwards.
class TLocaleScope {
public:
    // The call to global returns the locale it replaces, so one step both installs the new one and
    // saves the old.
    explicit TLocaleScope(const std::locale& Locale) : FSaved(std::locale::global(Locale)) {}
    ~TLocaleScope() { std::locale::global(FSaved); }

private:
    std::locale FSaved;
};

struct TCommaDecimal : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
};

TEST(ShapingRate, ParsesRateTexts) {
    // A single value sets both directions, and no limit is stored as 0. RateText gives the normal
    // form, without spaces and with a capital U, while DisplayText scales the numbers to units.
    const struct {
        const char* Text;
        int32_t In, Out;
        const char* RateText;
        const char* DisplayText;
    } Cases[] = {
        {"1200", 1200, 1200, "1200", "1.20 kbit/s"},
        {"unlimited", 0, 0, "Unlimited", "Unlimited"},
        {"UNLIMITED", 0, 0, "Unlimited", "Unlimited"},
        {"30000 : 60000", 30000, 60000, "30000:60000", "30.0 kbit/s : 60.0 kbit/s"},
        {"  30000:60000 \t", 30000, 60000, "30000:60000", "30.0 kbit/s : 60.0 kbit/s"},
        {"30000:Unlimited", 30000, 0, "30000:Unlimited", "30.0 kbit/s : Unlimited"},
        {"Unlimited:64000", 0, 64000, "Unlimited:64000", "Unlimited : 64.0 kbit/s"},
        {"64000", 64000, 64000, "64000", "64.0 kbit/s"},
        {"1000000000", 1000000000, 1000000000, "1000000000", "1.00 Gbit/s"},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Text);
        const TShapingRate Rate("r", Case.Text);
        EXPECT_EQ(Rate.RateIn, Case.In);
        EXPECT_EQ(Rate.RateOut, Case.Out);
        EXPECT_EQ(Rate.RateText(), Case.RateText);
        EXPECT_EQ(Rate.DisplayText(), Case.DisplayText);
        // The normal form must parse to the same limits, so that a rate written out as text can be
        // read back unchanged.
        const TShapingRate Back("r", Rate.RateText());
        EXPECT_EQ(Back.RateIn, Case.In);
        EXPECT_EQ(Back.RateOut, Case.Out);
    }
}

TEST(ShapingRate, RefusesWithMessages) {
    // A number outside the limits is reported alone and trimmed, so "30000: 0 " names just 0. A
    // format error quotes the whole text with its spaces. 99999999999 does not fit in 32 bits and
    // counts as a format error, not a range error. A typed 0 is refused although 0 is the stored
    // form of no limit.
    const struct {
        const char* Text;
        const char* Message;
    } Cases[] = {
        {"1199", "Invalid rate value: 1199. Must be between 1200 and 1000000000."},
        {"1000000001", "Invalid rate value: 1000000001. Must be between 1200 and 1000000000."},
        {"0", "Invalid rate value: 0. Must be between 1200 and 1000000000."},
        {"-5000", "Invalid rate value: -5000. Must be between 1200 and 1000000000."},
        {"30000: 0 ", "Invalid rate value: 0. Must be between 1200 and 1000000000."},
        {"30000:60000:1", "Invalid rate format: 30000:60000:1"},
        {":60000", "Invalid rate format: :60000"},
        {" fast ", "Invalid rate format:  fast "},
        {"", "Invalid rate format: "},
        {"99999999999", "Invalid rate format: 99999999999"},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Text);
        try {
            TShapingRate Rate("r", Case.Text);
            ADD_FAILURE() << "no error";
        } catch (const EShapingRateFormat& E) {
            EXPECT_STREQ(E.what(), Case.Message);
        }
    }
}

TEST(ShapingRate, UnlimitedIsDecidedByName) {
    // The name wins over the numbers and is compared with case: a 64000 rate named Unlimited
    // counts as unlimited, while one whose limits really are unlimited does not under a lowercase
    // name.
    EXPECT_TRUE(TShapingRate("Unlimited", "64000").IsUnlimited());
    EXPECT_FALSE(TShapingRate("unlimited", "Unlimited").IsUnlimited());
}

TEST(ShapingRateTable, DefaultsSortWithUnlimitedFirstThenRising) {
    TShapingRateTable Table;
    // This row must be gone after the fill, which replaces the contents instead of adding to them.
    Table.emplace_back("stale", "1200");
    FillDefaultRates(Table);
    ASSERT_EQ(Table.size(), 13u);
    EXPECT_EQ(Table.back().Name, "Unlimited");
    EXPECT_EQ(Table[0].Name, "14.4 Kbps (modem)");
    Table.Sort();
    EXPECT_EQ(Table[0].Name, "Unlimited");
    EXPECT_EQ(Table[0].RateIn, 0);
    EXPECT_EQ(Table[1].RateIn, 14400);
    EXPECT_EQ(Table[12].RateIn, 10000000);
    // The strict comparison also rules out two defaults with the same rate.
    for (size_t I = 2; I < Table.size(); ++I)
        EXPECT_LT(Table[I - 1].RateIn, Table[I].RateIn);
    EXPECT_EQ(Table.IndexOfName("384 Kbps (DSL)"), 8);
    EXPECT_EQ(Table.IndexOfName("Unlimited "), -1);
    EXPECT_EQ(Table.IndexOfName("unlimited"), -1);
}

TEST(FormatBitRate, UnitsAndDecimals) {
    const TLocaleScope Classic(std::locale::classic());
    // Scaled values show three significant digits: 1.20, 14.4, 128. The unit is chosen before
    // rounding, so 999999 becomes 999.999 kbit/s and prints as 1000 kbit/s, not 1.00 Mbit/s.
    const struct {
        uint64_t Value;
        const char* Text;
    } Cases[] = {
        {0, "0 bit/s"},
        {999, "999 bit/s"},
        {1000, "1.00 kbit/s"},
        {14400, "14.4 kbit/s"},
        {1200, "1.20 kbit/s"},
        {56000, "56.0 kbit/s"},
        {128000, "128 kbit/s"},
        {999999, "1000 kbit/s"},
        {1500000, "1.50 Mbit/s"},
        {10000000, "10.0 Mbit/s"},
        {1000000000, "1.00 Gbit/s"},
        {40000000000ULL, "40.0 Gbit/s"},
    };
    for (const auto& Case : Cases)
        EXPECT_EQ(FormatBitRate(Case.Value), Case.Text);
    EXPECT_EQ(FormatRateValue(0), "Unlimited");
    EXPECT_EQ(FormatRateValue(33600), "33.6 kbit/s");
}

TEST(FormatBitRate, UsesTheLocaleDecimalSeparator) {
    // The new locale owns the facet and deletes it with its last copy, so there is no delete here.
    const TLocaleScope Comma(std::locale(std::locale::classic(), new TCommaDecimal));
    EXPECT_EQ(FormatBitRate(14400), "14,4 kbit/s");
    EXPECT_EQ(FormatBitRate(1500000), "1,50 Mbit/s");
    EXPECT_EQ(FormatBitRate(128000), "128 kbit/s");
}

} // namespace
