#include "gui/Common.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QMessageBox>
#include <QScreen>
#include <QUrl>
#include <cmath>
#include <cstdio>

namespace {

TMessageHandler& InstalledHandler() {
    static TMessageHandler Handler;
    return Handler;
}

void WriteToStandardError(const QString& Text) {
    std::fprintf(stderr, "%s\n", Text.toLocal8Bit().constData());
    std::fflush(stderr);
}

bool ShowMessageBox(TMessageKind Kind, const QString& Text) {
    static const QMessageBox::Icon Icons[] = {QMessageBox::Information, QMessageBox::Critical,
                                              QMessageBox::Question};
    const QMessageBox::StandardButtons Buttons =
        Kind == mkQuestion ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Ok;
    QMessageBox Box(Icons[Kind], ApplicationTitle, Text, Buttons, QApplication::activeWindow());
    return Box.exec() == QMessageBox::Yes;
}

bool ShowMessage(TMessageKind Kind, const QString& Text) {
    if (const TMessageHandler& Handler = InstalledHandler())
        return Handler(Kind, Text);
    if (!HasDisplay()) {
        WriteToStandardError(Text);
        return false;
    }
    return ShowMessageBox(Kind, Text);
}

} // namespace

void SetMessageHandler(TMessageHandler Handler) {
    InstalledHandler() = std::move(Handler);
}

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
    ShowMessage(mkInformation, Text);
}

void ShowError(const QString& Text) {
    ShowMessage(mkError, Text);
}

bool AskYesNo(const QString& Text) {
    return ShowMessage(mkQuestion, Text);
}

void OpenDocument(const QString& Target) {
    // A path that exists is a file; anything else is taken as an address.
    const QUrl Url =
        QFileInfo::exists(Target) ? QUrl::fromLocalFile(Target) : QUrl::fromUserInput(Target);
    if (!QDesktopServices::openUrl(Url))
        throw EOpenDocument(QStringLiteral("Unable to open %1").arg(Target).toStdString());
}

bool IsValidPortText(const QString& Text) {
    bool Ok = false;
    const int Port = Text.toInt(&Ok);
    return Ok && Port >= 0 && Port <= 65535;
}

bool ContainsDot(const QString& Text) {
    return Text.contains(u'.');
}

bool ContainsColon(const QString& Text) {
    return Text.contains(u':');
}
