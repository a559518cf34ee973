#pragma once
// Message boxes and DPI scaling shared by every window. Without a display
// (the offscreen or minimal platform, or no GUI application at all) nobody
// can answer a message box: messages go to standard error, nothing waits,
// and AskYesNo answers No.
#include <QString>

inline const QString ApplicationTitle = QStringLiteral("Corvane Linkbench");

// A pixel count meant for 96 DPI, scaled to the screen's logical DPI,
// rounded half away from zero.
int ScaleForDpi(int Pixels);

bool HasDisplay();

void ShowInfo(const QString& Text);
void ShowError(const QString& Text);
// True for Yes.
bool AskYesNo(const QString& Text);
