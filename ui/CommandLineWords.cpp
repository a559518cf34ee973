#include "ui/CommandLineWords.h"

std::optional<uint32_t> RuntimeSwitchValue(const QString& Argument) {
    for (const QLatin1String Prefix : {QLatin1String("/runtime:"), QLatin1String("-runtime:")}) {
        if (!Argument.startsWith(Prefix, Qt::CaseInsensitive))
            continue;
        bool Ok = false;
        const uint32_t Seconds = Argument.mid(Prefix.size()).toUInt(&Ok);
        return Ok ? Seconds : 0;
    }
    return std::nullopt;
}

bool IsSwitchArgument(const QString& Argument) {
    return Argument.startsWith(u'/') && !QStringView(Argument).sliced(1).contains(u'/');
}

QStringList SplitCommandLine(const QString& Text) {
    QStringList Words;
    QString Word;
    bool Quoted = false;
    for (const QChar Char : Text) {
        if (Char == u'"')
            Quoted = !Quoted;
        else if (Char == u' ' && !Quoted) {
            if (!Word.isEmpty())
                Words << Word;
            Word.clear();
        } else
            Word += Char;
    }
    if (!Word.isEmpty())
        Words << Word;
    return Words;
}
