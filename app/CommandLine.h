#pragma once
// The process's own command line: switches, and the one-line form that a
// second start hands to the running instance. A switch is an argument that
// starts with "/" or "-" followed by its name, compared without regard to
// case. The one-line form quotes words with spaces, so a receiver that splits
// at spaces outside double quotes gets the same words back.
#include <QString>
#include <QStringList>

QStringList ArgumentsFromArgv(int Argc, const char* const* Argv);

// Arguments excludes the program path.
bool FindCmdLineSwitch(const QStringList& Arguments, QStringView Name);

// Arguments includes the program path as its first word.
QString JoinCommandLine(const QStringList& Arguments);
