#pragma once
// What both trace fuzz targets check of a refused file: the message names a
// line of the input, or the one after its end, and gives a reason.
#include "fuzz/FuzzCheck.h"
#include "scenario/TraceReader.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>

inline void CheckTraceError(const ETraceError& Error, std::string_view Input) {
    const std::string_view Message = Error.what();
    FUZZ_CHECK(Message.starts_with("line "));
    uint64_t Line = 0;
    const auto [End, Status] =
        std::from_chars(Message.data() + 5, Message.data() + Message.size(), Line);
    FUZZ_CHECK(Status == std::errc());
    const auto LineEnds = static_cast<uint64_t>(std::count(Input.begin(), Input.end(), '\n'));
    FUZZ_CHECK(Line >= 1 && Line <= LineEnds + 2);
    const std::string_view Reason(End, static_cast<size_t>(Message.data() + Message.size() - End));
    FUZZ_CHECK(Reason.starts_with(": ") && Reason.size() > 2);
}
