#include "monitor/StatusBar.h"

#include "engine/EngineLocks.h"
#include "engine/EngineState.h"
#include "engine/SimulationSettings.h"
#include "gui/Common.h"

#include <QPainter>
#include <mutex>

const std::array<TStatusPanel, StatusPanelCount> StatusPanels = {{
    {"Filter", 70},
    {"Speed Limit", 90},
    {"Latency", 70},
    {"Packet Loss", 80},
    {"Duplication", 80},
    {"Reordering", 80},
    {"Corruption", 80},
    {"Port Blocking", 100},
    {"Capture", 70},
    {"", 200},
}};

namespace {

const QColor ActiveColor(255, 165, 0);

} // namespace

TStatusPanelStates ReadStatusPanelStates(bool CaptureEnabled) {
    bool Limited;
    {
        std::lock_guard Lock(RateLock);
        Limited = EngineState.ByteRateIn != 0 || EngineState.ByteRateOut != 0;
    }
    std::lock_guard Lock(SettingsLock);
    return {Settings.Filter.Scope != fsEverything,
            Limited,
            Settings.Latency.Enabled,
            Settings.Loss.Enabled,
            Settings.Duplication.Enabled,
            Settings.Reordering.Enabled,
            Settings.Corruption.Enabled,
            Settings.PortBlocking.Enabled,
            CaptureEnabled};
}

TStatusBar::TStatusBar(std::function<bool()> CaptureEnabled, QWidget* Parent)
    : QStatusBar(Parent), FCaptureEnabled(std::move(CaptureEnabled)) {
    setSizeGripEnabled(false);
    QFont Font = font();
    Font.setPointSizeF(8.5);
    setFont(Font);
    setMinimumHeight(fontMetrics().height() + ScaleForDpi(8));
}

QRect TStatusBar::PanelRect(int Index) const {
    int Left = 0;
    for (int I = 0; I < Index; ++I)
        Left += ScaleForDpi(StatusPanels[I].Width);
    return QRect(Left, 0, ScaleForDpi(StatusPanels[Index].Width), height());
}

void TStatusBar::paintEvent(QPaintEvent*) {
    QPainter Painter(this);
    Painter.fillRect(rect(), palette().window());
    const TStatusPanelStates States = ReadStatusPanelStates(FCaptureEnabled());
    for (int I = 0; I < StatusDrawnPanels; ++I)
        DrawPanel(Painter, I, States[I]);
}

void TStatusBar::DrawPanel(QPainter& Painter, int Index, bool Active) const {
    const QRect Panel = PanelRect(Index).adjusted(1, 2, -1, -1);
    Painter.fillRect(Panel, Active ? QBrush(ActiveColor) : palette().window());
    Painter.setPen(palette().color(QPalette::Mid));
    Painter.drawRect(Panel.adjusted(0, 0, -1, -1));
    Painter.setPen(palette().color(QPalette::WindowText));
    Painter.drawText(Panel, Qt::AlignCenter | Qt::TextSingleLine,
                     QString::fromLatin1(StatusPanels[Index].Text));
}
