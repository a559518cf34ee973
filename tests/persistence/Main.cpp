// GoogleTest with a GUI application, always headless, and with the user's
// settings in a folder of their own so no test reads or changes the real ones.
#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

int main(int Argc, char** Argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication App(Argc, Argv);
    const QTemporaryDir SettingsDir;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, SettingsDir.path());
    testing::InitGoogleTest(&Argc, Argv);
    return RUN_ALL_TESTS();
}
