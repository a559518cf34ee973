/*
 * Keeps the traffic history in two rings that share one start position and computes from it the
 * values that painting asks for. Add moves the start back one place, so Slot can turn an age into
 * a storage place without shifting data. Sample reads through Slot, and Mean, Column, Average and
 * Maximum are built on Sample. Marks are stored as counts, so their age follows from FCount alone.
 */
#include "monitor/HistogramSamples.h"

#include <algorithm>

THistogramSamples::THistogramSamples()
    : FIn(std::make_unique<std::uint64_t[]>(HistogramCapacity)),
      FOut(std::make_unique<std::uint64_t[]>(HistogramCapacity)) {}

void THistogramSamples::Add(std::uint64_t In, std::uint64_t Out) {
    // The newest sample takes the place of the oldest.
    FNewest = FNewest == 0 ? HistogramMaxIndex : FNewest - 1;
    FIn[FNewest] = In;
    FOut[FNewest] = Out;
    ++FCount;
    FAveraged = std::min(FAveraged + 1, HistogramCapacity);
}

void THistogramSamples::Clear() {
    std::fill_n(FIn.get(), HistogramCapacity, 0);
    std::fill_n(FOut.get(), HistogramCapacity, 0);
    FNewest = 0;
    FCount = 0;
    FAveraged = 0;
    // Marks are compared with FCount, so marks kept across its reset to 0 would get negative ages.
    FMarks.clear();
}

int THistogramSamples::Slot(int Index) const {
    // With FNewest at 43200, index 1 gives 43201, which wraps to place 0. One subtraction is
    // enough as long as Index stays between 0 and HistogramMaxIndex.
    const int Slot = FNewest + Index;
    return Slot >= HistogramCapacity ? Slot - HistogramCapacity : Slot;
}

std::uint64_t THistogramSamples::Sample(TSeriesKind Series, int Index) const {
    const int At = Slot(Index);
    switch (Series) {
    case skIn:
        return FIn[At];
    case skOut:
        return FOut[At];
    case skBoth:
        return std::min(FIn[At], FOut[At]);
    }
    return 0;
}

std::uint64_t THistogramSamples::Mean(TSeriesKind Series, int Index, int Window) const {
    std::uint64_t Sum = 0;
    for (int I = Index; I < Index + Window; ++I)
        Sum += Sample(Series, I);
    return Sum / static_cast<std::uint64_t>(Window);
}

std::uint64_t THistogramSamples::Column(TSeriesKind Series, int Index, int Group) const {
    // FCount % Group shifts the group borders by one with each new sample. With Group 5 and FCount
    // 12, index 0 reads samples 2 to 6; one sample later it reads 3 to 7, which are the same
    // seconds.
    const int Start = Group * (Index / Group) + FCount % Group;
    const int Stop = std::min(Start + Group - 1, HistogramMaxIndex);
    std::uint64_t Sum = 0;
    for (int I = Start; I <= Stop; ++I)
        Sum += Sample(Series, I);
    return Sum / static_cast<std::uint64_t>(Group);
}

std::uint64_t THistogramSamples::Value(TSeriesKind Series, int Index,
                                       const TSampleView& View) const {
    if (View.Columns)
        return Column(Series, Index, View.Group);
    // Columns take precedence over smoothing. With Window 5 the last smoothed index is 43196;
    // older ones show the plain sample.
    if (View.Smooth && Index + View.Window - 1 <= HistogramMaxIndex)
        return Mean(Series, Index, View.Window);
    return Sample(Series, Index);
}

std::uint64_t THistogramSamples::Average(TSeriesKind Series, std::uint32_t MaxMeanSamples) const {
    if (MaxMeanSamples == 0)
        return 0;
    const auto Newest = std::min<std::int64_t>(FAveraged, MaxMeanSamples);
    std::uint64_t Sum = 0;
    for (int I = 0; I < Newest; ++I)
        Sum += Sample(Series, I);
    return Sum / MaxMeanSamples;
}

std::uint64_t THistogramSamples::Maximum(int First, int Last, int Window) const {
    std::uint64_t Largest = 0;
    for (int J = First; J <= Last; ++J) {
        if (Window > 1 && J + Window - 1 > HistogramMaxIndex)
            continue;
        const auto In = Window > 1 ? Mean(skIn, J, Window) : Sample(skIn, J);
        const auto Out = Window > 1 ? Mean(skOut, J, Window) : Sample(skOut, J);
        Largest = std::max({Largest, In, Out});
    }
    return Largest;
}

void THistogramSamples::Mark() {
    while (!FMarks.empty() && FCount - FMarks.front() > HistogramMaxIndex)
        FMarks.pop_front();
    // Marks set with no sample between them count as one.
    if (FMarks.empty() || FMarks.back() != FCount)
        FMarks.push_back(FCount);
}

std::vector<int> THistogramSamples::MarkIndexes() const {
    std::vector<int> Indexes;
    for (auto Mark = FMarks.rbegin(); Mark != FMarks.rend(); ++Mark)
        if (FCount - *Mark <= HistogramMaxIndex)
            Indexes.push_back(FCount - *Mark);
    return Indexes;
}
