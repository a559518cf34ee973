/*
 * Carries notifications from the posting threads to the chart's ring of entries and paints that
 * ring. Post puts a notification in the inbox and sends an event only when the inbox asks for a
 * wake-up; the event drains the inbox and starts a single-shot timer, which keeps draining until
 * the inbox settles. Receive turns each notification into a new entry or a flag on the newest one.
 * Painting first lays out the rows for the current size and font, then draws captions and marks
 * from that layout, reading the entries without changing them.
 */
#include "monitor/EffectChart.h"

#include "monitor/Contrast.h"

#include <QCoreApplication>
#include <QEvent>
#include <QLine>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr int Margin = 10;
constexpr int CaptionGap = 10;
constexpr int RowPadding = 2;
constexpr int DrainPeriodMs = 40;

struct TRowLook {
    const char* Caption;
    QColor Color;
    uint32_t Flag;
};

// The position in this table is the row number: row 0 is drawn as delay bars and its flag is not
// used, the others as ticks for their flag. The captions are only marked for translation here;
// RowCaption translates them at each call, so the context name must be the same in both places.
const TRowLook RowLooks[TEffectChart::RowCount] = {
    {QT_TRANSLATE_NOOP("TEffectChart", "Latency"), QColor(204, 204, 204), 0},
    {QT_TRANSLATE_NOOP("TEffectChart", "Loss"), QColor(204, 0, 0), efLost},
    {QT_TRANSLATE_NOOP("TEffectChart", "Duplication"), QColor(51, 204, 0), efDuplicated},
    {QT_TRANSLATE_NOOP("TEffectChart", "Reordering"), QColor(0, 204, 204), efReordered},
    {QT_TRANSLATE_NOOP("TEffectChart", "Corruption"), QColor(255, 102, 0), efCorrupted},
};

const QColor Background(51, 51, 51);

// Tells the chart's thread that its inbox holds notifications.
QEvent::Type InboxEvent() {
    static const auto Registered = static_cast<QEvent::Type>(QEvent::registerEventType());
    return Registered;
}

} // namespace

TEffectChart::TEffectChart(QWidget* Parent)
    : QWidget(Parent), FInbox(std::make_unique<TEffectInbox>()),
      FTaken(std::make_unique<TEffectInbox::TItem[]>(TEffectInbox::Capacity)) {
    // Qt then skips erasing the widget before a paint, so DrawBackground has to cover all of it.
    setAttribute(Qt::WA_OpaquePaintEvent);
    FDrainTimer.setSingleShot(true);
    FDrainTimer.setInterval(DrainPeriodMs);
    connect(&FDrainTimer, &QTimer::timeout, this, &TEffectChart::DrainLater);
    // Registered here, on the GUI thread, before any engine thread posts.
    InboxEvent();
}

TEffectChart::~TEffectChart() = default;

QString TEffectChart::RowCaption(int Row) {
    return QCoreApplication::translate("TEffectChart", RowLooks[Row].Caption);
}

QColor TEffectChart::RowColor(int Row) {
    return RowLooks[Row].Color;
}

// The marks are drawn on black, the captions on the lighter background, where
// the darker row colours would be hard to read.
QColor TEffectChart::CaptionColor(int Row) {
    // On this background the red of the loss row has a contrast of only about 2.1, so its caption
    // is lightened, while the grey of the latency row, at about 7.9, is used unchanged.
    return ReadableOn(RowColor(Row), Background);
}

void TEffectChart::Post(TEffectChart& Chart, TEffectMessage Message, uintptr_t WParam) {
    // Until the inbox settles, Put answers false and nothing is posted, as the running timer will
    // collect the notification. The event queue owns and deletes the event.
    if (Chart.FInbox->Put(Message, WParam))
        QCoreApplication::postEvent(&Chart, new QEvent(InboxEvent()));
}

void TEffectChart::Receive(TEffectMessage Message, uintptr_t WParam) {
    // An effect is applied to the newest entry, so a packet's CM_EFFECT_PACKET has to come before
    // its effects. One entry can gather several flags and then shows a tick in several rows.
    switch (Message) {
    case CM_EFFECT_PACKET:
        FEntries.Push(static_cast<uint16_t>(WParam & 0xFFFF));
        break;
    case CM_EFFECT_LOSS:
        FEntries.AddFlag(efLost);
        break;
    case CM_EFFECT_CORRUPT:
        FEntries.AddFlag(efCorrupted);
        break;
    case CM_EFFECT_DUPLICATE:
        FEntries.AddFlag(efDuplicated);
        break;
    case CM_EFFECT_REORDER:
        FEntries.AddFlag(efReordered);
        break;
    }
}

void TEffectChart::Clear() {
    FEntries.Clear();
    update();
}

bool TEffectChart::event(QEvent* Event) {
    if (Event->type() != InboxEvent())
        return QWidget::event(Event);
    Drain();
    // The inbox is deliberately not settled here: its wake-up stays pending, so notifications of
    // the next 40 ms post no event and wait for the timer.
    FDrainTimer.start();
    return true;
}

void TEffectChart::Drain() {
    const size_t Count = FInbox->TakeAll(FTaken.get());
    for (size_t I = 0; I < Count; ++I)
        Receive(FTaken[I].Message, FTaken[I].WParam);
}

// Notifications that came after a wake-up are taken by the timer, which runs
// until one pass finds none, so a busy link wakes this thread at most once per
// period.
void TEffectChart::DrainLater() {
    Drain();
    // The drain has just emptied the inbox, so Settle fails only if something arrived between the
    // two calls. Without the restart those notifications would stay queued, since Put would not
    // ask for a wake-up.
    if (!FInbox->Settle())
        FDrainTimer.start();
}

void TEffectChart::paintEvent(QPaintEvent*) {
    QPainter Painter(this);
    DrawBackground(Painter);
    LayOutRows(Painter);
    DrawCaptions(Painter);
    DrawRows(Painter);
}

void TEffectChart::DrawBackground(QPainter& Painter) const {
    Painter.setBrush(Background);
    Painter.setPen(Qt::gray);
    Painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

void TEffectChart::LayOutRows(const QPainter& Painter) {
    FCaptionWidth = 0;
    for (int Row = 0; Row < RowCount; ++Row)
        FCaptionWidth =
            std::max(FCaptionWidth, Painter.fontMetrics().horizontalAdvance(RowCaption(Row)));
    const int RowHeight = (height() - 2 * Margin) / RowCount;
    const int Left = Margin + FCaptionWidth + CaptionGap;
    const int Right = width() - Margin;
    for (int Row = 0; Row < RowCount; ++Row) {
        const int Top = Margin + RowHeight * Row;
        // QRect takes both corners as inside the rectangle, hence the extra - 1. At a height of
        // 220 a row gets (220 - 20) / 5 = 40 pixels; row 1 starts at 50 and its plot runs from 52
        // to 87, 36 pixels high.
        FRows[static_cast<size_t>(Row)] = QRect(
            QPoint(Left, Top + RowPadding), QPoint(Right - 1, Top + RowHeight - RowPadding - 1));
    }
}

void TEffectChart::DrawCaptions(QPainter& Painter) const {
    for (int Row = 0; Row < RowCount; ++Row) {
        const QRect& Plot = FRows[static_cast<size_t>(Row)];
        const QRect Area(Margin, Plot.top() - RowPadding, FCaptionWidth, Plot.height());
        Painter.setPen(CaptionColor(Row));
        Painter.drawText(Area, Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip, RowCaption(Row));
    }
}

void TEffectChart::DrawRows(QPainter& Painter) const {
    // All rows share one width. The limit keeps the index into the entries below Capacity; on a
    // wider chart the left part stays black.
    const int Columns = std::min(FRows[0].width(), static_cast<int>(TEffectEntries::Capacity));
    for (int Row = 0; Row < RowCount; ++Row) {
        const QRect& Plot = FRows[static_cast<size_t>(Row)];
        if (Plot.width() <= 0 || Plot.height() <= 0)
            continue;
        Painter.fillRect(Plot, Qt::black);
        Painter.setPen(RowColor(Row));
        if (Row == 0)
            DrawLatencyRow(Painter, Plot, Columns);
        else
            DrawFlagRow(Painter, Plot, Columns, RowLooks[Row].Flag);
    }
}

// Bars are scaled to the largest delay in view, so the tallest always fills
// the row whatever the delays in use.
void TEffectChart::DrawLatencyRow(QPainter& Painter, const QRect& Plot, int Columns) const {
    uint16_t Largest = 0;
    for (int Column = 0; Column < Columns; ++Column)
        Largest = std::max(Largest, TEffectEntries::Delay(FEntries[Column]));
    if (Largest == 0)
        return;
    const int Bottom = Plot.bottom() + 1;
    std::vector<QLine> Bars;
    Bars.reserve(static_cast<size_t>(Columns));
    for (int Column = 0; Column < Columns; ++Column) {
        const uint16_t Delay = TEffectEntries::Delay(FEntries[Column]);
        // In a plot from 12 to 47 Bottom is 48; a delay of 50 with a largest of 200 gives 48 - 36
        // / 4 = 39, a bar of 9 pixels from 47 up to 39. A delay that rounds to no height gives Top
        // = Bottom and is left out, as its line would run below the plot.
        const int Top =
            static_cast<int>(std::nearbyint(Bottom - Plot.height() * double(Delay) / Largest));
        if (Delay != 0 && Top < Bottom)
            Bars.emplace_back(Plot.right() - Column, Bottom - 1, Plot.right() - Column, Top);
    }
    Painter.drawLines(Bars.data(), static_cast<int>(Bars.size()));
}

void TEffectChart::DrawFlagRow(QPainter& Painter, const QRect& Plot, int Columns,
                               uint32_t Flag) const {
    std::vector<QLine> Ticks;
    for (int Column = 0; Column < Columns; ++Column)
        if (FEntries[Column] & Flag)
            Ticks.emplace_back(Plot.right() - Column, Plot.bottom(), Plot.right() - Column,
                               Plot.top());
    Painter.drawLines(Ticks.data(), static_cast<int>(Ticks.size()));
}
