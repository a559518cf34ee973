/*
 * Picks the Qt platform from the environment before the application object exists, then checks the
 * outcome afterwards. ChooseDisplay may change QT_QPA_PLATFORM and the logging rules, so its
 * result must go to DisplayUsable, which clears those rules after a probe.
 */
#include "app/DisplayChoice.h"

#include <QGuiApplication>
#include <QLoggingCategory>

namespace {

const char* const OffscreenPlatform = "offscreen";

// Qt reports an unreachable X server in two lines of its own; ours says what
// to do about it.
const QString ProbeRules = QStringLiteral("qt.qpa.xcb=false\nqt.qpa.plugin=false");

} // namespace

TDisplayChoice ChooseDisplay(bool Hidden) {
    if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") ||
        !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"))
        return dcAsConfigured;
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        if (!Hidden)
            return dcNone;
        qputenv("QT_QPA_PLATFORM", OffscreenPlatform);
        return dcHeadless;
    }
    // Qt tries the listed platforms in order, so "xcb;offscreen" falls back to offscreen when xcb
    // cannot start.
    qputenv("QT_QPA_PLATFORM", QByteArray("xcb;") + OffscreenPlatform);
    QLoggingCategory::setFilterRules(ProbeRules);
    return dcProbing;
}

bool DisplayUsable(TDisplayChoice Choice, bool Hidden) {
    if (Choice != dcProbing)
        return Choice != dcNone;
    QLoggingCategory::setFilterRules(QString());
    // Ending up on offscreen after a probe means the X display failed, which matters only when a
    // window must be shown.
    return Hidden || QGuiApplication::platformName() != QLatin1String(OffscreenPlatform);
}

QString NoDisplayMessage() {
    const QByteArray Display = qgetenv("DISPLAY");
    const QString Where =
        Display.isEmpty()
            ? QStringLiteral("no display is set (DISPLAY is empty)")
            : QStringLiteral("cannot open the display %1").arg(QString::fromLocal8Bit(Display));
    return QStringLiteral("linkbench: %1; use /hide with a profile to run without a window, "
                          "or QT_QPA_PLATFORM to choose a platform")
        .arg(Where);
}
