// The words of a command line: the one-line form a second start sends and the
// running instance splits, and the switches read from each word. The input is
// a list of arguments separated by zero bytes, in UTF-8. Splitting never gives
// an empty word or one holding a double quote, and joining and splitting again
// gives the same words; so does joining any arguments that are not empty and
// hold no double quote, the only ones the one-line form can carry.
#include "app/CommandLine.h"
#include "fuzz/FuzzCheck.h"
#include "ui/CommandLineWords.h"

#include <QString>
#include <QStringList>
#include <cstdint>

namespace {

bool Carried(const QString& Argument) {
    return !Argument.isEmpty() && !Argument.contains(u'"');
}

void CheckSwitches(const QString& Word) {
    if (const std::optional<uint32_t> Limit = RuntimeSwitchValue(Word)) {
        FUZZ_CHECK(Word.startsWith(QLatin1String("/runtime:"), Qt::CaseInsensitive) ||
                   Word.startsWith(QLatin1String("-runtime:"), Qt::CaseInsensitive));
        FUZZ_CHECK(*Limit == 0 || !Word.sliced(9).trimmed().isEmpty());
    }
    if (IsSwitchArgument(Word))
        FUZZ_CHECK(Word.startsWith(u'/') && Word.count(u'/') == 1);
    FUZZ_CHECK(FindCmdLineSwitch({Word}, u"quit") ==
               (Word.size() == 5 && (Word[0] == u'/' || Word[0] == u'-') &&
                Word.sliced(1).compare(u"quit", Qt::CaseInsensitive) == 0));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    const QByteArray Bytes(reinterpret_cast<const char*>(Data), static_cast<qsizetype>(Size));
    QStringList Arguments;
    for (const QByteArray& Part : Bytes.split('\0'))
        Arguments << QString::fromUtf8(Part);

    const QString Line = Arguments.join(u' ');
    const QStringList Words = SplitCommandLine(Line);
    for (const QString& Word : Words) {
        FUZZ_CHECK(Carried(Word));
        CheckSwitches(Word);
    }
    FUZZ_CHECK(SplitCommandLine(JoinCommandLine(Words)) == Words);

    QStringList Plain;
    for (const QString& Argument : Arguments)
        if (Carried(Argument))
            Plain << Argument;
    FUZZ_CHECK(SplitCommandLine(JoinCommandLine(Plain)) == Plain);
    return 0;
}
