// GoogleTest with an application object for Qt's files and settings, and
// with the user's settings in a folder of their own so no test reads or
// changes the real ones. Nothing here needs a display.
#include <QCoreApplication>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

int main(int Argc, char** Argv) {
    QCoreApplication App(Argc, Argv);
    const QTemporaryDir SettingsDir;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, SettingsDir.path());
    testing::InitGoogleTest(&Argc, Argv);
    return RUN_ALL_TESTS();
}
