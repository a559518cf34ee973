// Renders the graph as the main window sets it up, fed with made-up traffic,
// to PNG files under the build folder for a person to look at. Each picture
// must show the traffic in the colours its kind of plot uses.
#include "monitor/Histogram.h"

#include <QDir>
#include <QFont>
#include <QPixmap>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <vector>

namespace {

// The pixel counts compare with these exact values, so the three must differ from each other and
// from the frame, text and background colours set below.
const QColor In(255, 10, 10), Out(128, 255, 0), Both(255, 151, 40);

// Download bursts on a steady upload, with a quiet minute in the middle.
void Feed(THistogram& Graph, int Seconds) {
    // One pass is one second of traffic. The numbers come from the index alone, so every run draws
    // the same curve.
    for (int I = 0; I < Seconds; ++I) {
        // With 1200 seconds this covers 601 to 659, where both directions are 0.
        const bool Quiet = I > Seconds / 2 && I < Seconds / 2 + 60;
        // Runs between 0 and 1 with a period of about 145 seconds. Squaring it below narrows the
        // peaks and widens the lows, so incoming traffic moves between 40'000 and 220'000.
        const double Wave = 0.5 + 0.5 * std::sin(I / 23.0);
        const auto In = Quiet ? 0 : static_cast<std::uint64_t>(40'000 + 180'000 * Wave * Wave);
        // Steps through 30'000, 50'000 and 70'000, seven seconds each. Incoming traffic falls
        // below the upper steps at its lows and rises far above them at its peaks, so either
        // direction can be the larger one.
        const auto Out = Quiet ? 0 : static_cast<std::uint64_t>(30'000 + 20'000 * ((I / 7) % 3));
        Graph.AddSample(In, Out);
    }
}

// The common starting point of all pictures. It runs before a case's own Setup, which can
// therefore override anything set here.
void SetUpAsTheMainWindowDoes(THistogram& Graph) {
    Graph.SetFramedGraph(true);
    Graph.SetFrameColor(QColor(192, 192, 192));
    Graph.SetBackColor(Qt::black);
    Graph.SetColorIn(In);
    Graph.SetColorOut(Out);
    Graph.SetColorBoth(Both);
    Graph.SetTextColor(QColor(192, 192, 192));
    // With one sample per second, a tick every 60 samples marks the minutes.
    Graph.SetVertTickPeriod(60);
    Graph.SetOuterFrame(true);
    Graph.SetMaxMeanSamples(5);
    Graph.SetAxisAtStart(true);
    Graph.SetTimeStamp(true);
}

// Draws the widget into a PNG and returns its path. grab renders a widget that was never shown, so
// no window has to open. A failed save is recorded without stopping the test, and the size check
// in the caller then fails as well.
QString Shoot(THistogram& Graph, const char* Name) {
    QDir().mkpath(QStringLiteral(LINKBENCH_SCREENSHOT_DIR));
    // The folder macro has to be a string literal, as it is joined with the file name pattern at
    // compile time.
    QString FileName = QStringLiteral(LINKBENCH_SCREENSHOT_DIR "/%1.png").arg(Name);
    EXPECT_TRUE(Graph.grab().save(FileName)) << FileName.toStdString();
    return FileName;
}

struct TShot {
    // Serves as both file name and test name, so it must be unique among the cases and hold only
    // letters, digits and underscores.
    const char* Name;
    // Brings the graph into the state to be drawn, including its samples; without a call to Feed
    // the plot would be empty.
    std::function<void(THistogram&)> Setup;
    // Colours the traffic must paint, and colours this kind of plot never uses.
    std::vector<QColor> Shows;
    // Empty by default, so a case that makes no claim about absent colours can leave it out.
    std::vector<QColor> Hides = {};
};

// Counts exact matches only. Pixels blended at smoothed edges or by a gradient have other values
// and do not add to the count.
int Pixels(const QImage& Picture, const QColor& Colour) {
    int Count = 0;
    for (int Y = 0; Y < Picture.height(); ++Y)
        for (int X = 0; X < Picture.width(); ++X)
            Count += Picture.pixel(X, Y) == Colour.rgb();
    return Count;
}

void PrintTo(const TShot& Shot, std::ostream* Out) {
    *Out << Shot.Name;
}

class HistogramScreenshot : public testing::TestWithParam<TShot> {};

TEST_P(HistogramScreenshot, RendersAPicture) {
    THistogram Graph;
    SetUpAsTheMainWindowDoes(Graph);
    Graph.resize(720, 260);
    GetParam().Setup(Graph);
    // The picture is read back from the file, not taken from the grabbed image, so the checks
    // cover what a person will open. An unreadable file gives an empty image, which the size check
    // catches.
    const QImage Read(Shoot(Graph, GetParam().Name));
    // Holds at a device pixel ratio of 1; grab scales its result by that ratio.
    EXPECT_EQ(Read.size(), QSize(720, 260));
    // A few hundred pixels: more than a legend or a stray line would paint.
    for (const QColor& Colour : GetParam().Shows)
        EXPECT_GT(Pixels(Read, Colour), 200) << Colour.name().toStdString();
    // A single pixel is enough to fail here, unlike the tolerant threshold above.
    for (const QColor& Colour : GetParam().Hides)
        EXPECT_EQ(Pixels(Read, Colour), 0) << Colour.name().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Pictures, HistogramScreenshot,
                         testing::Values(TShot{"histogram",
                                               [](THistogram& Graph) { Feed(Graph, 1200); },
                                               {In, Out, Both}},
                                         TShot{"histogram_polyline",
                                               [](THistogram& Graph) {
                                                   // The unit has to be chosen before Feed, because
                                                   // changing it empties the graph.
                                                   Graph.SetMeasurementUnit(muBits);
                                                   Graph.SetLineType(ltPolyLine);
                                                   Feed(Graph, 1200);
                                               },
                                               {In, Out},
                                               {Both}},
                                         TShot{"histogram_columns",
                                               [](THistogram& Graph) {
                                                   Graph.SetLineType(ltColumns);
                                                   Feed(Graph, 1200);
                                               },
                                               {In, Out}},
                                         TShot{"histogram_back",
                                               [](THistogram& Graph) {
                                                   Feed(Graph, 1200);
                                                   // Two steps of 60 move the view 120 samples into the
                                                   // past.
                                                   Graph.StepBack(60);
                                                   Graph.StepBack(60);
                                               },
                                               {In, Out, Both}},
                                         TShot{"histogram_options",
                                               [](THistogram& Graph) {
                                                   // Many options in one picture, to see them work
                                                   // together. The outgoing colour is not among those
                                                   // this case requires.
                                                   Graph.SetLeftToRight(true);
                                                   Graph.SetLogarithmic(true);
                                                   Graph.SetOverlaid(true);
                                                   Graph.SetEnableGradient(true);
                                                   Graph.SetGradColor(QColor(0, 0, 96));
                                                   Graph.SetSmooth(true);
                                                   // Overrides the shared set-up, which turned the time
                                                   // stamp on.
                                                   Graph.SetTimeStamp(false);
                                                   Graph.SetKScale(QStringLiteral("KB/s"));
                                                   Graph.SetMScale(QStringLiteral("MB/s"));
                                                   Graph.SetGScale(QStringLiteral("GB/s"));
                                                   Feed(Graph, 1200);
                                                   Graph.SetHistoryOffset(125);
                                               },
                                               {In, Both}},
                                         TShot{"histogram_numeric",
                                               [](THistogram& Graph) {
                                                   Graph.SetLineType(ltNumeric);
                                                   // Large digits have strokes wide enough to hold
                                                   // pixels of the pure colour; thin ones could consist
                                                   // mostly of blended edges and miss the threshold.
                                                   Graph.setFont(
                                                       QFont(QStringLiteral("Tahoma"), 28));
                                                   Feed(Graph, 1200);
                                               },
                                               {In, Out}}),
                         [](const testing::TestParamInfo<TShot>& Info) { return Info.param.Name; });

} // namespace
