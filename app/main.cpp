#include "ui/Common.h"
#include "ui/MainView.h"

#include <QApplication>
#include <locale>
#include <stdexcept>

int main(int argc, char* argv[]) {
    QApplication App(argc, argv);
    // Numbers shown to the user follow the user's regional settings; an
    // unknown locale name in the environment leaves the classic one.
    try {
        std::locale::global(std::locale(""));
    } catch (const std::runtime_error&) {
    }
    QApplication::setApplicationName(ApplicationTitle);
    QApplication::setOrganizationName(QStringLiteral("Corvane"));
    TSimulatorForm Form;
    Form.show();
    return QApplication::exec();
}
