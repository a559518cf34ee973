#pragma once
// The words of a command line as the main window reads them: the run-time
// switch, and the splitting of a later start's one-line command line.
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>

// For "/runtime:N" or "-runtime:N" in any letter case, N seconds (0 when N
// is not a number); nothing for any other argument.
std::optional<uint32_t> RuntimeSwitchValue(const QString& Argument);

// A switch is written "/name"; an argument that starts with "/" but holds
// another "/" is an absolute path, so a profile.
bool IsSwitchArgument(const QString& Argument);

// Splits at spaces outside double quotes; the quotes themselves are dropped,
// and so are empty words.
QStringList SplitCommandLine(const QString& Text);
