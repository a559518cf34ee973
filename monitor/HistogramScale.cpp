#include "monitor/HistogramScale.h"

#include <algorithm>
#include <cmath>

namespace {

// Each step of three decades replaces a factor of 1000 by one of Kilo (or back).
std::uint64_t Rescale(std::uint64_t Value, std::uint32_t Kilo, double Factor) {
    if (Kilo == 1000 || Value == 0)
        return Value;
    double Scaled = static_cast<double>(Value);
    for (int Decades = static_cast<int>(std::log10(Scaled)); Decades >= 3; Decades -= 3)
        Scaled = RoundHalfEven(Scaled * Factor);
    return static_cast<std::uint64_t>(Scaled);
}

} // namespace

double RoundHalfEven(double X) {
    // Ties to even, whatever rounding mode a library may have left behind.
    const double Lower = std::floor(X);
    const double Fraction = X - Lower;
    if (Fraction > 0.5 || (Fraction == 0.5 && std::fmod(Lower, 2.0) != 0.0))
        return Lower + 1.0;
    return Lower;
}

std::uint64_t ToDecimalScale(std::uint64_t Value, std::uint32_t Kilo) {
    return Rescale(Value, Kilo, 1000.0 / Kilo);
}

std::uint64_t FromDecimalScale(std::uint64_t Value, std::uint32_t Kilo) {
    return Rescale(Value, Kilo, Kilo / 1000.0);
}

TLinearGrid LinearGrid(std::uint64_t DataTop, int Rows) {
    const double Raw = static_cast<double>(DataTop) / Rows;
    const double Magnitude = std::pow(10.0, std::ceil(std::log10(Raw) - 1.0));
    TLinearGrid Grid;
    // Below one unit per row the round step would be 0; one unit is the finest grid.
    Grid.Step = std::max<std::uint64_t>(
        1, static_cast<std::uint64_t>(RoundHalfEven(Magnitude * std::ceil(Raw / Magnitude))));
    Grid.Lines = DataTop / Grid.Step + (DataTop % Grid.Step != 0 ? 1 : 0);
    Grid.Top = Grid.Step * Grid.Lines;
    return Grid;
}

int LogDecades(std::uint64_t Top) {
    if (Top == 0)
        return 0;
    return static_cast<int>(std::ceil(std::log10(static_cast<double>(Top))));
}

int LogHeight(std::uint64_t Value, int Decades, int Usable) {
    if (Decades < 1)
        return 0;
    double Exponent = 0.0;
    if (Value == 1)
        Exponent = 0.2;
    else if (Value > 1)
        Exponent = std::log10(static_cast<double>(Value));
    return static_cast<int>(RoundHalfEven(Exponent / Decades * Usable));
}
