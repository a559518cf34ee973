/*
 * Draws a row of panels that light up while the setting they name is in force. Each paint reads
 * the states afresh from the engine and the window's callback, so nothing is cached here. Panel
 * positions follow from the widths of the panels before them, which depend on the font and the
 * screen scaling. The table of panels and the array of states share one index.
 */
#include "monitor/StatusBar.h"

#include "engine/EngineAccess.h"
#include "gui/Common.h"

#include <QPainter>
#include <algorithm>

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
// Pixels at 96 DPI between a panel's text and its frame, on either side.
constexpr int TextPadding = 6;

} // namespace

TStatusPanelStates ReadStatusPanelStates(bool CaptureEnabled) {
    const TSettingsInForce InForce = ReadSettingsInForce();
    // The order must match StatusPanels, since paintEvent pairs state and text by index.
    return {InForce.Filter,     InForce.SpeedLimit,   InForce.Latency,
            InForce.Loss,       InForce.Duplication,  InForce.Reordering,
            InForce.Corruption, InForce.PortBlocking, CaptureEnabled};
}

TStatusBar::TStatusBar(std::function<bool()> CaptureEnabled, QWidget* Parent)
    : QStatusBar(Parent), FCaptureEnabled(std::move(CaptureEnabled)) {
    setSizeGripEnabled(false);
    QFont Font = font();
    Font.setPointSizeF(8.5);
    setFont(Font);
}

// Tall enough for the text inside the panels' frames in whatever font the
// bar is given.
QSize TStatusBar::minimumSizeHint() const {
    const QSize Base = QStatusBar::minimumSizeHint();
    return {Base.width(), std::max(Base.height(), fontMetrics().height() + ScaleForDpi(8))};
}

QSize TStatusBar::sizeHint() const {
    const QSize Base = QStatusBar::sizeHint();
    return {Base.width(), std::max(Base.height(), minimumSizeHint().height())};
}

// A font wider than the one the widths were chosen for must not push a
// panel's text over its frame: the panel grows instead.
int TStatusBar::PanelWidth(int Index) const {
    const int Text = fontMetrics().horizontalAdvance(QString::fromLatin1(StatusPanels[Index].Text));
    // At 96 DPI a text 64 pixels wide needs 64 + 2 * 6 = 76, so a panel meant to be 70 wide
    // becomes 76. A panel without text keeps its table width.
    return std::max(ScaleForDpi(StatusPanels[Index].Width),
                    Text == 0 ? 0 : Text + 2 * ScaleForDpi(TextPadding));
}

QRect TStatusBar::PanelRect(int Index) const {
    int Left = 0;
    // Positions are summed from the actual widths, so a panel that grows pushes the later ones to
    // the right instead of overlapping them.
    for (int I = 0; I < Index; ++I)
        Left += PanelWidth(I);
    return QRect(Left, 0, PanelWidth(Index), height());
}

QRect TStatusBar::FieldRect(int Index) const {
    return PanelRect(Index).adjusted(1, 2, -1, -1);
}

void TStatusBar::paintEvent(QPaintEvent*) {
    QPainter Painter(this);
    // The base class is not called, so a text set with showMessage would not appear. The tenth
    // panel gets no more than this background.
    Painter.fillRect(rect(), palette().window());
    const TStatusPanelStates States = ReadStatusPanelStates(FCaptureEnabled());
    for (int I = 0; I < StatusDrawnPanels; ++I)
        DrawPanel(Painter, I, States[I]);
}

void TStatusBar::DrawPanel(QPainter& Painter, int Index, bool Active) const {
    const QRect Panel = FieldRect(Index);
    Painter.fillRect(Panel, Active ? QBrush(ActiveColor) : palette().window());
    Painter.setPen(palette().color(QPalette::Mid));
    // drawRect with a one-pixel pen reaches one pixel past the rectangle's width and height; the
    // adjustment keeps the frame inside the field.
    Painter.drawRect(Panel.adjusted(0, 0, -1, -1));
    Painter.setPen(palette().color(QPalette::WindowText));
    Painter.drawText(Panel, Qt::AlignCenter | Qt::TextSingleLine,
                     QString::fromLatin1(StatusPanels[Index].Text));
}
