// Process start-up: hand the command line to an instance already running for
// this user and display, or become that instance: open the packet driver,
// create the main window, serve later starts, and close the driver last.
#include "app/CommandLine.h"
#include "app/DisplayChoice.h"
#include "app/InstanceClient.h"
#include "app/InstanceDispatch.h"
#include "app/InstanceName.h"
#include "app/InstanceServer.h"
#include "app/TerminationSignals.h"
#include "gui/Common.h"
#include "platform/Capabilities.h"
#include "platform/PacketDriver.h"
#include "ui/MainView.h"

#include <QApplication>
#include <QDir>
#include <iostream>
#include <locale>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace {

const QString DriverErrorMessage =
    QStringLiteral("Unable to initialise the network driver. Please reboot the system or "
                   "reinstall this application.");

const char* const NoInstanceToQuitMessage = "No instance of Corvane Linkbench is running; "
                                            "nothing was quit.";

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

// Gives this start's command line to the instance running for this user
// and display. Answers the exit status when this start ends here; otherwise
// this start becomes the instance and serves ServerName (none when empty),
// Lock keeping later starts waiting until it does.
std::optional<int> HandOverToRunningInstance(const QStringList& Arguments, std::string& ServerName,
                                             std::optional<TInstanceLock>& Lock) {
    const bool Quit = FindCmdLineSwitch(Arguments.mid(1), u"quit");
    try {
        ServerName = InstanceServerName();
    } catch (const EInstanceFolder& Error) {
        // Such a folder could hand our command line to someone else: this
        // start neither looks for an instance nor serves one.
        std::cerr << Error.what() << '\n';
        if (Quit)
            return 1;
    }
    if (!ServerName.empty()) {
        Lock.emplace(ServerName);
        if (!Lock->Taken()) {
            std::cerr << Lock->Failure() << '\n';
            return 1;
        }
        const THandOverResult Result =
            HandOver(ServerName, MessageForRunningInstance(Arguments, Quit), *Lock);
        if (Result == hoHandled)
            return 0;
        if (Result != hoNoInstance) {
            std::cerr << HandOverFailure(Result) << '\n';
            return 1;
        }
    }
    // A script must learn that nothing was ended.
    if (Quit) {
        std::cerr << NoInstanceToQuitMessage << '\n';
        return 1;
    }
    return std::nullopt;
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

    // Talks to the running instance before any GUI exists, so a later start
    // needs no display of its own.
    std::string ServerName;
    std::optional<TInstanceLock> Lock;
    if (const std::optional<int> Status = HandOverToRunningInstance(Arguments, ServerName, Lock))
        return *Status;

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
        Lock.reset();
        ShowError(DriverErrorMessage);
        // The box speaks to users; whoever looks into why reads the log.
        if (!Reason.empty())
            std::cerr << Reason << '\n';
        return 1;
    }
    QApplication::setApplicationName(ApplicationTitle);
    QApplication::setOrganizationName(QStringLiteral("Corvane"));
    QApplication::setQuitOnLastWindowClosed(false);

    // Ready before later starts can find this one: from then on the program
    // is worth ending properly. A signal that comes before the window exists
    // waits for it.
    TTerminationSignals Signals;
    TInstanceServer Server;
    Server.HoldMessages();
    if (!ServerName.empty())
        Server.Listen(QString::fromStdString(ServerName));
    Lock.reset();

    TSimulatorForm Form(Driver.get());
    ServeInstanceMessages(Server, Form);
    // Ended from outside, the program ends as a closed window does: the
    // simulation stopped, the interface given back, the configuration saved.
    QObject::connect(&Signals, &TTerminationSignals::Received, &Form, &QWidget::close);
    Form.ProcessCommandLine();
    if (!Hidden)
        Form.show();
    // Closing the window ends the program only from the event loop, so what
    // closes it waits for that.
    Signals.Deliver();
    Server.ReleaseMessages();
    return QApplication::exec();
}
