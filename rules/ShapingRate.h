#pragma once
// Named transfer rates: a limit per direction in bits per second, their text
// form ("14400", "30000:60000", "Unlimited"), the table they live in with its
// order, the built-in rates, and bit-rate formatting with units.
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

class EShapingRateFormat : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The name of the unlimited row, the word for 0 in rate texts and the display
// of a zero limit.
extern const std::string SUnlimited;

constexpr int32_t MinShapingRate = 1200;
constexpr int32_t MaxShapingRate = 1000000000;

struct TShapingRate {
    std::string Name;
    int32_t RateIn = 0;  // bit/s from the network, 0 = no limit
    int32_t RateOut = 0; // bit/s from the host, 0 = no limit

    TShapingRate() = default;
    // Raises EShapingRateFormat as SetRateText does.
    TShapingRate(std::string Name, const std::string& RateText);

    // "In:Out" or one value for both. On an error in the outgoing part the
    // incoming limit has already changed; callers discard the record.
    void SetRateText(const std::string& Text);
    std::string RateText() const;
    std::string DisplayText() const;
    // Decided by the name alone.
    bool IsUnlimited() const { return Name == SUnlimited; }
};

class TShapingRateTable : public std::vector<TShapingRate> {
public:
    int IndexOfName(const std::string& Name) const;
    // By the sum of both limits, smallest first; the unlimited row sorts first.
    void Sort();
};

// Clears the table and adds the built-in rates, unsorted.
void FillDefaultRates(TShapingRateTable& Table);

// "999 bit/s", "14.40 kbit/s", "56.0 kbit/s", "128 kbit/s", with the decimal
// separator of the global C++ locale.
std::string FormatBitRate(uint64_t BitsPerSecond);
// SUnlimited for 0, else FormatBitRate.
std::string FormatRateValue(int32_t Rate);
