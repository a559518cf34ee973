/*
 * Translates the code of a received message into a call on the main window, on the thread where
 * the window lives.
 */
#include "app/InstanceDispatch.h"

#include "app/InstanceProtocol.h"
#include "app/InstanceServer.h"
#include "ui/MainView.h"

void HandleInstanceMessage(TSimulatorForm& Form, quint32 Code, const QString& CommandLine) {
    switch (Code) {
    case icCommandLine:
        Form.ProcessRemoteCommandLine(CommandLine);
        break;
    case icBringToFront:
        Form.BringToFront();
        break;
    case icClose:
        Form.close();
        break;
    default:
        break;
    }
}

void ServeInstanceMessages(TInstanceServer& Server, TSimulatorForm& Form) {
    // Form is the context object, so Qt drops the connection when Form is destroyed and the
    // captured reference is not used afterwards.
    QObject::connect(&Server, &TInstanceServer::MessageReceived, &Form,
                     [&Form](quint32 Code, const QString& CommandLine) {
                         HandleInstanceMessage(Form, Code, CommandLine);
                     });
}
