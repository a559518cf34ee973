/*
 * Turns argv into Qt strings, searches them for switches and joins them into one line, keeping no
 * state between calls.
 */
#include "app/CommandLine.h"

QStringList ArgumentsFromArgv(int Argc, const char* const* Argv) {
    QStringList Arguments;
    for (int I = 0; I < Argc; ++I)
        Arguments << QString::fromLocal8Bit(Argv[I]);
    return Arguments;
}

bool FindCmdLineSwitch(const QStringList& Arguments, QStringView Name) {
    for (const QString& Argument : Arguments) {
        if (Argument.isEmpty() || (Argument[0] != u'/' && Argument[0] != u'-'))
            continue;
        if (QStringView(Argument).sliced(1).compare(Name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

QString JoinCommandLine(const QStringList& Arguments) {
    QStringList Words;
    for (const QString& Argument : Arguments) {
        // An empty argument gets quotes too, or it would vanish between two spaces: a, an empty
        // word and b become a "" b.
        const bool NeedsQuotes = Argument.isEmpty() || Argument.contains(u' ');
        Words << (NeedsQuotes ? u'"' + Argument + u'"' : Argument);
    }
    return Words.join(u' ');
}
