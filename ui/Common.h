#pragma once
// Message boxes and DPI scaling shared by every window.
#include <QString>

inline const QString ApplicationTitle = QStringLiteral("Corvane Linkbench");

// A pixel count meant for 96 DPI, scaled to the screen's logical DPI,
// rounded half away from zero.
int ScaleForDpi(int Pixels);
