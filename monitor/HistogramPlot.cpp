/*
 * Paints the traffic plot into an image: background, series, marks, value grid, time ticks and the
 * note on how far back the view lies. The constructor fixes the plot area first and then the
 * scale, and the drawing methods place things through these, X and Y turning a sample's index and
 * value into pixels. DrawBackground fills the whole image, so it has to come before the other
 * drawing methods. Each of them opens its own QPainter on the image, so no other painter may be
 * active on it during a call.
 */
#include "monitor/HistogramPlot.h"

#include "gui/Common.h"
#include "monitor/HistogramScale.h"

#include <QFontMetrics>
#include <QLinearGradient>
#include <QPainter>
#include <algorithm>
#include <climits>
#include <cmath>

namespace {

// Dotted grid lines carry a dot every this many pixels.
constexpr int DotSpacing = 4;

int Round(double X) {
    return static_cast<int>(RoundHalfEven(X));
}

// Grid rows are half as tall again as the text, which keeps neighbouring labels apart: 12-pixel
// text gives 18-pixel rows.
int RowHeight(int TextHeight) {
    return Round(1.5 * TextHeight);
}

// A grid line of dots; the painter keeps the grid colour afterwards.
void DrawDottedLine(QPainter& Painter, const QColor& Color, QPoint From, QPoint To) {
    Painter.setPen(Color);
    const QPoint Step = From.y() == To.y() ? QPoint(DotSpacing, 0) : QPoint(0, DotSpacing);
    // Dots run only toward larger coordinates, so a line whose start lies past its end draws
    // nothing.
    for (QPoint Dot = From; Dot.x() <= To.x() && Dot.y() <= To.y(); Dot += Step)
        Painter.drawPoint(Dot);
}

// The largest size, at most the font's own, at which Text fits in Width pixels.
QFont FitFont(QFont Font, const QString& Text, int Width) {
    // A font sized in pixels reports a point size of -1. The search tries one size less at a time
    // and ends at 2 even if Text is still too wide there.
    const bool InPixels = Font.pointSize() <= 0;
    for (int Size = InPixels ? Font.pixelSize() : Font.pointSize(); Size > 1; --Size) {
        InPixels ? Font.setPixelSize(Size) : Font.setPointSize(Size);
        if (QFontMetrics(Font).horizontalAdvance(Text) <= Width)
            break;
    }
    return Font;
}

} // namespace

// With the default labels, 3725 seconds reads "-1 h 2 min 5 s", 125 reads "-2 min 5 s" and 59
// reads "-59 s". Passing all texts in one arg call keeps a label that contains a percent sign and
// a digit from being replaced in turn.
QString HistoryOffsetText(const THistogramOptions& Options) {
    const QString Hours = QString::number(Options.HistoryOffset / 3600);
    const QString Minutes = QString::number(Options.HistoryOffset / 60 % 60);
    const QString Seconds = QString::number(Options.HistoryOffset % 60);
    if (Options.HistoryOffset >= 3600)
        return QStringLiteral("-%1 %2 %3 %4 %5 %6")
            .arg(Hours, Options.HourLabel, Minutes, Options.MinLabel, Seconds, Options.SecLabel);
    if (Options.HistoryOffset >= 60)
        return QStringLiteral("-%1 %2 %3 %4")
            .arg(Minutes, Options.MinLabel, Seconds, Options.SecLabel);
    return QStringLiteral("-%1 %2").arg(Seconds, Options.SecLabel);
}

THistogramPlot::THistogramPlot(QImage& Bitmap, const THistogramOptions& Options,
                               const THistogramSamples& Samples, const THistogramMetrics& Metrics)
    : FBitmap(Bitmap), FOptions(Options), FSamples(Samples), FMetrics(Metrics) {
    // ComputeScale reads the height of the area, so the area comes first.
    ComputeArea();
    ComputeScale();
}

int THistogramPlot::TimeStripHeight() const {
    return FOptions.TimeStamp ? Round(1.2 * FMetrics.TextHeight) : 0;
}

// The edges lie just outside the pixels for samples. A framed image 400 pixels wide with a
// 50-pixel axis on the left gets Left 50 and Right 399, the columns of the frame itself, and
// samples use 51 to 398.
void THistogramPlot::ComputeArea() {
    const bool Grid = FOptions.EnableGrid;
    // AxisAtStart puts the axis beside the newest sample: on the left when time runs left to
    // right, otherwise on the right.
    FArea.AxisOnLeft = Grid && FOptions.LeftToRight == FOptions.AxisAtStart;
    FArea.AxisOnRight = Grid && !FArea.AxisOnLeft;
    FArea.Left = (FArea.AxisOnLeft ? FMetrics.AxisWidth : 0) - 1;
    FArea.Top = -1;
    FArea.Right = FBitmap.width() - (FArea.AxisOnRight ? FMetrics.AxisWidth : 0);
    FArea.Bottom = FBitmap.height() - TimeStripHeight();
    if (FOptions.FramedGraph) {
        ++FArea.Left;
        ++FArea.Top;
        --FArea.Right;
        --FArea.Bottom;
    } else {
        --FArea.Left;
        --FArea.Top;
    }
    // The label of the top grid line is centred on it, so half a text height is kept free above.
    FArea.Top += Grid ? FMetrics.TextHeight / 2 : 1;
}

std::uint64_t THistogramPlot::VisibleMaximum() const {
    if (FOptions.MaxValue != 0)
        return FOptions.MaxValue;
    const int Step = FOptions.Step();
    const int Axis = FOptions.EnableGrid ? FMetrics.AxisWidth : 0;
    // Two steps beyond the width take in the extra point that SeriesPoints sets on the edge. With
    // 400 pixels, an axis of 50 and a step of 5, the last index is 72 past the offset.
    const int Last = std::min((FBitmap.width() + 2 * Step - Axis) / Step + FOptions.HistoryOffset,
                              HistogramMaxIndex);
    return FSamples.Maximum(FOptions.HistoryOffset, Last,
                            FOptions.Smooth ? FOptions.MeanWindow() : 1);
}

void THistogramPlot::ComputeScale() {
    const std::uint64_t Top = VisibleMaximum();
    const int Height = FArea.Height();
    const int Row = RowHeight(FMetrics.TextHeight);
    FScaleTop = Top;
    if (FOptions.Logarithmic) {
        FDecades = LogDecades(Top);
        // Only whole rows count, matching the grid lines that DrawValueLines sets one row apart
        // from the bottom: a height of 100 with rows of 18 leaves 90.
        FUsableHeight = FOptions.EnableGrid && Row > 0 ? Height / Row * Row : Height;
        return;
    }
    const int Rows = Row > 0 ? Height / Row : 0;
    // LinearGrid is asked only when there is a value to show and room for at least one row. Its
    // own top then replaces the maximum, so that the highest line falls on the top of the area.
    if (FOptions.EnableGrid && Top > 0 && Height > 0 && Rows > 0) {
        const TLinearGrid Grid = LinearGrid(Top, Rows);
        FStep = Grid.Step;
        FLines = Grid.Lines;
        FScaleTop = Grid.Top;
    }
    // This stays 0 when there is no height or the scale top is 0, and Y tests for that before it
    // divides.
    FValuePerPixel = Height > 0 ? static_cast<double>(FScaleTop) / Height : 0.0;
}

// A zero value gives Bottom - 1, the lowest row of the area. At 10 units per pixel, a decimal
// value of 255 is cut to 25 pixels and gives Bottom - 26.
int THistogramPlot::Y(std::uint64_t Value) const {
    const std::uint64_t Decimal = ToDecimalScale(Value, FOptions.Format.Kilo);
    int Height = 0;
    if (FOptions.Logarithmic)
        Height = LogHeight(Decimal, FDecades, FUsableHeight);
    else if (FValuePerPixel == 0.0)
        Height = static_cast<int>(std::min<std::uint64_t>(Decimal, INT_MAX / 2));
    else
        Height = static_cast<int>(
            std::min<double>(std::trunc(Decimal / FValuePerPixel), FArea.Height()));
    return FArea.Bottom - Height - 1;
}

void THistogramPlot::DrawBackground() {
    QPainter Painter(&FBitmap);
    const QRect Whole = FBitmap.rect();
    if (!FOptions.BackImage.isNull()) {
        // A new bitmap holds no defined pixels for a transparent image to show.
        Painter.fillRect(Whole, FOptions.BackColor);
        Painter.drawImage(Whole, FOptions.BackImage);
    } else if (FOptions.EnableGradient) {
        QLinearGradient Gradient(0, 0, 0, Whole.height());
        Gradient.setColorAt(0.0, FOptions.GradColor);
        Gradient.setColorAt(1.0, FOptions.BackColor);
        Painter.fillRect(Whole, Gradient);
    } else {
        Painter.fillRect(Whole, FOptions.BackColor);
    }
    if (!FOptions.FramedGraph)
        return;
    // The frame encloses the plot and the time strip but leaves the value axis outside.
    const int Left = FArea.AxisOnLeft ? FMetrics.AxisWidth : 0;
    const int Right = Whole.width() - (FArea.AxisOnRight ? FMetrics.AxisWidth : 0);
    Painter.setPen(FOptions.FrameColor);
    Painter.setBrush(Qt::NoBrush);
    Painter.drawRect(Left, 0, Right - Left - 1, Whole.height() - 1);
}

// The sample at HistoryOffset stands one pixel inside the newest edge, and older ones follow at
// Step pixels each. Indexes below the offset fall outside the area.
int THistogramPlot::X(int Index) const {
    const int Offset = (Index - FOptions.HistoryOffset) * FOptions.Step();
    return FOptions.LeftToRight ? FArea.Left + 1 + Offset : FArea.Right - 1 - Offset;
}

// Half a step toward the newer sample, where the change happened.
void THistogramPlot::DrawMarks() {
    QPainter Painter(&FBitmap);
    Painter.setPen(FOptions.MarkColor);
    // Newer samples lie to the left when time runs left to right, hence the sign. A step of 5
    // moves the mark by 2 pixels, a step of 1 by none.
    const int Newer = (FOptions.LeftToRight ? -1 : 1) * (FOptions.Step() / 2);
    for (const int Index : FSamples.MarkIndexes()) {
        const int At = X(Index) + Newer;
        // Marks newer than the view, or on or beyond the side edges, are left out, which keeps the
        // lines off the frame and the axis.
        if (Index >= FOptions.HistoryOffset && At > FArea.Left && At < FArea.Right)
            Painter.drawLine(At, FArea.Top + 1, At, FArea.Bottom - 1);
    }
}

// Later series paint over earlier ones, so the order matters: ColorBoth has to come last to show
// on top of the bars of both directions.
void THistogramPlot::DrawSeries() {
    DrawOneSeries(skIn, FOptions.ColorIn);
    DrawOneSeries(skOut, FOptions.ColorOut);
    if (FOptions.LineType == ltBars)
        DrawOneSeries(skBoth, FOptions.ColorBoth);
}

// Points run from the newest sample on view to the oldest, so entry K belongs to index
// HistoryOffset + K. DrawOneSeries relies on this to find its gaps.
QPolygon THistogramPlot::SeriesPoints(TSeriesKind Series) const {
    const bool Columns = FOptions.LineType == ltColumns;
    // Columns are never smoothed, even with Smooth set.
    const TSampleView View{FOptions.Smooth && !Columns, Columns, FOptions.MeanWindow(),
                           FOptions.ColumnGroup()};
    const int Step = FOptions.Step();
    const int Direction = FOptions.LeftToRight ? 1 : -1;
    const int Edge = FOptions.LeftToRight ? FArea.Right : FArea.Left;
    const auto Passed = [&](int X) { return Direction > 0 ? X >= Edge : X <= Edge; };
    QPolygon Points;
    int X = FOptions.LeftToRight ? FArea.Left + 1 : FArea.Right - 1;
    bool AtEdge = false;
    for (int I = FOptions.HistoryOffset; I <= HistogramMaxIndex; ++I) {
        Points << QPoint(X, Y(FSamples.Value(Series, I, View)));
        if (AtEdge)
            break;
        X += Direction * Step;
        // With Left at 50 and a step of 5, points run from 398 down to 53. The next would be 48,
        // so it is set on 50 and the line reaches the edge. At a step of 1 there is no space to
        // close.
        if (Passed(X)) {
            // Wide steps end with one more point on the edge itself.
            if (Step < 2)
                break;
            X = Edge;
            AtEdge = true;
        }
    }
    return Points;
}

void THistogramPlot::DrawOneSeries(TSeriesKind Series, const QColor& Color) {
    const QPolygon Points = SeriesPoints(Series);
    // A width of 0 or less would leave bars with nothing to fill.
    const int Width = std::max(FOptions.LineWidth, 1);
    QPainter Painter(&FBitmap);
    if (FOptions.LineType == ltPolyLine) {
        Painter.setPen(QPen(Color, Width));
        Painter.drawPolyline(Points);
        return;
    }
    // A gap before every group keeps groups of columns apart; single columns need none.
    const int Group = FOptions.LineType == ltColumns ? FOptions.ColumnGroup() : 1;
    for (int K = 0; K < Points.size(); ++K) {
        const QPoint Top = Points[K];
        // Gaps follow the sample index, not the screen position, so they move with the samples
        // when the view steps back. With groups of 3 and no offset, indexes 0, 3 and 6 stay blank.
        const bool Gap = Group > 1 && (FOptions.HistoryOffset + K) % Group == 0;
        // A point on Bottom - 1 has no height and draws no bar. Extra width spreads to both sides,
        // the odd pixel going right: a width of 4 covers one pixel left of the point and two right
        // of it.
        if (!Gap && Top.y() < FArea.Bottom - 1)
            Painter.fillRect(Top.x() - (Width - 1) / 2, Top.y() + 1, Width,
                             FArea.Bottom - 1 - Top.y(), Color);
    }
}

void THistogramPlot::DrawGrid(const QTime& Now) {
    DrawValueLines();
    DrawTicks(Now);
}

void THistogramPlot::DrawValueLines() {
    const int Height = FArea.Height();
    if (!FOptions.Logarithmic) {
        for (std::uint64_t I = 1; I <= FLines; ++I)
            DrawValueLine(FArea.Top + Round(static_cast<double>(FLines - I) * Height /
                                            static_cast<double>(FLines)),
                          I * FStep);
        return;
    }
    const int Row = RowHeight(FMetrics.TextHeight);
    const int Rows = Row > 0 ? Height / Row : 0;
    if (Rows <= 0 || FDecades <= 0)
        return;
    for (int I = 1; I <= Rows; ++I) {
        const double Exponent = I < Rows ? static_cast<double>(I) * FDecades / Rows : FDecades;
        DrawValueLine(FArea.Bottom - Row * I,
                      static_cast<std::uint64_t>(RoundHalfEven(std::pow(10.0, Exponent))));
    }
}

void THistogramPlot::DrawValueLine(int Y, std::uint64_t DecimalValue) {
    const int Width = FBitmap.width();
    const int Axis = FMetrics.AxisWidth;
    const int LabelX = FArea.AxisOnLeft ? ScaleForDpi(5) : Width - Axis + ScaleForDpi(5);
    QPainter Painter(&FBitmap);
    if (FArea.AxisOnLeft)
        DrawDottedLine(Painter, FOptions.TickColor, {Axis, Y}, {Width - 1, Y});
    else
        DrawDottedLine(Painter, FOptions.TickColor, {0, Y}, {Width - Axis - 1, Y});
    Painter.setFont(FMetrics.GraphFont);
    // The dotted line left the painter with the tick colour, so the text colour is set after it.
    Painter.setPen(FOptions.TextColor);
    // FormatValue divides by Kilo, so the grid's decimal value is first turned back into stored
    // units.
    const QString Label =
        FormatValue(FromDecimalScale(DecimalValue, FOptions.Format.Kilo), FOptions.Format);
    Painter.drawText(QRect(LabelX, Y - FMetrics.TextHeight / 2, Width, FMetrics.TextHeight),
                     Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, Label);
}

void THistogramPlot::DrawTicks(const QTime& Now) {
    if (FOptions.VertTickPeriod <= 0)
        return;
    const int Spacing = FOptions.VertTickPeriod * FOptions.Step();
    const int Width = FBitmap.width();
    const int Height = FBitmap.height();
    const int Axis = FMetrics.AxisWidth;
    const int LabelTop = Height - TimeStripHeight();
    QPainter Painter(&FBitmap);
    // One size is chosen for all labels, so that "hh:mm" fits between two ticks.
    Painter.setFont(FitFont(FMetrics.GraphFont, Now.toString(QStringLiteral("hh:mm")), Spacing));
    // The first label carries the time at the newest edge of the view, and each further one is a
    // period earlier. QTime wraps at midnight: 00:00:30 less 60 seconds is 23:59:30.
    QTime Time = Now.addSecs(-FOptions.HistoryOffset);
    const auto Tick = [&](int X, int LabelLeft) {
        DrawDottedLine(Painter, FOptions.TickColor, {X, 0}, {X, Height - 1});
        Painter.setPen(FOptions.TextColor);
        if (FOptions.TimeStamp)
            Painter.drawText(QRect(LabelLeft, LabelTop, Spacing, Height - LabelTop),
                             Qt::AlignCenter | Qt::TextSingleLine,
                             Time.toString(QStringLiteral("hh:mm")));
        Time = Time.addSecs(-FOptions.VertTickPeriod);
    };
    // Ticks start beyond the axis when it lies on the newest side and stop short of it when it
    // lies on the other. Right to left, with 400 pixels, an axis of 50 on the left and a spacing
    // of 60, they fall on 340, 280, 220, 160 and 100.
    if (FOptions.LeftToRight) {
        const int End = Width - (FOptions.AxisAtStart ? 0 : Axis);
        for (int X = Spacing + (FOptions.AxisAtStart ? Axis : 0); X < End; X += Spacing)
            Tick(X, X - Spacing);
    } else {
        const int End = FOptions.AxisAtStart ? 0 : Axis;
        for (int X = Width - Spacing - (FOptions.AxisAtStart ? Axis : 0); X > End; X -= Spacing)
            Tick(X, X);
    }
}

void THistogramPlot::DrawOffsetText() {
    if (FOptions.HistoryOffset <= 0)
        return;
    const QString Text = HistoryOffsetText(FOptions);
    QPainter Painter(&FBitmap);
    Painter.setFont(FMetrics.GraphFont);
    constexpr int Flags = Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap;
    // Measuring and drawing share the same flags, so the filled patch matches the text and keeps
    // it readable over the plot.
    const QRect Bounds = Painter.boundingRect(FBitmap.rect(), Flags, Text);
    Painter.fillRect(Bounds, FOptions.BackColor);
    Painter.setPen(FOptions.TextColor);
    Painter.drawText(Bounds, Flags, Text);
}
