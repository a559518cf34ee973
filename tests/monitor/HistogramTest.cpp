/*
 * Drives the graph widget through its setters and reads the outcome back from its options, its
 * samples, its texts or its rendered image. Each test builds its own graph, so nothing carries
 * over between them. The order of calls matters around the measurement unit: samples are stored in
 * the unit in force when they arrive, and changing the unit discards them, so tests choose the
 * unit first and add traffic afterwards. Values out of range meet two treatments, silent clamping
 * for history offsets and a failed assertion for step and tick settings.
 */
#include "monitor/Histogram.h"

#include "common/Assert.h"
#include "monitor/HistogramAverages.h"
#include "tests/monitor/DefaultLocale.h"

#include <gtest/gtest.h>

namespace {

TEST(Histogram, StartsWithItsDocumentedLook) {
    THistogram Graph;
    const THistogramOptions& Options = Graph.Options();
    EXPECT_EQ(Options.LineType, ltBars);
    EXPECT_EQ(Options.LineStep, 5);
    EXPECT_EQ(Options.MeasurementUnit, muBytes);
    // Kilo follows the unit: 1024 for bytes, 1000 for bits.
    EXPECT_EQ(Options.Format.Kilo, 1024u);
    EXPECT_EQ(Options.LabelIn, QStringLiteral("In"));
    EXPECT_EQ(Options.ColorIn, QColor(0, 0, 128));
    EXPECT_TRUE(Options.EnableGrid);
    EXPECT_TRUE(Options.EnableAverages);
    EXPECT_EQ(Graph.HistoryOffset(), 0);
    EXPECT_EQ(Graph.font().pointSize(), 8);
}

// A start offset, a step in either direction and the offset expected afterwards. A Back or Forward
// of 0 means that the call is not made at all.
struct TStepCase {
    TLineType LineType;
    int Start;
    int Back;
    int Forward;
    int Result;
};

void PrintTo(const TStepCase& Case, std::ostream* Out) {
    *Out << "type " << int(Case.LineType) << " from " << Case.Start << " back " << Case.Back
         << " forward " << Case.Forward;
}

class HistoryStepTest : public testing::TestWithParam<TStepCase> {};

TEST_P(HistoryStepTest, ClampsToTheKeptHistory) {
    const TStepCase& Case = GetParam();
    THistogram Graph;
    Graph.SetHistoryOffset(Case.Start);
    Graph.SetLineType(Case.LineType);
    if (Case.Back != 0)
        Graph.StepBack(Case.Back);
    if (Case.Forward != 0)
        Graph.StepForward(Case.Forward);
    EXPECT_EQ(Graph.HistoryOffset(), Case.Result);
}

// Bars stop at 39600, eleven hours of seconds, so 39580 + 60 is cut back; 30 - 60 stops at 0. The
// line and column cases make a full step to 1800 and from it. The numeric display has no history
// to move through, so its offset stays at 120 both ways.
INSTANTIATE_TEST_SUITE_P(Limits, HistoryStepTest,
                         testing::Values(TStepCase{ltBars, 39580, 60, 0, 39600},
                                         TStepCase{ltBars, 30, 0, 60, 0},
                                         TStepCase{ltPolyLine, 1740, 60, 0, 1800},
                                         TStepCase{ltColumns, 1800, 0, 60, 1740},
                                         TStepCase{ltNumeric, 120, 60, 0, 120},
                                         TStepCase{ltNumeric, 120, 0, 60, 120}));

TEST(Histogram, HistoryOffsetIsClampedToElevenHours) {
    THistogram Graph;
    // Offsets out of range are clamped without complaint, so a caller need not know the limit.
    Graph.SetHistoryOffset(50000);
    EXPECT_EQ(Graph.HistoryOffset(), HistogramMaxOffset);
    Graph.SetHistoryOffset(-5);
    EXPECT_EQ(Graph.HistoryOffset(), 0);
}

TEST(Histogram, RefusedValuesFailAnAssertionAndKeepTheOldValue) {
    THistogram Graph;
    // The check comes before the assignment: after two refused calls the default of 5 is still in
    // place.
    EXPECT_THROW(Graph.SetLineStep(0), EAssertionFailed);
    EXPECT_THROW(Graph.SetLineStep(-3), EAssertionFailed);
    EXPECT_EQ(Graph.Options().LineStep, 5);
    Graph.SetVertTickPeriod(60);
    EXPECT_THROW(Graph.SetVertTickPeriod(-1), EAssertionFailed);
    EXPECT_EQ(Graph.Options().VertTickPeriod, 60);
}

TEST(Histogram, BitsAreStoredEightTimesTheBytes) {
    THistogram Graph;
    Graph.SetMeasurementUnit(muBits);
    // AddSample takes bytes in either unit and multiplies by eight before storing, so readers of
    // the samples get bits: 3 bytes become 24.
    Graph.AddSample(1000, 3);
    EXPECT_EQ(Graph.Samples().Sample(skIn, 0), 8000u);
    EXPECT_EQ(Graph.Samples().Sample(skOut, 0), 24u);
    EXPECT_EQ(Graph.Options().Format.Kilo, 1000u);
}

TEST(Histogram, ChangingTheUnitClearsTheGraphChoosingItAgainDoesNot) {
    THistogram Graph;
    Graph.AddSample(100, 200);
    // Setting the unit already in use must not cost the user the recorded traffic.
    Graph.SetMeasurementUnit(muBytes);
    EXPECT_EQ(Graph.Samples().Count(), 1);
    // Stored numbers are bits or bytes with nothing to tell them apart, so a mixed history would
    // be drawn at the wrong height; a real change therefore starts empty.
    Graph.SetMeasurementUnit(muBits);
    EXPECT_EQ(Graph.Samples().Count(), 0);
    EXPECT_EQ(Graph.Samples().Sample(skIn, 0), 0u);
    Graph.AddSample(100, 200);
    Graph.SetMeasurementUnit(muBytes);
    EXPECT_EQ(Graph.Samples().Count(), 0);
    EXPECT_EQ(Graph.Options().Format.Kilo, 1024u);
}

TEST(Histogram, ClearForgetsEverySample) {
    THistogram Graph;
    for (int I = 0; I < 10; ++I)
        Graph.AddSample(I, I);
    Graph.Clear();
    EXPECT_EQ(Graph.Samples().Count(), 0);
    // The maximum over the full range would reveal an old value left in storage even with the
    // count at 0.
    EXPECT_EQ(Graph.Samples().Maximum(0, HistogramMaxIndex, 1), 0u);
}

TEST(Histogram, FormatsValuesInItsUnits) {
    THistogram Graph;
    // The C locale fixes the decimal point; another default could print 5,0.
    const TDefaultLocale Locale(QLocale::c());
    EXPECT_EQ(Graph.FormatValue(5120), QStringLiteral("5.0 K"));
    Graph.SetKScale(QStringLiteral("KB"));
    Graph.SetBScale(QStringLiteral("B"));
    EXPECT_EQ(Graph.FormatValue(5120), QStringLiteral("5.0 KB"));
    EXPECT_EQ(Graph.FormatValue(12), QStringLiteral("12 B"));
    Graph.SetMeasurementUnit(muBits);
    // The same names now go with a kilo of 1000, so 5000 reads 5.0 where bytes needed 5120.
    // Changing the unit leaves the names alone.
    EXPECT_EQ(Graph.FormatValue(5000), QStringLiteral("5.0 KB"));
}

// The window's graph names the rate on its scale and in its averages, in the
// unit chosen; the averages read 0 once cleared.
TEST(Histogram, RateUnitsAreNamedInTheChosenUnit) {
    const TDefaultLocale Locale(QLocale::c());
    // Bytes is the traffic fed in, Shown its text in the averages, and Large the text for
    // 1'000'000'000 in the stored unit. With bits, 1500 * 8 = 12000 gives 12 Kbit/s. With bytes,
    // 1'000'000'000 / 1024^3 is about 0.93, hence 0.9 GB/s.
    const struct {
        TMeasurementUnit Unit;
        std::uint64_t Bytes;
        const char* Shown;
        const char* Large;
    } Cases[] = {
        {muBits, 100, "800 bit/s", "1.0 Gbit/s"},
        {muBits, 1500, "12 Kbit/s", "1.0 Gbit/s"},
        {muBytes, 100, "100 B/s", "0.9 GB/s"},
        {muBytes, 5120, "5.0 KB/s", "0.9 GB/s"},
    };
    for (const auto& Case : Cases) {
        THistogram Graph;
        // With a mean over one sample, the single AddSample below shows its full rate; a window of
        // five would show a fifth of it.
        Graph.SetMaxMeanSamples(1);
        Graph.SetMeasurementUnit(Case.Unit);
        // Gets nothing but the graph, so it has to follow the choice of the unit whose names it
        // sets.
        NameRateUnits(Graph);
        Graph.AddSample(Case.Bytes, Case.Bytes);
        const TAveragesText Text = AveragesText(Graph.Options(), Graph.Samples());
        EXPECT_EQ(Text.In, QStringLiteral("In: ") + Case.Shown);
        EXPECT_EQ(Text.Out, QStringLiteral("Out: ") + Case.Shown);
        EXPECT_EQ(Graph.FormatValue(1'000'000'000), QLatin1String(Case.Large));
        Graph.ClearAverages();
        EXPECT_EQ(AveragesText(Graph.Options(), Graph.Samples()).In,
                  Case.Unit == muBits ? "In: 0 bit/s" : "In: 0 B/s");
    }
}

TEST(Histogram, TheValueStripWidensForLongerUnits) {
    THistogram Graph;
    Graph.SetKScale(QStringLiteral("K"));
    // Measured before the longer names are set, since the width follows the texts that must fit.
    const int Short = Graph.AxisWidth();
    Graph.SetKScale(QStringLiteral("KBytes/s"));
    Graph.SetMScale(QStringLiteral("MBytes/s"));
    Graph.SetGScale(QStringLiteral("GBytes/s"));
    EXPECT_GT(Graph.AxisWidth(), Short);
}

TEST(Histogram, GraphBitmapLeavesOutTheAveragesStrip) {
    THistogram Graph;
    Graph.resize(320, 200);
    Graph.AddSample(1000, 2000);
    // The image covers the widget without the averages strip, so it keeps the full width but loses
    // some of the 200 pixels of height.
    const QImage& WithStrip = Graph.GetGraphBitmap();
    EXPECT_EQ(WithStrip.width(), 320);
    EXPECT_GT(WithStrip.height(), 150);
    EXPECT_LT(WithStrip.height(), 200);
    Graph.SetEnableAverages(false);
    EXPECT_EQ(Graph.GetGraphBitmap().size(), QSize(320, 200));
    Graph.SetEnableAverages(true);
    // Overlaid averages take no strip of their own, so the graph has the whole height again
    // although they are enabled.
    Graph.SetOverlaid(true);
    EXPECT_EQ(Graph.GetGraphBitmap().size(), QSize(320, 200));
}

} // namespace
