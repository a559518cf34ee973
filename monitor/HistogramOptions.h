#pragma once
// Everything that decides how the traffic graph looks, with the values a new
// graph starts with. The graph owns one; painting only reads it.
#include "monitor/HistogramFormat.h"
#include "monitor/HistogramTypes.h"

#include <QColor>
#include <QImage>
#include <QString>
#include <cstdint>

struct THistogramOptions {
    bool TimeStamp = false;
    bool AxisAtStart = false;
    bool EnableDrawOffset = true;
    QImage BackImage;
    QColor BackColor = QColor(255, 255, 255);
    QColor FrameColor = QColor(192, 192, 192);
    QColor TickColor = QColor(128, 128, 128);
    QColor ColorIn = QColor(0, 0, 128);
    QColor ColorOut = QColor(0, 128, 0);
    QColor ColorBoth = QColor(0, 0, 128);
    QColor TextColor = QColor(0, 0, 0);
    QColor GradColor = QColor(170, 170, 255);
    QColor MarkColor = QColor(0, 160, 255);
    bool EnableGrid = true;
    int VertTickPeriod = 0;
    bool EnableAverages = true;
    bool EnableGradient = false;
    bool TwoRowAverages = false;
    QString LabelIn = QStringLiteral("In");
    QString LabelOut = QStringLiteral("Out");
    std::uint64_t MaxValue = 0;
    bool Smooth = false;
    bool LeftToRight = false;
    TMeasurementUnit MeasurementUnit = muBytes;
    TLineType LineType = ltBars;
    int LineStep = 5;
    int LineWidth = 1;
    // Units, decimals, range and the kilo of the measurement unit.
    TValueFormat Format;
    QString MinLabel = QStringLiteral("min");
    QString SecLabel = QStringLiteral("s");
    QString HourLabel = QStringLiteral("h");
    int HistoryOffset = 0;
    bool FramedGraph = true;
    bool OuterFrame = false;
    bool MonochromeLabels = false;
    bool UseAlpha = false;
    bool Overlaid = false;
    std::uint32_t MaxMeanSamples = 0;
    bool Logarithmic = false;

    // Samples per moving mean; a single sample when MaxMeanSamples is 0.
    int MeanWindow() const;
    // Columns per group of ltColumns.
    int ColumnGroup() const;
    // Pixels per sample.
    int Step() const { return LineType == ltPolyLine ? LineStep : 1; }
};
