#pragma once
// The status bar under the main window: nine panels that turn orange while
// the impairment they name is in force, and an empty tenth. Panels 0 to 7
// read the engine's shared settings, so they tell the truth also while no
// simulation runs; panel 8 (capture) asks the window, whose check box alone
// decides it.
#include <QStatusBar>
#include <QString>
#include <array>
#include <functional>

inline constexpr int StatusPanelCount = 10;
inline constexpr int StatusDrawnPanels = 9;
inline constexpr int CapturePanel = 8;

struct TStatusPanel {
    const char* Text;
    int Width; // pixels at 96 DPI
};

extern const std::array<TStatusPanel, StatusPanelCount> StatusPanels;

using TStatusPanelStates = std::array<bool, StatusDrawnPanels>;

// Panels 0 to 7 from ReadSettingsInForce, panel 8 from the window.
TStatusPanelStates ReadStatusPanelStates(bool CaptureEnabled);

class TStatusBar final : public QStatusBar {
    Q_OBJECT
public:
    explicit TStatusBar(std::function<bool()> CaptureEnabled, QWidget* Parent = nullptr);

    // The panel's rectangle in this widget, widths scaled to the screen and
    // never narrower than the text with its padding.
    QRect PanelRect(int Index) const;
    // The framed field drawn inside a panel.
    QRect FieldRect(int Index) const;

    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* Event) override;

private:
    int PanelWidth(int Index) const;
    void DrawPanel(QPainter& Painter, int Index, bool Active) const;

    std::function<bool()> FCaptureEnabled;
};
