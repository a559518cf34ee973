#pragma once
// Scenarios read from measurement traces. Two formats:
//
// CSV, one step per row: time_ms,rate_in_bps,rate_out_bps[,latency_ms[,loss_percent]]
//   - A row's step starts at its time and lasts until the next row's time;
//     times are whole milliseconds and strictly increase. A first row after 0
//     is preceded by a step that names nothing, so conditions stay as they are
//     until then.
//   - The last step ends at an end row, a row holding only a time. Without
//     one the last step lasts as long as the step of the row before it (the
//     sampling interval of a regular trace); one row alone needs an end row.
//   - Rates in bit/s, 0 = no limit. A latency column sets a fixed latency on
//     every frame (0..60000 ms; enabled even at 0, so that a step down to 0
//     keeps frames in order), a loss column percentage loss in single frames
//     (0..100, up to 6 decimals, rounded to the loss resolution in force when
//     the file is read). An empty or missing latency or loss column keeps what
//     is in force.
//   - Blank lines and lines starting with # are ignored; the first row may be
//     a header whose first field starts with a letter (time_ms,...). A UTF-8
//     byte order mark before it, as spreadsheets write, is skipped.
//   The scenario is played once.
//
// Delivery opportunities, the format of many published cellular traces: one
// line per opportunity, the millisecond at which one 1500-byte packet may
// leave, non-decreasing. The file repeats when it ends, with a period of its
// last time, so the scenario loops. Opportunities are counted in bins of
// BinMs (the last one shorter when the period is not a multiple); each bin
// becomes a rate of count × 1500 × 8 bit over the bin, equal neighbours
// merged into one step. With 100 ms bins every whole second of the trace,
// counted from its start, carries exactly the opportunities of that second.
// An empty bin gets the lowest rate the shaper has, since 0 means no limit.
// The rate limits the direction asked for; the other one is left unlimited.
// Blank lines and lines starting with # are ignored.
//
// Both readers refuse a malformed file with ETraceError, "line N: reason",
// and bound what a file may hold (line length, lines, steps, times), so that
// no file can make them exhaust memory.
#include "rules/TrafficDirection.h"
#include "scenario/Scenario.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <istream>
#include <optional>
#include <stdexcept>

class ETraceError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

constexpr size_t MaxTraceLineLength = 256;
constexpr uint64_t MaxTraceLines = 20'000'000;
constexpr size_t MaxTraceSteps = 100'000;
constexpr uint64_t MaxTraceTimeMs = INT32_MAX; // every duration fits a step and a profile
constexpr int32_t MaxTraceLatencyMs = 60000;
constexpr uint32_t TraceOpportunityBytes = 1500;
constexpr uint32_t DefaultOpportunityBinMs = 100;
constexpr uint32_t MaxOpportunityBinMs = 10000; // one opportunity still reaches MinShapingRate

TScenario ReadCsvTrace(std::istream& Stream);
// BinMs from 1 to MaxOpportunityBinMs; anything else raises std::invalid_argument.
TScenario ReadOpportunityTrace(std::istream& Stream, TTrafficDirection Direction,
                               uint32_t BinMs = DefaultOpportunityBinMs);

// The reader for a file as the window's import offers it: CSV for a .csv name
// or a first row holding a comma, delivery opportunities otherwise. Without a
// direction, opportunities of a .up file limit outgoing traffic, of a .down
// file incoming, of any other both. Raises ETraceError, also for a file that
// cannot be read ("Cannot open file "...". reason").
TScenario ReadTraceFile(const std::filesystem::path& Path,
                        std::optional<TTrafficDirection> Direction = std::nullopt);
