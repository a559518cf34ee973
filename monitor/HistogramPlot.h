#pragma once
// One paint of the traffic graph's plot into its off-screen bitmap: the
// background and frame, the plot rectangle and its scale, the series, the
// grid with value labels and clock-time ticks, and how far back the view is.
// Built for each paint from the graph's options and history.
#include "monitor/HistogramOptions.h"
#include "monitor/HistogramSamples.h"

#include <QFont>
#include <QImage>
#include <QPolygon>
#include <QTime>

// Sizes the graph measures once, at creation or when its units change.
struct THistogramMetrics {
    int AxisWidth = 0;
    int TextHeight = 0;
    QFont GraphFont;
};

// The rectangle series are drawn in, as left, top, right and bottom edges.
struct TPlotArea {
    bool AxisOnLeft = false;
    bool AxisOnRight = false;
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;
    int Height() const { return Bottom - Top; }
};

// How far back the view is, as "-1 h 2 min 3 s" in the options' unit labels.
QString HistoryOffsetText(const THistogramOptions& Options);

class THistogramPlot final {
public:
    THistogramPlot(QImage& Bitmap, const THistogramOptions& Options,
                   const THistogramSamples& Samples, const THistogramMetrics& Metrics);

    const TPlotArea& Area() const { return FArea; }
    // Top of the scale in decimal units, and the value lines of a linear grid.
    std::uint64_t ScaleTop() const { return FScaleTop; }
    std::uint64_t GridLines() const { return FLines; }

    void DrawBackground();
    void DrawSeries();
    void DrawMarks();
    void DrawGrid(const QTime& Now);
    void DrawOffsetText();

private:
    std::uint64_t VisibleMaximum() const;
    void ComputeArea();
    void ComputeScale();
    int Y(std::uint64_t Value) const;
    // Where sample Index is drawn.
    int X(int Index) const;
    // One point per visited index, newest first.
    QPolygon SeriesPoints(TSeriesKind Series) const;
    void DrawOneSeries(TSeriesKind Series, const QColor& Color);
    void DrawValueLines();
    void DrawValueLine(int Y, std::uint64_t DecimalValue);
    void DrawTicks(const QTime& Now);
    int TimeStripHeight() const;

    QImage& FBitmap;
    const THistogramOptions& FOptions;
    const THistogramSamples& FSamples;
    const THistogramMetrics& FMetrics;
    TPlotArea FArea;
    std::uint64_t FScaleTop = 0;
    std::uint64_t FStep = 0;
    std::uint64_t FLines = 0;
    int FDecades = 0;
    int FUsableHeight = 0;
    double FValuePerPixel = 0.0;
};
