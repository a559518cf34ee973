#include "ui/DataModule.h"

#include <QGuiApplication>
#include <QScreen>
#include <cmath>

namespace {

const char* const ImageFiles[TdmDefault::ImageCount] = {
    "00-network", "01-load-profile", "02-save",    "03-filter", "04-options",     "05-start",
    "06-stop",    "07-cellular",     "08-antenna", "09-wifi",   "10-application",
};

double ScreenDpi() {
    const QScreen* Screen = QGuiApplication::primaryScreen();
    return Screen ? Screen->logicalDotsPerInch() : 96.0;
}

} // namespace

// Outside any namespace, as the resource's initialiser is declared there. The
// icons live in a static library; this keeps the linker from dropping them.
static void InitialiseResources() {
    Q_INIT_RESOURCE(icons);
}

TdmDefault::TdmDefault()
    : FSmallSize(ListSize(16, ScreenDpi())), FLargeSize(ListSize(24, ScreenDpi())) {
    InitialiseResources();
    for (int I = 0; I < ImageCount; ++I)
        FImages[I] = QIcon(QStringLiteral(":/icons/%1.svg").arg(QLatin1String(ImageFiles[I])));
}

int TdmDefault::ListSize(int Pixels, double Dpi) {
    // The default floating-point rounding mode rounds halves to even.
    return static_cast<int>(std::nearbyint(Pixels * Dpi / 96.0));
}
