// The effect chart's entries as notifications arrive, and its picture checked
// pixel by pixel on the rendered image.
#include "monitor/EffectChart.h"

#include "monitor/Contrast.h"

#include <QCoreApplication>
#include <QImage>
#include <QPixmap>
#include <algorithm>
#include <gtest/gtest.h>
#include <thread>
#include <utility>
#include <vector>

namespace {

using TNotification = std::pair<TEffectMessage, uintptr_t>;

void Feed(TEffectChart& Chart, const std::vector<TNotification>& Notifications) {
    for (const auto& [Message, WParam] : Notifications)
        Chart.Receive(Message, WParam);
}

// One sequence of notifications and the entries it must leave. An entry holds the delay in its
// upper 16 bits and the effect flags in its lowest bits.
struct TEntriesCase {
    const char* Name;
    std::vector<TNotification> Notifications;
    // Newest first.
    std::vector<uint32_t> Expected;
};

// GoogleTest finds this overload by the argument's type and prints the case's name instead of its
// raw bytes.
void PrintTo(const TEntriesCase& Case, std::ostream* Out) {
    *Out << Case.Name;
}

class EffectChartEntries : public testing::TestWithParam<TEntriesCase> {};

TEST_P(EffectChartEntries, HoldDelayAndFlagsNewestFirst) {
    TEffectChart Chart;
    Feed(Chart, GetParam().Notifications);
    const std::vector<uint32_t>& Expected = GetParam().Expected;
    for (size_t Index = 0; Index < Expected.size(); ++Index)
        EXPECT_EQ(Chart.Entries()[Index], Expected[Index]) << "entry " << Index;
    // The entry behind the expected ones must still be zero, so an effect that wrongly opened an
    // entry of its own would be noticed.
    EXPECT_EQ(Chart.Entries()[Expected.size()], 0u);
}

// A packet opens a new entry and the effects after it set flags in that entry: loss 1, duplicate
// 2, reorder 4, corrupt 8. Corrupt and duplicate after the first packet give 8 + 2 = 0x0a, and the
// packet that follows starts again without flags. A delay of 0x12345 loses its top digit and is
// kept as 0x2345.
INSTANTIATE_TEST_SUITE_P(
    Sequences, EffectChartEntries,
    testing::Values(TEntriesCase{"DelayOnly", {{CM_EFFECT_PACKET, 250}}, {250u << 16}},
                    TEntriesCase{
                        "LowSixteenBitsOfTheDelay", {{CM_EFFECT_PACKET, 0x12345}}, {0x2345u << 16}},
                    TEntriesCase{"EachEffectItsFlag",
                                 {{CM_EFFECT_PACKET, 10},
                                  {CM_EFFECT_LOSS, 0},
                                  {CM_EFFECT_PACKET, 20},
                                  {CM_EFFECT_DUPLICATE, 0},
                                  {CM_EFFECT_PACKET, 30},
                                  {CM_EFFECT_REORDER, 0},
                                  {CM_EFFECT_PACKET, 40},
                                  {CM_EFFECT_CORRUPT, 0}},
                                 {(40u << 16) | 0x08, (30u << 16) | 0x04, (20u << 16) | 0x02,
                                  (10u << 16) | 0x01}},
                    TEntriesCase{"SeveralEffectsOnOnePacket",
                                 {{CM_EFFECT_PACKET, 0},
                                  {CM_EFFECT_CORRUPT, 0},
                                  {CM_EFFECT_DUPLICATE, 0},
                                  {CM_EFFECT_PACKET, 5}},
                                 {5u << 16, 0x0a}}),
    [](const testing::TestParamInfo<TEntriesCase>& Info) { return Info.param.Name; });

// Packet numbers double as delays, so an entry tells which packet it holds. After 5000 packets
// entry 0 is number 5000 and entry 4095 is number 905; the 904 before it have been overwritten.
TEST(EffectChart, KeepsTheLast4096Packets) {
    TEffectChart Chart;
    for (uint32_t Packet = 1; Packet <= 5000; ++Packet)
        Chart.Receive(CM_EFFECT_PACKET, Packet);
    EXPECT_EQ(TEffectEntries::Delay(Chart.Entries()[0]), 5000);
    EXPECT_EQ(TEffectEntries::Delay(Chart.Entries()[4095]), 5000 - 4095);
}

TEST(EffectChart, NotificationsPostedFromAnotherThreadArriveInOrder) {
    TEffectChart Chart;
    std::thread Engine([&] {
        for (uintptr_t Delay = 1; Delay <= 100; ++Delay)
            TEffectChart::Post(Chart, CM_EFFECT_PACKET, Delay);
        TEffectChart::Post(Chart, CM_EFFECT_LOSS, 0);
    });
    // After the join all 101 notifications are queued, and none is delivered yet because this
    // thread has not processed events since.
    Engine.join();
    EXPECT_EQ(Chart.Entries()[0], 0u) << "nothing happens before the GUI thread runs";
    QCoreApplication::sendPostedEvents(&Chart);
    // The loss was posted last and has to land on the packet with delay 100; the first packet,
    // with delay 1, is then 99 entries back. Both hold only if the order of posting was kept.
    EXPECT_EQ(Chart.Entries()[0], (100u << 16) | 0x01);
    EXPECT_EQ(Chart.Entries()[99], 1u << 16);
}

// Lit pixels of one column inside a row's plot area.
int LitHeight(const QImage& Image, const QRect& Plot, int X) {
    int Lit = 0;
    // QRect's bottom is the last row inside the rectangle, hence the inclusive comparison.
    // Whatever is not pure black counts as lit.
    for (int Y = Plot.top(); Y <= Plot.bottom(); ++Y)
        Lit += Image.pixelColor(X, Y) != Qt::black;
    return Lit;
}

class EffectChartPicture : public testing::Test {
protected:
    void SetUp() override {
        // Rows of 24 pixels, so plot areas of 20.
        Chart.resize(400, 140);
    }
    // grab paints the widget into a pixmap, so the chart need not be shown on a screen.
    QImage Render() { return Chart.grab().toImage(); }

    TEffectChart Chart;
};

TEST_F(EffectChartPicture, LatencyBarsAreScaledToTheLargestDelay) {
    // The newest packet, 99, is drawn in the rightmost column, so packet 89 stands 99 - 89 = 10
    // columns further left. Its 500 ms fill the 20 pixels, and the 100 ms of the others give 100 /
    // 500 * 20 = 4.
    for (int Packet = 0; Packet < 100; ++Packet)
        Chart.Receive(CM_EFFECT_PACKET, Packet == 89 ? 500 : 100);
    const QImage Image = Render();
    const QRect Plot = Chart.RowRect(0);
    ASSERT_EQ(Plot.height(), 20);
    EXPECT_EQ(LitHeight(Image, Plot, Plot.right() - 10), 20) << "the 500 ms packet";
    // The newest and the oldest packet and both neighbours of the tall bar; column 100 below is
    // the first one without a packet.
    for (int Column : {0, 9, 11, 99})
        EXPECT_EQ(LitHeight(Image, Plot, Plot.right() - Column), 4) << Column;
    EXPECT_EQ(LitHeight(Image, Plot, Plot.right() - 100), 0);
    EXPECT_EQ(Image.pixelColor(Plot.right() - 10, Plot.bottom()), TEffectChart::RowColor(0));
}

TEST_F(EffectChartPicture, ALostPacketTicksTheLossRowOnly) {
    // Delays of 0 keep the latency row dark. The third packet moves the lost one to column 1, so
    // the tick is seen to travel with its packet while the newest column stays empty in all rows.
    Chart.Receive(CM_EFFECT_PACKET, 0);
    Chart.Receive(CM_EFFECT_LOSS, 0);
    Chart.Receive(CM_EFFECT_PACKET, 0);
    const QImage Image = Render();
    for (int Row = 0; Row < TEffectChart::RowCount; ++Row) {
        const QRect Plot = Chart.RowRect(Row);
        EXPECT_EQ(LitHeight(Image, Plot, Plot.right() - 1), Row == 1 ? Plot.height() : 0) << Row;
        EXPECT_EQ(LitHeight(Image, Plot, Plot.right()), 0) << Row;
    }
    EXPECT_EQ(Image.pixelColor(Chart.RowRect(1).right() - 1, Chart.RowRect(1).top()),
              TEffectChart::RowColor(1));
}

// Fills three rows besides the delays, clears, and then looks at every plot column of every row,
// not just at the entries.
TEST_F(EffectChartPicture, ClearLeavesEveryRowBlack) {
    for (int Packet = 0; Packet < 50; ++Packet) {
        Chart.Receive(CM_EFFECT_PACKET, 30);
        Chart.Receive(CM_EFFECT_DUPLICATE, 0);
        Chart.Receive(CM_EFFECT_REORDER, 0);
    }
    Chart.Clear();
    EXPECT_EQ(Chart.Entries()[0], 0u);
    const QImage Image = Render();
    for (int Row = 0; Row < TEffectChart::RowCount; ++Row) {
        const QRect Plot = Chart.RowRect(Row);
        for (int X = Plot.left(); X <= Plot.right(); ++X)
            ASSERT_EQ(LitHeight(Image, Plot, X), 0) << Row << " " << X;
    }
}

TEST_F(EffectChartPicture, AWideChartShowsAtMost4096Columns) {
    Chart.resize(4300, 140);
    // Every packet is corrupt, so row 4 would be lit over its whole width if the chart had an
    // entry for each column. With 4096 entries the last lit column is 4095 left of the right edge.
    for (int Packet = 0; Packet < 5000; ++Packet) {
        Chart.Receive(CM_EFFECT_PACKET, 0);
        Chart.Receive(CM_EFFECT_CORRUPT, 0);
    }
    const QImage Image = Render();
    const QRect Plot = Chart.RowRect(4);
    ASSERT_GT(Plot.width(), 4096);
    EXPECT_EQ(LitHeight(Image, Plot, Plot.right() - 4095), Plot.height());
    EXPECT_EQ(LitHeight(Image, Plot, Plot.right() - 4096), 0);
    EXPECT_EQ(LitHeight(Image, Plot, Plot.left()), 0);
}

// Each caption stands left of its row in its row's hue, and its strongest
// pixel reads on the background with at least the contrast ordinary text
// needs; the marks keep the row's own colour.
TEST_F(EffectChartPicture, CaptionsStandLeftOfTheRowsReadablyInTheirHues) {
    const QImage Image = Render();
    const QColor Background = Image.pixelColor(5, 5);
    EXPECT_EQ(Background, QColor(51, 51, 51));
    for (int Row = 0; Row < TEffectChart::RowCount; ++Row) {
        const QRect Plot = Chart.RowRect(Row);
        // 1.0 is the lowest ratio there is, that of a colour with itself, so a strip without any
        // text fails the check.
        double Best = 1.0;
        bool Found = false;
        // The search stays left of the plot, so marks and frame pixels cannot pass for the
        // caption.
        for (int X = 10; X < Plot.left() - 1; ++X)
            for (int Y = Plot.top() - 2; Y <= Plot.bottom(); ++Y) {
                const QColor Pixel = Image.pixelColor(X, Y);
                // Smoothed glyph edges blend with the background and have less contrast, so the
                // strongest pixel is the one that counts.
                Best = std::max(Best, ContrastRatio(Pixel, Background));
                Found = Found || Pixel == TEffectChart::CaptionColor(Row);
            }
        const std::string Caption = TEffectChart::RowCaption(Row).toStdString();
        EXPECT_TRUE(Found) << Caption;
        EXPECT_GE(Best, ReadableContrast) << Caption;
        // The caption colour may differ from the row's in lightness, but its hue has to stay
        // within 3 degrees.
        EXPECT_NEAR(TEffectChart::CaptionColor(Row).hue(), TEffectChart::RowColor(Row).hue(), 3)
            << Caption;
    }
    // This red has a ratio of only 2.15 on the chart's background, as the Contrast test below
    // shows, so its caption cannot simply reuse it.
    EXPECT_EQ(TEffectChart::RowColor(1), QColor(204, 0, 0));
    EXPECT_EQ(TEffectChart::RowCaption(0), "Latency");
    EXPECT_EQ(TEffectChart::RowCaption(1), "Loss");
    EXPECT_EQ(TEffectChart::RowCaption(4), "Corruption");
    EXPECT_EQ(Image.pixelColor(0, 0), QColor(Qt::gray));
}

// The ratio is (lighter + 0.05) / (darker + 0.05) in relative luminance: white on black is 1.05 /
// 0.05 = 21, and equal colours give 1. The order of the arguments must not matter, so each pair is
// tried both ways.
TEST(Contrast, RatiosOfKnownPairs) {
    const struct {
        QColor A, B;
        double Ratio;
    } Cases[] = {
        {Qt::black, Qt::white, 21.0},
        {QColor(51, 51, 51), QColor(51, 51, 51), 1.0},
        {QColor(204, 0, 0), QColor(51, 51, 51), 2.15},
        {QColor(118, 118, 118), Qt::white, 4.54},
    };
    for (const auto& Case : Cases) {
        EXPECT_NEAR(ContrastRatio(Case.A, Case.B), Case.Ratio, 0.01) << Case.Ratio;
        EXPECT_NEAR(ContrastRatio(Case.B, Case.A), Case.Ratio, 0.01) << Case.Ratio;
    }
    // Dark, light and middle backgrounds, with colours that are partly close to them, such as 60
    // on 51, so that the colour has to be moved towards light or towards dark to become readable.
    for (const QColor& Back : {QColor(51, 51, 51), QColor(240, 240, 240), QColor(128, 128, 128)})
        for (const QColor& Color : {QColor(204, 0, 0), QColor(255, 165, 0), QColor(60, 60, 60)})
            EXPECT_GE(ContrastRatio(ReadableOn(Color, Back), Back), ReadableContrast)
                << Color.name().toStdString() << " on " << Back.name().toStdString();
    EXPECT_EQ(ReadableOn(Qt::white, Qt::black), QColor(Qt::white)) << "readable as it is";
}

} // namespace
