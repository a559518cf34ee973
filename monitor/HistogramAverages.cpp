/*
 * Turns the averages of both series into labelled text and paints that text into an image in one
 * of two layouts. AveragesText makes one TAveragesText that either drawing function takes, so
 * strip and box show the same figures and colours. DrawAveragesStrip fills its whole image, while
 * DrawAveragesBox covers only a top corner. AveragesStripHeight also serves DrawAveragesStrip as
 * the measure for splitting a tall numeric strip into two rows.
 */
#include "monitor/HistogramAverages.h"

#include "gui/Common.h"

#include <QFontMetrics>
#include <QPainter>

namespace {

constexpr int OneLineLeft = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine;
constexpr int OneLineCentred = Qt::AlignCenter | Qt::TextSingleLine;

// Between Left and Right, Right excluded, as the strip's halves are measured.
QRect Span(int Left, int Top, int Right, int Bottom) {
    return {Left, Top, Right - Left, Bottom - Top};
}

void DrawText(QPainter& Painter, const QRect& Rect, int Flags, const QColor& Color,
              const QString& Text) {
    Painter.setPen(Color);
    Painter.drawText(Rect, Flags, Text);
}

void Outline(QPainter& Painter, const QRect& Rect, const QColor& Fill, const QColor& Frame) {
    Painter.fillRect(Rect, Fill);
    Painter.setPen(Frame);
    Painter.setBrush(Qt::NoBrush);
    // With a one-pixel pen drawRect covers one pixel more than the rectangle's width and height,
    // so it is shrunk by one to keep the right and bottom edges inside Rect.
    Painter.drawRect(Rect.adjusted(0, 0, -1, -1));
}

QFont OnePointSmaller(QFont Font) {
    // pointSizeF is -1 for a font sized in pixels, which leads to the second branch. A size of 1
    // or less stays as it is, so the result never drops to zero.
    if (Font.pointSizeF() > 1.0)
        Font.setPointSizeF(Font.pointSizeF() - 1.0);
    else if (Font.pixelSize() > 1)
        Font.setPixelSize(Font.pixelSize() - 1);
    return Font;
}

} // namespace

TAveragesText AveragesText(const THistogramOptions& Options, const THistogramSamples& Samples) {
    const auto Text = [&](const QString& Label, TSeriesKind Series) {
        return Label + QStringLiteral(": ") +
               FormatValue(Samples.Average(Series, Options.MaxMeanSamples), Options.Format);
    };
    const bool Mono = Options.MonochromeLabels;
    return {Text(Options.LabelIn, skIn), Text(Options.LabelOut, skOut),
            Mono ? Options.TextColor : Options.ColorIn,
            Mono ? Options.TextColor : Options.ColorOut};
}

int AveragesStripHeight(const QFont& Font, bool TwoRows) {
    return QFontMetrics(Font).height() * (TwoRows ? 2 : 1) + ScaleForDpi(5);
}

void DrawAveragesStrip(QImage& Bitmap, const THistogramOptions& Options, const TAveragesText& Text,
                       const QFont& Font) {
    QPainter Painter(&Bitmap);
    Painter.setFont(Font);
    Outline(Painter, Bitmap.rect(), Options.BackColor, Options.FrameColor);
    const int Margin = ScaleForDpi(2);
    const int Left = Margin;
    const int Top = Margin;
    const int Right = Bitmap.width() - Margin;
    const int Bottom = Bitmap.height() - Margin;
    // ltNumeric also gets two rows once the image is more than twice as tall as a one-row strip:
    // if that strip is 18 pixels, from 37 pixels up.
    const bool TwoRows =
        Options.TwoRowAverages ||
        (Options.LineType == ltNumeric && Bitmap.height() > 2 * AveragesStripHeight(Font, false));
    if (TwoRows) {
        const int Middle = Top + static_cast<int>(0.5 * (Bottom - Top));
        DrawText(Painter, Span(Left, Top, Right, Middle), OneLineLeft, Text.InColor, Text.In);
        DrawText(Painter, Span(Left, Middle, Right, Bottom), OneLineLeft, Text.OutColor, Text.Out);
        return;
    }
    const int Middle = (Right - Left) / 2;
    DrawText(Painter, Span(Left, Top, Middle, Bottom), OneLineCentred, Text.InColor, Text.In);
    DrawText(Painter, Span(Middle, Top, Right, Bottom), OneLineCentred, Text.OutColor, Text.Out);
}

void DrawAveragesBox(QImage& Bitmap, const THistogramOptions& Options, const TAveragesText& Text,
                     const QFont& Font) {
    QPainter Painter(&Bitmap);
    Painter.setFont(OnePointSmaller(Font));
    // Without TextSingleLine the line break counts, so the size covers both lines.
    const QSize Extent =
        Painter.fontMetrics().boundingRect(QRect(), 0, Text.In + u'\n' + Text.Out).size();
    const QSize BoxSize(Extent.width() + ScaleForDpi(6), Extent.height() + 2);
    // The box sits on the side of the oldest samples on view, away from the newest traffic.
    const QPoint Corner(Options.LeftToRight ? Bitmap.width() - BoxSize.width() : 0, 0);
    // On an image smaller than the box, the frame is drawn around the part that fits.
    const QRect Box = QRect(Corner, BoxSize).intersected(Bitmap.rect());
    if (Box.isEmpty())
        return;
    Outline(Painter, Box, Options.BackColor, Options.FrameColor);
    const QRect Inner = Box.adjusted(1, 1, -1, -1);
    const int Middle = Inner.top() + Inner.height() / 2;
    const int TextLeft = Inner.left() + 2;
    // QRect's right() and bottom() are the last pixels inside, while Span leaves its end out,
    // hence the + 1.
    DrawText(Painter, Span(TextLeft, Inner.top(), Inner.right() + 1, Middle), OneLineLeft,
             Text.InColor, Text.In);
    DrawText(Painter, Span(TextLeft, Middle, Inner.right() + 1, Inner.bottom() + 1), OneLineLeft,
             Text.OutColor, Text.Out);
}
