#include "ui/Common.h"

#include <QGuiApplication>
#include <QScreen>
#include <cmath>

int ScaleForDpi(int Pixels) {
    const QScreen* Screen = QGuiApplication::primaryScreen();
    const double Dpi = Screen ? Screen->logicalDotsPerInch() : 96.0;
    return static_cast<int>(std::lround(Pixels * Dpi / 96.0));
}
