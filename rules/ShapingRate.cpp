/*
 * Converts rate limits between numbers, the text a user types and the text on display. SetRateText
 * splits the text at a colon and ParseRateValue checks each part; RateText writes a form that
 * SetRateText can read back, while DisplayText goes through FormatBitRate and loses digits. The
 * number 0 means no limit throughout, and Sort and the built-in table rely on that too.
 */
#include "rules/ShapingRate.h"

#include "rules/TextUtil.h"

#include <algorithm>
#include <charconv>
#include <locale>
#include <strings.h>

const std::string SUnlimited = "Unlimited";

namespace {

int32_t ParseRateValue(std::string_view Part, const std::string& WholeText) {
    Part = TextUtil::Trim(Part);
    // The sizes must agree first: strncasecmp compares only Part.size() characters, so a part such
    // as un would otherwise pass for the whole word.
    if (Part.size() == SUnlimited.size() &&
        strncasecmp(Part.data(), SUnlimited.data(), Part.size()) == 0)
        return 0;
    int Value;
    if (!TextUtil::TryStrToInt(Part, Value))
        throw EShapingRateFormat("Invalid rate format: " + WholeText);
    // A typed 0 ends here as below the minimum; in a rate text only the word gives no limit.
    if (Value < MinShapingRate || Value > MaxShapingRate)
        throw EShapingRateFormat("Invalid rate value: " + std::string(Part) + ". Must be between " +
                                 std::to_string(MinShapingRate) + " and " +
                                 std::to_string(MaxShapingRate) + ".");
    return Value;
}

std::string LimitText(int32_t Rate) {
    return Rate == 0 ? SUnlimited : std::to_string(Rate);
}

} // namespace

TShapingRate::TShapingRate(std::string Name, const std::string& RateText) : Name(std::move(Name)) {
    SetRateText(RateText);
}

void TShapingRate::SetRateText(const std::string& Text) {
    // Only the first colon splits: 2000:3000:4000 leaves 3000:4000 as the second part, which is no
    // number and fails.
    const size_t Colon = Text.find(':');
    if (Colon == std::string::npos) {
        RateIn = RateOut = ParseRateValue(Text, Text);
        return;
    }
    RateIn = ParseRateValue(std::string_view(Text).substr(0, Colon), Text);
    RateOut = ParseRateValue(std::string_view(Text).substr(Colon + 1), Text);
}

std::string TShapingRate::RateText() const {
    if (RateIn == RateOut)
        return LimitText(RateIn);
    return LimitText(RateIn) + ":" + LimitText(RateOut);
}

std::string TShapingRate::DisplayText() const {
    if (RateIn == RateOut)
        return FormatRateValue(RateIn);
    return FormatRateValue(RateIn) + " : " + FormatRateValue(RateOut);
}

int TShapingRateTable::IndexOfName(const std::string& Name) const {
    // An exact, case-sensitive search in which the first of several equal names wins.
    for (size_t I = 0; I < size(); ++I)
        if ((*this)[I].Name == Name)
            return static_cast<int>(I);
    return -1;
}

void TShapingRateTable::Sort() {
    // Rows with equal sums keep their order. Two limits at the maximum add up to 2000000000, which
    // still fits int32_t; a much larger MaxShapingRate would need a wider sum.
    std::stable_sort(begin(), end(), [](const TShapingRate& A, const TShapingRate& B) {
        return A.RateIn + A.RateOut < B.RateIn + B.RateOut;
    });
}

void FillDefaultRates(TShapingRateTable& Table) {
    static const char* const Defaults[][2] = {
        {"14.4 Kbps (modem)", "14400"},
        {"33.6 Kbps (modem)", "33600"},
        {"48.0 Kbps (modem)", "48000"},
        {"56.0 Kbps (modem)", "56000"},
        {"64 Kbps (single channel ISDN)", "64000"},
        {"128 Kbps (dual channel ISDN)", "128000"},
        {"256 Kbps (DSL, Frame Relay)", "256000"},
        {"384 Kbps (DSL)", "384000"},
        {"768 Kbps (DSL)", "768000"},
        {"1.5 Mbps (T1, DSL, Cable modem)", "1500000"},
        {"2 Mbps (DSL, cable modem)", "2000000"},
        {"10 Mbps (DSL, cable modem, LAN)", "10000000"},
    };
    Table.clear();
    for (const auto& [Name, Rate] : Defaults)
        Table.emplace_back(Name, Rate);
    // The word serves as name and as rate text, so the row satisfies IsUnlimited and both its
    // limits parse to 0.
    Table.emplace_back(SUnlimited, SUnlimited);
}

std::string FormatBitRate(uint64_t BitsPerSecond) {
    if (BitsPerSecond < 1000)
        return std::to_string(BitsPerSecond) + " bit/s";
    double X;
    const char* Unit;
    if (BitsPerSecond < 1000000) {
        X = static_cast<double>(BitsPerSecond) / 1e3;
        Unit = "kbit/s";
    } else if (BitsPerSecond < 1000000000) {
        X = static_cast<double>(BitsPerSecond) / 1e6;
        Unit = "Mbit/s";
    } else {
        X = static_cast<double>(BitsPerSecond) / 1e9;
        Unit = "Gbit/s";
    }
    // Keeps three digits or so: 1500000 gives 1.50 Mbit/s, 14400 gives 14.4 kbit/s and 128000
    // gives 128 kbit/s.
    const int Decimals = X < 10 ? 2 : X < 100 ? 1 : 0;
    // Even the largest uint64_t gives only 11 digits in Gbit/s, so the conversion cannot run out
    // of room.
    char Buffer[64];
    const auto Result =
        std::to_chars(Buffer, Buffer + sizeof Buffer, X, std::chars_format::fixed, Decimals);
    std::string Text(Buffer, Result.ptr);
    // to_chars writes a point whatever the locale, so the separator is exchanged afterwards.
    const char Separator = std::use_facet<std::numpunct<char>>(std::locale()).decimal_point();
    std::replace(Text.begin(), Text.end(), '.', Separator);
    return Text + " " + Unit;
}

std::string FormatRateValue(int32_t Rate) {
    return Rate == 0 ? SUnlimited : FormatBitRate(static_cast<uint32_t>(Rate));
}
