/*
 * Compares the wording of the impairment labels and the statistics, and the sizes of the toolbar
 * images, with fixed expected values. The functions are called directly, with no form and no
 * running engine: numbers go in and finished text comes out. Where a text has decimals the test
 * passes the locale itself, so the result doesn't depend on the machine's settings. The statistics
 * row is built from a snapshot filled by hand.
 */
#include "monitor/Statistics.h"
#include "ui/DataModule.h"
#include "ui/ImpairmentLabels.h"

#include <gtest/gtest.h>

namespace {

// The last digit decides, as in 21st, 22nd and 23rd, but 11, 12 and 13 take "th".
TEST(ImpairmentLabels, OrdinalSuffixes) {
    const struct {
        int Number;
        const char* Suffix;
    } Cases[] = {{1, "st"},   {2, "nd"},   {3, "rd"},   {4, "th"},   {11, "th"},
                 {12, "th"},  {13, "th"},  {21, "st"},  {22, "nd"},  {23, "rd"},
                 {111, "st"}, {112, "nd"}, {113, "rd"}, {1000, "th"}};
    for (const auto& Case : Cases)
        EXPECT_EQ(OrdinalSuffix(Case.Number), QLatin1String(Case.Suffix)) << Case.Number;
}

TEST(ImpairmentLabels, EveryNthPacket) {
    EXPECT_EQ(EveryNthLabel("Lose", 2), "Lose every 2nd packet");
    EXPECT_EQ(EveryNthLabel("Lose", 11), "Lose every 11th packet");
    EXPECT_EQ(EveryNthLabel("Lose", 21), "Lose every 21st packet");
    EXPECT_EQ(EveryNthLabel("Lose", 111), "Lose every 111st packet");
    EXPECT_EQ(EveryNthLabel("Duplicate", 3), "Duplicate every 3rd packet");
}

// The percentage is Position * 100 / Resolution, with as many decimals as one step needs. A step
// of 1 in 1000 is 0.1%, so full scale reads 100.0%; in 10000 it is 0.01%, and 2500 reads 25.00%.
TEST(ImpairmentLabels, PercentagesFollowTheResolution) {
    const QLocale C = QLocale::c();
    const struct {
        int Position;
        int32_t Resolution;
        const char* Text;
    } Cases[] = {{1, 1000, "Loss 0.1% packets"},   {1000, 1000, "Loss 100.0% packets"},
                 {1, 10000, "Loss 0.01% packets"}, {2500, 10000, "Loss 25.00% packets"},
                 {1, 100, "Loss 1% packets"},      {37, 100, "Loss 37% packets"}};
    for (const auto& Case : Cases)
        EXPECT_EQ(PercentLabel("Loss", Case.Position, Case.Resolution, C),
                  QLatin1String(Case.Text));
    EXPECT_EQ(PercentDecimals(1000), 1);
    EXPECT_EQ(PercentDecimals(10000), 2);
    EXPECT_EQ(PercentDecimals(100), 0);
}

TEST(ImpairmentLabels, DecimalSeparatorIsTheUsers) {
    const QLocale German(QLocale::German, QLocale::Germany);
    EXPECT_EQ(PercentLabel("Reorder", 5, 1000, German), "Reorder 0,5% packets");
    // CorruptionLabel takes no resolution: its position counts tenths of a percent, so 15 is 1.5%.
    EXPECT_EQ(CorruptionLabel(15, German), "Corrupt 1,5% packets");
}

TEST(ImpairmentLabels, LatencyAndCorruption) {
    EXPECT_EQ(LatencyImpactLabel(100), "Simulate latency for 100% of packets");
    EXPECT_EQ(CorruptionLabel(1, QLocale::c()), "Corrupt 0.1% packets");
    EXPECT_EQ(CorruptionLabel(1000, QLocale::c()), "Corrupt 100.0% packets");
}

// Units are powers of 1024, but the next one starts at 1000 of the last, which keeps the number
// short: 1000 / 1024 gives 0.98 KB, and 999999 / 1024 = 976.6 gives 977 KB. GB is the largest unit
// here, so 5000000000000 bytes stay at 4657 GB.
TEST(Statistics, FormatByteCount) {
    const struct {
        uint64_t Count;
        const char* Text;
    } Cases[] = {{0, "0"},
                 {999, "999"},
                 {1000, "0.98 KB"},
                 {10240, "10.0 KB"},
                 {102400, "100 KB"},
                 {999999, "977 KB"},
                 {1000000, "0.95 MB"},
                 {1000000000, "0.93 GB"},
                 {5000000000000ull, "4657 GB"}};
    for (const auto& Case : Cases)
        EXPECT_EQ(FormatByteCount(Case.Count, QLocale::c()), QLatin1String(Case.Text))
            << Case.Count;
    EXPECT_EQ(FormatByteCount(1000, QLocale(QLocale::German, QLocale::Germany)), "0,98 KB");
    // The US locale groups thousands with a comma, which must not show up here.
    EXPECT_EQ(FormatByteCount(5000000000000ull, QLocale(QLocale::English, QLocale::UnitedStates)),
              "4657 GB");
}

TEST(Statistics, RowsShowBytesAndPacketSums) {
    // Bytes in and out appear side by side, while packets of both directions are added: 2 lost in
    // and 3 lost out give the "5". The order of the values is part of what is checked.
    TEngineSnapshot Counters;
    Counters.SentBytesIn = 1000;
    Counters.SentBytesOut = 10;
    Counters.LostIn = 2;
    Counters.LostOut = 3;
    Counters.CorruptedOut = 1;
    const QStringList Values = StatisticsValues(Counters, QLocale::c());
    EXPECT_EQ(Values, QStringList({"0.98 KB / 10", "5", "0", "0", "0", "1"}));
}

// The size is Pixels * Dpi / 96. At 98 dpi, 24 pixels come to 24.5, which goes to the even 24.
TEST(DataModule, ImageListSizesRoundHalvesToEven) {
    const struct {
        int Pixels;
        double Dpi;
        int Size;
    } Cases[] = {{16, 96, 16},  {24, 96, 24},  {16, 120, 20}, {24, 120, 30}, {16, 144, 24},
                 {24, 144, 36}, {16, 102, 17}, {24, 98, 24},  {16, 114, 19}};
    for (const auto& Case : Cases)
        EXPECT_EQ(TdmDefault::ListSize(Case.Pixels, Case.Dpi), Case.Size)
            << Case.Pixels << " at " << Case.Dpi;
    // 24 * 100 / 96 = 25.0; 16 * 105 / 96 = 17.5 rounds to the even 18.
    EXPECT_EQ(TdmDefault::ListSize(16, 105), 18);
    // 16 * 99 / 96 = 16.5 goes down to 16. This tells the rule from rounding halves up, which
    // would give 17 here but the same 18 above.
    EXPECT_EQ(TdmDefault::ListSize(16, 99), 16);
}

TEST(DataModule, ElevenImagesLoad) {
    const TdmDefault Images;
    for (int I = 0; I < TdmDefault::ImageCount; ++I)
        EXPECT_FALSE(Images.Image(I).pixmap(Images.SmallSize()).isNull()) << I;
    // The sizes that ListSize gives for 16 and 24 pixels at 96 dpi.
    EXPECT_EQ(Images.SmallSize(), QSize(16, 16));
    EXPECT_EQ(Images.LargeSize(), QSize(24, 24));
}

} // namespace
