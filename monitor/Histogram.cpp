/*
 * Keeps the traffic samples and paints them through two off-screen bitmaps, one for the plot and
 * one for the averages. AveragesHeight splits the widget's height between them: all of it for the
 * averages in numeric style, none when they are off or overlaid on a plot. A paint renders both
 * bitmaps and then copies them to the screen, while GetGraphBitmap renders the plot alone for a
 * caller. Samples are stored in the chosen unit, so a change of unit discards them.
 */
#include "monitor/Histogram.h"

#include "common/Assert.h"
#include "gui/Common.h"
#include "monitor/HistogramAverages.h"

#include <QFontMetrics>
#include <QPainter>
#include <QTime>
#include <algorithm>

namespace {

QImage::Format BitmapFormat(bool UseAlpha) {
    return UseAlpha ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
}

// The buffer is reused while size and format stay the same, and a new one starts with undefined
// pixels, so whoever draws must first fill it. A width or height of zero or less leaves a null
// image, which the render methods test for before drawing.
void Resize(QImage& Bitmap, int Width, int Height, QImage::Format Format) {
    if (Width <= 0 || Height <= 0)
        Bitmap = QImage();
    else if (Bitmap.size() != QSize(Width, Height) || Bitmap.format() != Format)
        Bitmap = QImage(Width, Height, Format);
}

// A partly transparent background image leaves partly transparent pixels;
// an owner compositing the picture by its alpha expects it opaque.
void MakeOpaque(QImage& Bitmap) {
    for (int Y = 0; Y < Bitmap.height(); ++Y) {
        auto* Row = reinterpret_cast<QRgb*>(Bitmap.scanLine(Y));
        // The pixels are premultiplied, so raising alpha alone gives the colour as seen over
        // black: 0x80400000 becomes 0xFF400000.
        for (int X = 0; X < Bitmap.width(); ++X)
            Row[X] |= 0xFF000000u;
    }
}

} // namespace

THistogram::THistogram(QWidget* Parent) : QWidget(Parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    const QFont Small(QStringLiteral("Tahoma"), 8);
    setFont(Small);
    // The font must be in place before AxisWidthForLabels measures with it.
    FMetrics.GraphFont = Small;
    FMetrics.TextHeight = QFontMetrics(FMetrics.GraphFont).height();
    // 35 pixels hold the labels in Tahoma; wider substitutes get the strip they need.
    FMetrics.AxisWidth = std::max(ScaleForDpi(35), AxisWidthForLabels());
}

void THistogram::AddSample(std::uint64_t BytesIn, std::uint64_t BytesOut) {
    // With bits as the unit, 1500 bytes are stored as 12000. The samples do not record their unit.
    const std::uint64_t Factor = FOptions.MeasurementUnit == muBits ? 8 : 1;
    FSamples.Add(BytesIn * Factor, BytesOut * Factor);
    update();
}

void THistogram::AddMark() {
    FSamples.Mark();
    update();
}

void THistogram::Clear() {
    FSamples.Clear();
    update();
}

void THistogram::ClearAverages() {
    FSamples.RestartAverages();
    update();
}

void THistogram::StepBack(int Seconds) {
    // Numeric style has no plot to scroll. Elsewhere SetHistoryOffset keeps the sum between 0 and
    // HistogramMaxOffset, so stepping too far stops at the end.
    if (FOptions.LineType != ltNumeric)
        SetHistoryOffset(FOptions.HistoryOffset + Seconds);
}

void THistogram::StepForward(int Seconds) {
    if (FOptions.LineType != ltNumeric)
        SetHistoryOffset(FOptions.HistoryOffset - Seconds);
}

QString THistogram::FormatValue(std::uint64_t Value) const {
    // The leading :: reaches the free function; without it the name would find this member, which
    // takes one argument.
    return ::FormatValue(Value, FOptions.Format);
}

void THistogram::SetVertTickPeriod(int Value) {
    LB_ASSERT(Value >= 0);
    Store(FOptions.VertTickPeriod, Value);
}

void THistogram::SetMeasurementUnit(TMeasurementUnit Value) {
    if (Value == FOptions.MeasurementUnit)
        return;
    FOptions.MeasurementUnit = Value;
    FOptions.Format.Kilo = Value == muBits ? 1000 : 1024;
    // Old samples would be off by a factor of 8 beside new ones. The scale texts are not touched
    // here; NameRateUnits sets them to match the new unit.
    Clear();
}

void THistogram::SetLineStep(int Value) {
    LB_ASSERT(Value > 0);
    Store(FOptions.LineStep, Value);
}

void THistogram::SetBScale(const QString& Value) {
    SetScaleText(FOptions.Format.BScale, Value);
}

void THistogram::SetKScale(const QString& Value) {
    SetScaleText(FOptions.Format.KScale, Value);
}

void THistogram::SetMScale(const QString& Value) {
    SetScaleText(FOptions.Format.MScale, Value);
}

void THistogram::SetGScale(const QString& Value) {
    SetScaleText(FOptions.Format.GScale, Value);
}

void THistogram::SetScaleText(QString& Field, const QString& Value) {
    Field = Value;
    FMetrics.AxisWidth = AxisWidthForLabels();
    update();
}

// The width follows from the font and the scale texts, so it has to be computed again whenever
// either changes, as SetScaleText does for the texts.
int THistogram::AxisWidthForLabels() const {
    const QFontMetrics Metrics(FMetrics.GraphFont);
    int Widest = 0;
    for (const std::uint64_t Value : {999ull, 999'999ull, 999'999'999ull})
        Widest = std::max(Widest, Metrics.horizontalAdvance(FormatValue(Value)));
    return ScaleForDpi(10) + Widest;
}

void THistogram::SetHistoryOffset(int Value) {
    if (Value != FOptions.HistoryOffset)
        Store(FOptions.HistoryOffset, std::clamp(Value, 0, HistogramMaxOffset));
}

// The reference is to the widget's own bitmap, which the next paint or call draws over; a caller
// that wants to keep the picture must copy the image.
const QImage& THistogram::GetGraphBitmap() {
    RenderGraph(height() - AveragesHeight());
    return FGraphBitmap;
}

int THistogram::AveragesHeight() const {
    if (FOptions.LineType == ltNumeric)
        return height();
    if (!FOptions.EnableAverages || FOptions.Overlaid)
        return 0;
    return AveragesStripHeight(font(), FOptions.TwoRowAverages);
}

void THistogram::paintEvent(QPaintEvent*) {
    const int StripHeight = AveragesHeight();
    const int PlotHeight = height() - StripHeight;
    RenderGraph(PlotHeight);
    RenderAverages(PlotHeight, StripHeight);
    CopyToScreen(PlotHeight, StripHeight);
}

// The order of the calls is the stacking order: later ones draw over earlier ones, with overlaid
// averages on top. In numeric style the bitmap is not resized and, if there is one, gets only its
// background.
void THistogram::RenderGraph(int PlotHeight) {
    if (FOptions.LineType != ltNumeric)
        Resize(FGraphBitmap, width(), PlotHeight, BitmapFormat(FOptions.UseAlpha));
    if (FGraphBitmap.isNull())
        return;
    THistogramPlot Plot(FGraphBitmap, FOptions, FSamples, FMetrics);
    Plot.DrawBackground();
    if (FOptions.LineType == ltNumeric)
        return;
    Plot.DrawSeries();
    Plot.DrawMarks();
    if (FOptions.EnableGrid)
        Plot.DrawGrid(QTime::currentTime());
    if (FOptions.EnableDrawOffset)
        Plot.DrawOffsetText();
    if (FOptions.EnableAverages && FOptions.Overlaid)
        DrawAveragesBox(FGraphBitmap, FOptions, AveragesText(FOptions, FSamples), font());
    // This comes last, so that it also covers what the steps above have drawn.
    if (FOptions.UseAlpha)
        MakeOpaque(FGraphBitmap);
}

void THistogram::RenderAverages(int PlotHeight, int StripHeight) {
    // Overlaid averages over a plot are already in the graph bitmap.
    if (!FOptions.EnableAverages || StripHeight == 0)
        return;
    Resize(FAveragesBitmap, width(), PlotHeight > 0 ? StripHeight + 1 : StripHeight,
           BitmapFormat(FOptions.UseAlpha));
    if (FAveragesBitmap.isNull())
        return;
    const TAveragesText Text = AveragesText(FOptions, FSamples);
    // With overlaid averages this point is reached only in numeric style, as the strip height is 0
    // otherwise. The box then has no plot beneath it, so the background is filled first.
    if (FOptions.Overlaid) {
        FAveragesBitmap.fill(FOptions.BackColor);
        DrawAveragesBox(FAveragesBitmap, FOptions, Text, font());
    } else {
        DrawAveragesStrip(FAveragesBitmap, FOptions, Text, font());
    }
    if (FOptions.UseAlpha)
        MakeOpaque(FAveragesBitmap);
}

void THistogram::CopyToScreen(int PlotHeight, int StripHeight) {
    QPainter Painter(this);
    // Qt does not erase the widget before a paint, so some branch has to cover it. In numeric
    // style without averages neither bitmap is drawn and the plain fill takes their place.
    if (FOptions.LineType != ltNumeric)
        Painter.drawImage(0, 0, FGraphBitmap);
    else if (!FOptions.EnableAverages)
        Painter.fillRect(rect(), FOptions.BackColor);
    if (FOptions.EnableAverages && StripHeight != 0)
        // The strip's top line covers the plot's bottom line.
        Painter.drawImage(0, PlotHeight > 0 ? PlotHeight - 1 : 0, FAveragesBitmap);
    if (FOptions.OuterFrame) {
        Painter.setPen(FOptions.FrameColor);
        Painter.setBrush(Qt::NoBrush);
        Painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

// Reads the unit at the time of the call, so it belongs after SetMeasurementUnit. Bits give
// "bit/s", "Kbit/s" and so on, bytes "B/s", "KB/s". Each setter also measures the axis strip anew.
void NameRateUnits(THistogram& Graph) {
    const QString Unit =
        Graph.MeasurementUnit() == muBits ? QStringLiteral("bit/s") : QStringLiteral("B/s");
    Graph.SetBScale(Unit);
    Graph.SetKScale(u'K' + Unit);
    Graph.SetMScale(u'M' + Unit);
    Graph.SetGScale(u'G' + Unit);
}
