#include "ui/Common.h"

#include <QApplication>
#include <QMessageBox>
#include <QScreen>
#include <cmath>
#include <cstdio>

namespace {

void WriteToStandardError(const QString& Text) {
    std::fprintf(stderr, "%s\n", Text.toLocal8Bit().constData());
    std::fflush(stderr);
}

QMessageBox::StandardButton ShowMessage(QMessageBox::Icon Icon, const QString& Text,
                                        QMessageBox::StandardButtons Buttons) {
    QMessageBox Box(Icon, ApplicationTitle, Text, Buttons, QApplication::activeWindow());
    return static_cast<QMessageBox::StandardButton>(Box.exec());
}

} // namespace

int ScaleForDpi(int Pixels) {
    const QScreen* Screen = QGuiApplication::primaryScreen();
    const double Dpi = Screen ? Screen->logicalDotsPerInch() : 96.0;
    return static_cast<int>(std::lround(Pixels * Dpi / 96.0));
}

bool HasDisplay() {
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return false;
    const QString Platform = QGuiApplication::platformName();
    return Platform != u"offscreen" && Platform != u"minimal";
}

void ShowInfo(const QString& Text) {
    if (!HasDisplay())
        return WriteToStandardError(Text);
    ShowMessage(QMessageBox::Information, Text, QMessageBox::Ok);
}

void ShowError(const QString& Text) {
    if (!HasDisplay())
        return WriteToStandardError(Text);
    ShowMessage(QMessageBox::Critical, Text, QMessageBox::Ok);
}

bool AskYesNo(const QString& Text) {
    if (!HasDisplay()) {
        WriteToStandardError(Text);
        return false;
    }
    return ShowMessage(QMessageBox::Question, Text, QMessageBox::Yes | QMessageBox::No) ==
           QMessageBox::Yes;
}
