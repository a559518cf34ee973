/*
 * Checks the arithmetic between sample values and the drawn scale. LinearGrid picks a round step
 * and enough lines to cover the data, the decimal conversions let a step be chosen in round
 * decimal numbers yet labelled in multiples of kilo, and the logarithmic functions turn values
 * into decades and pixel heights. The functions are called without any object, so each case stands
 * alone.
 */
#include "monitor/HistogramScale.h"

#include <gtest/gtest.h>

namespace {

// Input and expected result of one grid. Rows is the upper limit for the number of lines; a grid
// may use fewer.
struct TGridCase {
    std::uint64_t DataTop;
    int Rows;
    std::uint64_t Step;
    std::uint64_t Lines;
};

void PrintTo(const TGridCase& Case, std::ostream* Out) {
    *Out << Case.DataTop << " over " << Case.Rows << " rows";
}

class LinearGridTest : public testing::TestWithParam<TGridCase> {};

TEST_P(LinearGridTest, RoundsTheStepUpAndCoversTheData) {
    const TGridCase& Case = GetParam();
    const TLinearGrid Grid = LinearGrid(Case.DataTop, Case.Rows);
    EXPECT_EQ(Grid.Step, Case.Step);
    EXPECT_EQ(Grid.Lines, Case.Lines);
    EXPECT_EQ(Grid.Top, Case.Step * Case.Lines);
    // The highest line may not lie below the data, or the plot would run over the top of the grid.
    EXPECT_GE(Grid.Top, Case.DataTop);
}

// The raw step is DataTop / Rows, rounded up to one leading digit and never below 1. For 3500 over
// 10 rows, 350 becomes 400 and 3500 / 400 = 8.75 needs 9 lines. For 10010, 1001 becomes 2000, and
// 6 lines reach 12000.
INSTANTIATE_TEST_SUITE_P(Steps, LinearGridTest,
                         testing::Values(TGridCase{3500, 10, 400, 9},    // raw 350
                                         TGridCase{10000, 10, 1000, 10}, // raw 1000
                                         TGridCase{10010, 10, 2000, 6},  // raw 1001
                                         TGridCase{125, 10, 20, 7},      // raw 12.5
                                         TGridCase{70, 10, 7, 10},       // raw 7
                                         TGridCase{1, 1, 1, 1},          // raw 1
                                         TGridCase{3, 10, 1, 3},         // below one unit per row
                                         TGridCase{5, 10, 1,
                                                   5}, // raw 0.5 would round to a step of 0
                                         TGridCase{1'048'576, 7, 200'000, 6})); // raw 149796.6

struct TRescaleCase {
    std::uint64_t Value;
    std::uint32_t Kilo;
    std::uint64_t Decimal;
};

void PrintTo(const TRescaleCase& Case, std::ostream* Out) {
    *Out << Case.Value << " with kilo " << Case.Kilo;
}

class DecimalScaleTest : public testing::TestWithParam<TRescaleCase> {};

TEST_P(DecimalScaleTest, ConvertsEachThreeDecadesBetweenKiloAndThousand) {
    const TRescaleCase& Case = GetParam();
    EXPECT_EQ(ToDecimalScale(Case.Value, Case.Kilo), Case.Decimal);
}

// Each full factor of kilo becomes a factor of 1000: 5120 / 1024 * 1000 = 5000, and 1'048'576 goes
// through two such steps to 1'000'000. Values below one kilo stay as they are, and a kilo of 1000
// changes nothing.
INSTANTIATE_TEST_SUITE_P(Values, DecimalScaleTest,
                         testing::Values(TRescaleCase{5120, 1024, 5000},
                                         TRescaleCase{999, 1024, 999}, TRescaleCase{0, 1024, 0},
                                         TRescaleCase{1'048'576, 1024, 1'000'000},
                                         TRescaleCase{5120, 1000, 5120},
                                         TRescaleCase{1'048'576, 1000, 1'048'576}));

// The way back from the decimal scale: a line at 5000 stands for 5 * 1024 = 5120.
TEST(DecimalScale, GridValuesAreLabelledInKiloMultiples) {
    EXPECT_EQ(FromDecimalScale(5000, 1024), 5120u);
    EXPECT_EQ(FromDecimalScale(1'000'000, 1024), 1'048'576u);
    EXPECT_EQ(FromDecimalScale(999, 1024), 999u);
    EXPECT_EQ(FromDecimalScale(5000, 1000), 5000u);
}

TEST(RoundHalfEven, HalvesGoToTheEvenNeighbour) {
    // Adding a half and cutting off would give 1 here and 3 for 2.5.
    EXPECT_EQ(RoundHalfEven(0.5), 0.0);
    EXPECT_EQ(RoundHalfEven(1.5), 2.0);
    EXPECT_EQ(RoundHalfEven(2.5), 2.0);
    EXPECT_EQ(RoundHalfEven(2.4), 2.0);
    EXPECT_EQ(RoundHalfEven(2.6), 3.0);
}

TEST(LogarithmicScale, DecadesAndHeights) {
    EXPECT_EQ(LogDecades(0), 0);
    EXPECT_EQ(LogDecades(1), 0);
    EXPECT_EQ(LogDecades(10), 1);
    // Decades are rounded up, so 11 already needs a second one while 10 fits exactly in the first.
    EXPECT_EQ(LogDecades(11), 2);
    EXPECT_EQ(LogDecades(1000), 3);
    // Zero has no logarithm and is drawn with no height.
    EXPECT_EQ(LogHeight(0, 3, 300), 0);
    // Two decades in 100 pixels make 50 pixels each, and a fifth of that is 10. Without this
    // minimum a value of 1 would be as invisible as 0.
    EXPECT_EQ(LogHeight(1, 2, 100), 10); // a single unit is a fifth of a decade
    // 100 is two decades of four, so half of the 200 pixels.
    EXPECT_EQ(LogHeight(100, 4, 200), 100);
    // A scale without decades gives height 0 instead of a division by zero.
    EXPECT_EQ(LogHeight(1000, 0, 200), 0);
}

} // namespace
