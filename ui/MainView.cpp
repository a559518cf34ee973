#include "ui/MainView.h"

#include "ui/Common.h"

#include <QApplication>
#include <QCloseEvent>

namespace {

// Long enough to be seen once, short enough not to nag.
constexpr int AlertMs = 1000;

} // namespace

TSimulatorForm::TSimulatorForm(QWidget* Parent) : QMainWindow(Parent) {
    setWindowTitle(ApplicationTitle);
    resize(ScaleForDpi(800), ScaleForDpi(600));
}

void TSimulatorForm::ProcessRemoteCommandLine(const QString& Text) {
    FRemoteCommandLine = Text;
}

void TSimulatorForm::BringToFront() {
    raise();
    activateWindow();
    QApplication::alert(this, AlertMs);
}

void TSimulatorForm::closeEvent(QCloseEvent* Event) {
    QMainWindow::closeEvent(Event);
    // A hidden window closes too (asked by a later start), and dialogs left
    // open must not keep the program alive.
    if (Event->isAccepted())
        QCoreApplication::quit();
}
