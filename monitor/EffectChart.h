#pragma once
// The effect chart: for each of the most recent packets of the impairment
// stage, one pixel column, newest at the right, with five rows: its delay as
// a bar scaled to the largest delay shown, then ticks for loss, duplication,
// reordering and corruption. Engine threads hand notifications to Post, which
// queues them in the chart's inbox and wakes the chart's thread only for the
// first one after a quiet spell; while they keep coming the chart takes them
// every 40 ms, so a busy link costs neither an allocation nor a wake-up per
// frame; the entries are only touched on that thread, so
// they need no lock. The chart repaints when asked, not with every
// notification.
#include "engine/EffectChartNotify.h"
#include "monitor/EffectEntries.h"
#include "monitor/EffectInbox.h"

#include <QColor>
#include <QRect>
#include <QTimer>
#include <QWidget>
#include <array>
#include <cstdint>
#include <memory>

class QPainter;

class TEffectChart final : public QWidget {
    Q_OBJECT
public:
    static constexpr int RowCount = 5;

    explicit TEffectChart(QWidget* Parent = nullptr);
    ~TEffectChart() override;

    // Any thread.
    static void Post(TEffectChart& Chart, TEffectMessage Message, uintptr_t WParam);
    // The chart's thread: one notification applied at once.
    void Receive(TEffectMessage Message, uintptr_t WParam);
    void Clear();

    const TEffectEntries& Entries() const { return FEntries; }
    // The plot area of a row as the last paint laid it out.
    QRect RowRect(int Row) const { return FRows[static_cast<size_t>(Row)]; }
    static QString RowCaption(int Row);
    // The colour of a row's marks.
    static QColor RowColor(int Row);
    // The colour its caption is written in, readable on the background.
    static QColor CaptionColor(int Row);

protected:
    bool event(QEvent* Event) override;
    void paintEvent(QPaintEvent* Event) override;

private:
    void Drain();
    void DrainLater();
    void DrawBackground(QPainter& Painter) const;
    void LayOutRows(const QPainter& Painter);
    void DrawCaptions(QPainter& Painter) const;
    void DrawRows(QPainter& Painter) const;
    void DrawLatencyRow(QPainter& Painter, const QRect& Plot, int Columns) const;
    void DrawFlagRow(QPainter& Painter, const QRect& Plot, int Columns, uint32_t Flag) const;

    std::unique_ptr<TEffectInbox> FInbox;
    std::unique_ptr<TEffectInbox::TItem[]> FTaken;
    QTimer FDrainTimer;
    TEffectEntries FEntries;
    std::array<QRect, RowCount> FRows;
    // Left edge of the rows, right of the widest caption.
    int FCaptionWidth = 0;
};
