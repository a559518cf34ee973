// Process start-up: hand the command line to an instance already running for
// this user and display, or become that instance: open the packet driver,
// create the main window, serve later starts, and close the driver last.
#include "app/CommandLine.h"
#include "app/DisplayChoice.h"
#include "app/InstanceClient.h"
#include "app/InstanceDispatch.h"
#include "app/InstanceServer.h"
#include "gui/Common.h"
#include "platform/Capabilities.h"
#include "platform/PacketDriver.h"
#include "ui/MainView.h"

#include <QApplication>
#include <QDir>
#include <iostream>
#include <locale>
#include <memory>
#include <stdexcept>
#include <string>

namespace {

const QString DriverErrorMessage =
    QStringLiteral("Unable to initialise the network driver. Please reboot the system or "
                   "reinstall this application.");

// The running instance has a working folder of its own, so a profile named
// relative to this start's folder is handed over with that folder in front.
// Every word the running instance loads as a profile is relative: it does
// not start with "/".
QStringList WithProfilesFromHere(const QStringList& Arguments) {
    QStringList Result = Arguments.mid(0, 1);
    for (const QString& Argument : Arguments.mid(1)) {
        const bool Relative =
            !Argument.isEmpty() && !Argument.startsWith(u'/') && !Argument.startsWith(u'-');
        Result << (Relative ? QDir::currentPath() + u'/' + Argument : Argument);
    }
    return Result;
}

TInstanceMessage MessageForRunningInstance(const QStringList& Arguments, bool Quit) {
    if (Arguments.size() <= 1)
        return {icBringToFront, {}};
    if (Quit)
        return {icClose, {}};
    return {icCommandLine, JoinCommandLine(WithProfilesFromHere(Arguments)).toStdU16String()};
}

void UseRegionalSettings() {
    // An unknown locale name in the environment leaves the classic one.
    try {
        std::locale::global(std::locale(""));
    } catch (const std::runtime_error&) {
    }
}

} // namespace

int main(int argc, char* argv[]) {
    // Before Qt, which loads plugins and modules that the environment and the
    // command line choose.
    if (const std::string Failure = Capabilities::DropAll(); !Failure.empty()) {
        std::cerr << Failure << '\n';
        return 1;
    }
    const QStringList Arguments = ArgumentsFromArgv(argc, argv);
    const QStringList Switches = Arguments.mid(1);
    const bool Quit = FindCmdLineSwitch(Switches, u"quit");

    // Talks to the running instance before any GUI exists, so a later start
    // needs no display of its own.
    const std::string ServerName = InstanceServerName();
    TInstanceLock Lock(ServerName);
    switch (HandOver(ServerName, MessageForRunningInstance(Arguments, Quit), Lock)) {
    case hoHandled:
        return 0;
    case hoRefused:
        return 1;
    case hoNoInstance:
        break;
    }
    if (Quit)
        return 0;

    const bool Hidden = FindCmdLineSwitch(Switches, u"hide");
    const TDisplayChoice Display = ChooseDisplay(Hidden);
    if (Display == dcNone) {
        std::cerr << NoDisplayMessage().toStdString() << '\n';
        return 1;
    }
    // Outlives the window, whose engine objects use it to the end.
    const std::unique_ptr<TPacketDriver> Driver = OpenFilterDriver();
    QApplication App(argc, argv);
    if (!DisplayUsable(Display, Hidden)) {
        std::cerr << NoDisplayMessage().toStdString() << '\n';
        return 1;
    }
    UseRegionalSettings();
    if (!Driver->IsDriverLoaded()) {
        const std::string Reason = Driver->LastError();
        Lock.Release();
        ShowError(DriverErrorMessage);
        // The box speaks to users; whoever looks into why reads the log.
        if (!Reason.empty())
            std::cerr << Reason << '\n';
        return 1;
    }
    QApplication::setApplicationName(ApplicationTitle);
    QApplication::setOrganizationName(QStringLiteral("Corvane"));
    QApplication::setQuitOnLastWindowClosed(false);

    TInstanceServer Server;
    Server.Listen(QString::fromStdString(ServerName));
    Lock.Release();

    TSimulatorForm Form(Driver.get());
    QObject::connect(&Server, &TInstanceServer::MessageReceived, &Form,
                     [&Form](quint32 Code, const QString& CommandLine) {
                         HandleInstanceMessage(Form, Code, CommandLine);
                     });
    Form.ProcessCommandLine();
    if (!Hidden)
        Form.show();
    return QApplication::exec();
}
