#pragma once
// THistogram: a self-drawn control plotting per-second incoming and outgoing
// traffic over the last twelve hours, with a scale fitted to what is on view,
// a value grid, clock-time ticks, an averages strip and a view that steps back
// into the past. The owner feeds one sample pair a second and sets colours
// and options; every setter repaints. GUI thread only.
#include "monitor/HistogramOptions.h"
#include "monitor/HistogramPlot.h"
#include "monitor/HistogramSamples.h"

#include <QImage>
#include <QWidget>
#include <cstdint>

class THistogram final : public QWidget {
    Q_OBJECT
public:
    explicit THistogram(QWidget* Parent = nullptr);
    THistogram(const THistogram&) = delete;
    THistogram& operator=(const THistogram&) = delete;

    // Bytes of the last second; stored multiplied by 8 when the unit is bits.
    void AddSample(std::uint64_t BytesIn, std::uint64_t BytesOut);
    // A vertical line after the newest sample, such as where conditions
    // changed; it moves into the past with the samples.
    void AddMark();
    void Clear();
    // The averages read 0 until new samples arrive; the plot stays.
    void ClearAverages();
    // Move the view Seconds into the past or back toward the present; not in ltNumeric.
    void StepBack(int Seconds);
    void StepForward(int Seconds);
    // Paints, then returns the plot's picture without the averages strip.
    const QImage& GetGraphBitmap();
    QString FormatValue(std::uint64_t Value) const;

    const THistogramOptions& Options() const { return FOptions; }
    const THistogramSamples& Samples() const { return FSamples; }
    int AxisWidth() const { return FMetrics.AxisWidth; }
    int HistoryOffset() const { return FOptions.HistoryOffset; }
    TMeasurementUnit MeasurementUnit() const { return FOptions.MeasurementUnit; }
    TLineType LineType() const { return FOptions.LineType; }

    void SetTimeStamp(bool Value) { Store(FOptions.TimeStamp, Value); }
    void SetAxisAtStart(bool Value) { Store(FOptions.AxisAtStart, Value); }
    void SetEnableDrawOffset(bool Value) { Store(FOptions.EnableDrawOffset, Value); }
    void SetBackImage(const QImage& Value) { Store(FOptions.BackImage, Value); }
    void SetBackColor(const QColor& Value) { Store(FOptions.BackColor, Value); }
    void SetFrameColor(const QColor& Value) { Store(FOptions.FrameColor, Value); }
    void SetTickColor(const QColor& Value) { Store(FOptions.TickColor, Value); }
    void SetColorIn(const QColor& Value) { Store(FOptions.ColorIn, Value); }
    void SetColorOut(const QColor& Value) { Store(FOptions.ColorOut, Value); }
    void SetColorBoth(const QColor& Value) { Store(FOptions.ColorBoth, Value); }
    void SetTextColor(const QColor& Value) { Store(FOptions.TextColor, Value); }
    void SetGradColor(const QColor& Value) { Store(FOptions.GradColor, Value); }
    void SetMarkColor(const QColor& Value) { Store(FOptions.MarkColor, Value); }
    void SetEnableGrid(bool Value) { Store(FOptions.EnableGrid, Value); }
    // Seconds between vertical ticks, 0 for none; a negative value fails an assertion.
    void SetVertTickPeriod(int Value);
    void SetEnableAverages(bool Value) { Store(FOptions.EnableAverages, Value); }
    void SetEnableGradient(bool Value) { Store(FOptions.EnableGradient, Value); }
    void SetTwoRowAverages(bool Value) { Store(FOptions.TwoRowAverages, Value); }
    void SetLabelIn(const QString& Value) { Store(FOptions.LabelIn, Value); }
    void SetLabelOut(const QString& Value) { Store(FOptions.LabelOut, Value); }
    // Fixed top of the scale in stored units; 0 fits the scale to the data.
    void SetMaxValue(std::uint64_t Value) { Store(FOptions.MaxValue, Value); }
    void SetSmooth(bool Value) { Store(FOptions.Smooth, Value); }
    void SetLeftToRight(bool Value) { Store(FOptions.LeftToRight, Value); }
    // A different unit clears the history.
    void SetMeasurementUnit(TMeasurementUnit Value);
    void SetLineType(TLineType Value) { Store(FOptions.LineType, Value); }
    // Pixels per sample of ltPolyLine; 0 or less fails an assertion.
    void SetLineStep(int Value);
    void SetLineWidth(int Value) { Store(FOptions.LineWidth, Value); }
    // Unit texts; each change measures the value-label strip again.
    void SetBScale(const QString& Value);
    void SetKScale(const QString& Value);
    void SetMScale(const QString& Value);
    void SetGScale(const QString& Value);
    void SetMinLabel(const QString& Value) { Store(FOptions.MinLabel, Value); }
    void SetSecLabel(const QString& Value) { Store(FOptions.SecLabel, Value); }
    void SetHourLabel(const QString& Value) { Store(FOptions.HourLabel, Value); }
    // Clamped to 0..39600 seconds.
    void SetHistoryOffset(int Value);
    void SetFramedGraph(bool Value) { Store(FOptions.FramedGraph, Value); }
    void SetOuterFrame(bool Value) { Store(FOptions.OuterFrame, Value); }
    void SetMonochromeLabels(bool Value) { Store(FOptions.MonochromeLabels, Value); }
    void SetNumberOfDecimals(int Value) { Store(FOptions.Format.NumberOfDecimals, Value); }
    void SetUseAlpha(bool Value) { Store(FOptions.UseAlpha, Value); }
    void SetRateFormat(TRateFormat Value) { Store(FOptions.Format.RateFormat, Value); }
    void SetOverlaid(bool Value) { Store(FOptions.Overlaid, Value); }
    void SetMaxMeanSamples(std::uint32_t Value) { Store(FOptions.MaxMeanSamples, Value); }
    void SetLogarithmic(bool Value) { Store(FOptions.Logarithmic, Value); }
    // The averages' font is the widget's own (setFont), Tahoma 8 pt at first.

protected:
    void paintEvent(QPaintEvent* Event) override;

private:
    template <typename T> void Store(T& Field, const T& Value) {
        Field = Value;
        update();
    }
    void SetScaleText(QString& Field, const QString& Value);
    int AxisWidthForLabels() const;
    // Heights of the averages strip (a) and of the plot (p) for this paint.
    int AveragesHeight() const;
    void RenderGraph(int PlotHeight);
    void RenderAverages(int PlotHeight, int StripHeight);
    void CopyToScreen(int PlotHeight, int StripHeight);

    THistogramOptions FOptions;
    THistogramSamples FSamples;
    THistogramMetrics FMetrics;
    QImage FGraphBitmap;
    QImage FAveragesBitmap;
};

// Names the rate in the graph's current unit on the value labels and in the
// averages: "bit/s", "Kbit/s", "Mbit/s", "Gbit/s" or "B/s", "KB/s", "MB/s",
// "GB/s". Called again after each change of unit.
void NameRateUnits(THistogram& Graph);
