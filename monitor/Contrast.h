#pragma once
// Whether text stands out from what it is drawn on, measured as the ratio of
// relative luminances that accessibility guidelines use: 1 for equal
// colours, 21 for black on white; 4.5 is the least for ordinary text.
#include <QColor>

inline constexpr double ReadableContrast = 4.5;

double ContrastRatio(const QColor& A, const QColor& B);

// Color itself when it is readable on Back, else Color mixed with white (on a
// dark Back) or black (on a light one) just enough to be, so it keeps its hue.
QColor ReadableOn(const QColor& Color, const QColor& Back);
