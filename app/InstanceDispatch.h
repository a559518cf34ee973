#pragma once
// What the running instance does with a message from a later start: take its
// command line, come to the front, or close as if the user closed it. Other
// codes are ignored.
#include <QString>

class TInstanceServer;
class TSimulatorForm;

void HandleInstanceMessage(TSimulatorForm& Form, quint32 Code, const QString& CommandLine);

// Hands each message Server receives to Form, for as long as both exist.
void ServeInstanceMessages(TInstanceServer& Server, TSimulatorForm& Form);
