#pragma once
// The graph's history: two fixed rings of per-second samples (incoming and
// outgoing), index 0 the newest, allocated once; a new sample overwrites the
// oldest, so adding one costs the same however long the history is.
// It also answers the questions painting asks of the history: a sample, a
// moving mean, a column group, the averages and the visible maximum.
#include "monitor/HistogramTypes.h"

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

enum TSeriesKind : std::uint8_t { skIn, skOut, skBoth };

// How painting reads one value: single samples, a moving mean over Window
// samples (Smooth) or the mean of a group of Group columns (Columns).
struct TSampleView {
    bool Smooth = false;
    bool Columns = false;
    int Window = 1;
    int Group = 1;
};

class THistogramSamples final {
public:
    THistogramSamples();
    THistogramSamples(const THistogramSamples&) = delete;
    THistogramSamples& operator=(const THistogramSamples&) = delete;

    void Add(std::uint64_t In, std::uint64_t Out);
    void Clear();
    // The averages count only the samples added after this; the history
    // stays as it is.
    void RestartAverages() { FAveraged = 0; }
    // Samples added since the last Clear, not capped at the history's size.
    std::int32_t Count() const { return FCount; }
    // A mark between the newest sample and the next one, such as a change of
    // conditions; it moves along with the samples and leaves with them.
    void Mark();
    // The marks still in the history, newest first: a mark at index I lies
    // between sample I and the newer sample I - 1.
    std::vector<int> MarkIndexes() const;

    // skBoth is the part common to both directions: the smaller sample.
    std::uint64_t Sample(TSeriesKind Series, int Index) const;
    // Integer mean of Index .. Index + Window - 1; the caller keeps it inside the history.
    std::uint64_t Mean(TSeriesKind Series, int Index, int Window) const;
    // Mean of the column group that Index belongs to; groups stay bound to the
    // same seconds while new samples push the history along.
    std::uint64_t Column(TSeriesKind Series, int Index, int Group) const;
    // The value painted at Index.
    std::uint64_t Value(TSeriesKind Series, int Index, const TSampleView& View) const;

    // Sum of the newest min(Count, MaxMeanSamples) samples added since the
    // averages last restarted, divided by MaxMeanSamples; 0 when
    // MaxMeanSamples is 0.
    std::uint64_t Average(TSeriesKind Series, std::uint32_t MaxMeanSamples) const;
    // Largest sample (or mean over Window when Window > 1) of both directions
    // from First to Last; a mean whose window leaves the history is skipped.
    std::uint64_t Maximum(int First, int Last, int Window) const;

private:
    // Where index Index is stored.
    int Slot(int Index) const;

    std::unique_ptr<std::uint64_t[]> FIn;
    std::unique_ptr<std::uint64_t[]> FOut;
    int FNewest = 0;
    std::int32_t FCount = 0;
    std::int32_t FAveraged = 0;
    std::deque<std::int32_t> FMarks; // Count when marked, oldest first
};
