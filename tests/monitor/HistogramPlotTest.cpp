/*
 * Paints traffic histograms into a small image and reads single pixels back to check bars, lines,
 * columns, marks and scale. Tests set Options and add samples, then call Paint, which builds a new
 * plot over the shared Bitmap and returns the area to look in. Samples are counted from the
 * newest, which stands at the right edge unless LeftToRight is set.
 */
#include "monitor/HistogramPlot.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <gtest/gtest.h>
#include <map>

namespace {

// All five colours differ, so a pixel's colour tells what was drawn there last.
const QColor Back(0, 0, 0);
const QColor Frame(192, 192, 192);
const QColor In(255, 10, 10);
const QColor Out(128, 255, 0);
const QColor Both(255, 151, 40);

class HistogramPlotTest : public testing::Test {
protected:
    HistogramPlotTest() : Bitmap(300, 120, QImage::Format_RGB32) {
        Options.BackColor = Back;
        Options.FrameColor = Frame;
        Options.ColorIn = In;
        Options.ColorOut = Out;
        Options.ColorBoth = Both;
        // The text height comes from the application's real font, so the size of the plot area can
        // vary between machines; tests take positions from the returned area.
        Metrics.GraphFont = QGuiApplication::font();
        Metrics.TextHeight = QFontMetrics(Metrics.GraphFont).height();
        Metrics.AxisWidth = 35;
    }

    // The background comes first and wipes the previous picture, so a test may paint repeatedly.
    // Marks go over the series. The grid is left out by default because its lines would change the
    // pixel counts.
    TPlotArea Paint(bool Grid = false) {
        THistogramPlot Plot(Bitmap, Options, Samples, Metrics);
        Plot.DrawBackground();
        Plot.DrawSeries();
        Plot.DrawMarks();
        if (Grid)
            Plot.DrawGrid(QTime(12, 0));
        return Plot.Area();
    }

    std::map<QRgb, int> ColumnColours(int X, const TPlotArea& Area) const {
        std::map<QRgb, int> Counts;
        // Indexing creates a missing colour with count 0. Callers rely on the same when they ask
        // for a colour that does not occur, which is why they keep the map non-const.
        for (int Y = Area.Top; Y < Area.Bottom; ++Y)
            ++Counts[Bitmap.pixel(X, Y)];
        return Counts;
    }

    void AddConstant(std::uint64_t InBytes, std::uint64_t OutBytes, int Seconds) {
        for (int I = 0; I < Seconds; ++I)
            Samples.Add(InBytes, OutBytes);
    }

    QImage Bitmap;
    THistogramOptions Options;
    THistogramSamples Samples;
    THistogramMetrics Metrics;
};

TEST_F(HistogramPlotTest, NoTrafficDrawsNothingAboveTheBottomAndNoValueLines) {
    THistogramPlot Plot(Bitmap, Options, Samples, Metrics);
    EXPECT_EQ(Plot.GridLines(), 0u);
    Plot.DrawBackground();
    Plot.DrawSeries();
    Plot.DrawGrid(QTime(12, 0));
    // Without traffic even the grid may leave nothing but frame and background colours in the
    // whole image.
    for (int Y = 0; Y < Bitmap.height(); ++Y)
        for (int X = 0; X < Bitmap.width(); ++X) {
            const QColor Pixel = Bitmap.pixelColor(X, Y);
            ASSERT_TRUE(Pixel == Back || Pixel == Frame) << X << "," << Y;
        }
}

TEST_F(HistogramPlotTest, BarsShowThePartCommonToBothDirectionsInTheThirdColour) {
    // 2000 and 1000 on the decimal grid: the common part is half of each bar.
    AddConstant(2048, 1024, 400);
    const TPlotArea Area = Paint();
    auto Counts = ColumnColours(Area.Right - 1, Area);
    // Incoming traffic is larger here, so its own colour shows above the common part, and outgoing
    // traffic lies wholly inside that part.
    EXPECT_EQ(Counts[Out.rgb()], 0);
    EXPECT_GT(Counts[Both.rgb()], 10);
    EXPECT_NEAR(Counts[In.rgb()], Counts[Both.rgb()], 1);
}

TEST_F(HistogramPlotTest, PolylinesDrawBothDirectionsWithoutTheCommonColour) {
    Options.LineType = ltPolyLine;
    AddConstant(1000, 500, 400);
    const TPlotArea Area = Paint();
    // With constant rates both lines are horizontal, so a column in the middle crosses each of
    // them in exactly one pixel.
    auto Counts = ColumnColours((Area.Left + Area.Right) / 2, Area);
    EXPECT_EQ(Counts[In.rgb()], 1);
    EXPECT_EQ(Counts[Out.rgb()], 1);
    EXPECT_EQ(Counts[Both.rgb()], 0);
}

TEST_F(HistogramPlotTest, ColumnsLeaveEveryGroupsFirstPixelColumnEmpty) {
    Options.LineType = ltColumns;
    Options.MaxMeanSamples = 5;
    AddConstant(1000, 0, 600);
    const TPlotArea Area = Paint();
    std::vector<int> Empty;
    // The lowest row of the plot is filled wherever a bar has any height, so a background pixel
    // there is a gap between columns.
    for (int X = Area.Left + 1; X < Area.Right; ++X)
        if (Bitmap.pixelColor(X, Area.Bottom - 1) == Back)
            Empty.push_back(X);
    ASSERT_GT(Empty.size(), 10u);
    // Gaps were collected from left to right, so each lies 5 pixels, the group's size, right of
    // the one before.
    for (std::size_t I = 1; I < Empty.size(); ++I)
        EXPECT_EQ(Empty[I - 1] - Empty[I], -5);
    EXPECT_EQ(Empty.back(), Area.Right - 1); // index 0, the newest, starts a group
}

TEST_F(HistogramPlotTest, SingleColumnsHaveNoGaps) {
    Options.LineType = ltColumns;
    // With 0 there are no groups, so no pixel column is given up as a gap.
    Options.MaxMeanSamples = 0;
    AddConstant(1000, 0, 600);
    const TPlotArea Area = Paint();
    for (int X = Area.Left + 1; X < Area.Right; ++X)
        EXPECT_EQ(Bitmap.pixelColor(X, Area.Bottom - 1), In) << X;
}

TEST_F(HistogramPlotTest, TheNewestSampleIsAtTheChosenEdge) {
    // A hundred idle seconds and then one with traffic: a single pixel column is lit, and its
    // neighbour shows which side the older samples are on.
    AddConstant(0, 0, 100);
    Samples.Add(1000, 0);
    TPlotArea Area = Paint();
    EXPECT_EQ(Bitmap.pixelColor(Area.Right - 1, Area.Bottom - 1), In);
    EXPECT_EQ(Bitmap.pixelColor(Area.Right - 2, Area.Bottom - 1), Back);

    Options.LeftToRight = true;
    Area = Paint();
    EXPECT_EQ(Bitmap.pixelColor(Area.Left + 1, Area.Bottom - 1), In);
    EXPECT_EQ(Bitmap.pixelColor(Area.Left + 2, Area.Bottom - 1), Back);
}

TEST_F(HistogramPlotTest, TheHistoryOffsetMovesOlderSamplesToTheEdge) {
    Samples.Add(1000, 0);
    AddConstant(0, 0, 60);
    // The one sample with traffic has 60 newer ones, so its index is 60, and an offset of 60
    // brings it to the edge where index 0 would stand.
    Options.HistoryOffset = 60;
    const TPlotArea Area = Paint();
    EXPECT_EQ(Bitmap.pixelColor(Area.Right - 1, Area.Bottom - 1), In);
}

TEST_F(HistogramPlotTest, TheScaleEndsAtTheFirstGridLineAboveTheData) {
    AddConstant(5120, 0, 300);
    THistogramPlot Plot(Bitmap, Options, Samples, Metrics);
    ASSERT_GT(Plot.GridLines(), 0u);
    // The scale's top is the first grid line at or above the largest sample.
    const std::uint64_t Step = Plot.ScaleTop() / Plot.GridLines();
    EXPECT_GE(Plot.ScaleTop(), 5120u);
    // One grid step lower would fall short of the data, so the scale has no spare step.
    EXPECT_LT(Plot.ScaleTop() - Step, 5120u);
}

TEST_F(HistogramPlotTest, AFixedMaximumClipsTallerBarsAtThePlotsTop) {
    // The data is a thousand times the maximum; the bar has to fill the column exactly, with no
    // grid line to take pixels from it.
    Options.MaxValue = 100;
    Options.EnableGrid = false;
    AddConstant(100'000, 0, 10);
    const TPlotArea Area = Paint();
    auto Counts = ColumnColours(Area.Right - 1, Area);
    EXPECT_EQ(Counts[In.rgb()], Area.Height());
}

TEST(HistoryOffsetText, NamesHoursMinutesAndSeconds) {
    THistogramOptions Options;
    // Units start at the largest one that is not zero, and the smaller ones follow even when zero:
    // 3661 is 3600 + 60 + 1, and 7200 still names its 0 minutes and 0 seconds.
    for (const auto& [Offset, Text] : std::map<int, QString>{{60, "-1 min 0 s"},
                                                             {45, "-45 s"},
                                                             {3661, "-1 h 1 min 1 s"},
                                                             {7200, "-2 h 0 min 0 s"}}) {
        Options.HistoryOffset = Offset;
        EXPECT_EQ(HistoryOffsetText(Options), Text) << Offset;
    }
}

// A mark stands where the change happened, between the samples on either side,
// over the whole height of the plot, and moves into the past with them.
TEST_F(HistogramPlotTest, MarksAreVerticalLinesBetweenTheirSamples) {
    const QColor Mark(0, 160, 255);
    Options.MarkColor = Mark;
    AddConstant(2048, 1024, 50);
    // The mark falls between the 50 samples before it and the 10 after it.
    Samples.Mark();
    AddConstant(2048, 1024, 10);
    for (const bool LeftToRight : {false, true}) {
        SCOPED_TRACE(LeftToRight ? "left to right" : "right to left");
        Options.LeftToRight = LeftToRight;
        const TPlotArea Area = Paint();
        int MarkedColumns = 0;
        for (int X = Area.Left + 1; X < Area.Right; ++X)
            if (ColumnColours(X, Area)[Mark.rgb()] > 0) {
                ++MarkedColumns;
                // The ten newer samples take the ten columns at the newest edge, so the mark
                // stands in the column right behind them, counted from whichever side is the
                // newest.
                const int Expected = LeftToRight ? Area.Left + 1 + 10 : Area.Right - 1 - 10;
                EXPECT_EQ(X, Expected);
                EXPECT_EQ(ColumnColours(X, Area)[Mark.rgb()], Area.Height() - 1);
            }
        EXPECT_EQ(MarkedColumns, 1);
    }
    Options.LeftToRight = false;
    // The view now begins 20 samples back, while the mark is only 10 back, so it must vanish and
    // not stick to the edge.
    Options.HistoryOffset = 20;
    // Within this test Back is now a plot area and hides the background colour of the same name.
    const TPlotArea Back = Paint();
    for (int X = Back.Left + 1; X < Back.Right; ++X)
        ASSERT_EQ(ColumnColours(X, Back)[Mark.rgb()], 0) << "a mark newer than the view";
}

} // namespace
