// Rate texts as typed in the rate editor or found in a profile. A text is
// accepted with both limits 0 or within the bounds, and its RateText reads
// back to the same limits; a refused text raises EShapingRateFormat only.
#include "fuzz/FuzzCheck.h"
#include "rules/ShapingRate.h"

#include <cstdint>
#include <string>

namespace {

bool InBounds(int32_t Rate) {
    return Rate == 0 || (Rate >= MinShapingRate && Rate <= MaxShapingRate);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    const std::string Text(reinterpret_cast<const char*>(Data), Size);
    TShapingRate Rate;
    try {
        Rate.SetRateText(Text);
    } catch (const EShapingRateFormat& Error) {
        const std::string Message = Error.what();
        FUZZ_CHECK(Message.starts_with("Invalid rate format: ") ||
                   Message.starts_with("Invalid rate value: "));
        return 0;
    }
    FUZZ_CHECK(InBounds(Rate.RateIn) && InBounds(Rate.RateOut));
    TShapingRate Again;
    Again.SetRateText(Rate.RateText());
    FUZZ_CHECK(Again.RateIn == Rate.RateIn && Again.RateOut == Rate.RateOut);
    FUZZ_CHECK(!Rate.DisplayText().empty());
    return 0;
}
