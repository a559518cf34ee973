#include "ui/MainView.h"

#include "ui/Common.h"

TSimulatorForm::TSimulatorForm(QWidget* Parent) : QMainWindow(Parent) {
    setWindowTitle(ApplicationTitle);
    resize(ScaleForDpi(800), ScaleForDpi(600));
}
