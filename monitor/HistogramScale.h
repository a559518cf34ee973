#pragma once
// Scale arithmetic of the traffic graph. Samples are plain byte (or bit)
// counts whose labels are multiples of 1024 (or 1000), while the grid is laid
// out on round decimal values: ToDecimalScale and FromDecimalScale join the
// two. Rounding is to the nearest integer, halves to the even neighbour.
#include <cstdint>

double RoundHalfEven(double X);

std::uint64_t ToDecimalScale(std::uint64_t Value, std::uint32_t Kilo);
std::uint64_t FromDecimalScale(std::uint64_t Value, std::uint32_t Kilo);

// Horizontal grid of a linear scale: Lines lines Step apart, the top line at
// Top = Step * Lines, the first round value that reaches the data's top.
struct TLinearGrid {
    std::uint64_t Step = 0;
    std::uint64_t Lines = 0;
    std::uint64_t Top = 0;
};

// Grid for data up to DataTop spread over at most Rows rows (Rows > 0, DataTop > 0).
TLinearGrid LinearGrid(std::uint64_t DataTop, int Rows);

// Decades of a logarithmic scale: the smallest integer at least log10(Top), 0 for Top 0.
int LogDecades(std::uint64_t Top);
// Height in pixels of Value (already decimal) on a logarithmic scale of
// Decades decades over Usable pixels.
int LogHeight(std::uint64_t Value, int Decades, int Usable);
