/*
 * Saves and loads profiles, either in a file or, for an empty file name, in the settings store.
 * Saving takes the groups and the filter from the engine and the other values from the caller.
 * Loading reads and parses the whole document before anything is installed, so a document that
 * fails to parse leaves the engine's rules as they were. Errors on the way are rethrown with a
 * text saying whether saving or opening failed.
 */
#include "persistence/Profile.h"

#include "engine/EngineAccess.h"
#include "persistence/ProfileReader.h"
#include "persistence/ProfileWriter.h"
#include "persistence/SettingsStore.h"

#include <QFile>
#include <QSaveFile>
#include <string>

namespace {

[[noreturn]] void Fail(const QString& Text) {
    throw EProfileError(Text.toStdString());
}

// Qt reads a name that starts with ":" as one of the program's compiled-in
// resources; the user means the file of that name.
QString LiteralPath(const QString& FileName) {
    return FileName.startsWith(u':') ? QStringLiteral("./") + FileName : FileName;
}

QByteArray ReadProfileBytes(const QString& FileName) {
    if (FileName.isEmpty())
        return TSettingsStore().Configuration();
    QFile File(LiteralPath(FileName));
    if (!File.open(QIODevice::ReadOnly))
        Fail(QStringLiteral("Cannot open file \"%1\". %2").arg(FileName, File.errorString()));
    // Reads one byte past the limit so that the reader sees an oversized file.
    const QByteArray Bytes = File.read(MaxProfileSize + 1);
    // A failed read can return no bytes, which ReadProfileValues would take for a missing profile,
    // so the error is checked separately.
    if (File.error() != QFileDevice::NoError)
        Fail(QStringLiteral("Cannot read file \"%1\". %2").arg(FileName, File.errorString()));
    return Bytes;
}

void WriteProfileBytes(const QString& FileName, const QByteArray& Bytes) {
    if (FileName.isEmpty()) {
        TSettingsStore().SetConfiguration(Bytes);
        return;
    }
    // QSaveFile writes to a temporary file and replaces the target on commit. If a step fails, an
    // existing profile keeps its old content.
    QSaveFile File(LiteralPath(FileName));
    if (!File.open(QIODevice::WriteOnly) || File.write(Bytes) != Bytes.size() || !File.commit())
        Fail(QStringLiteral("Cannot create file \"%1\". %2").arg(FileName, File.errorString()));
}

} // namespace

void SaveProfileValues(const QString& FileName, TProfileValues Values) {
    try {
        // Values is the function's own copy, so the caller's groups and filter are ignored and
        // stay unchanged.
        Values.Groups = CopyGroups();
        Values.Filter = CopySettings().Filter;
        WriteProfileBytes(FileName, WriteProfileDocument(Values));
    } catch (const std::exception& Error) {
        throw EProfileFailure(std::string("Unable to save the profile: ") + Error.what());
    }
}

std::optional<TProfileValues> ReadProfileValues(const QString& FileName) {
    try {
        const QByteArray Bytes = ReadProfileBytes(FileName);
        // No content, such as an empty file, means there is no profile and is not an error.
        if (Bytes.isEmpty())
            return std::nullopt;
        return ReadProfileDocument(Bytes);
    } catch (const std::exception& Error) {
        throw EProfileFailure(std::string("Unable to open the profile: ") + Error.what());
    }
}

void InstallProfileRules(const TProfileValues& Values) {
    // Groups and filter are handed over in one call. Errors raised here reach the caller without
    // the prefix that ReadProfileValues adds.
    InstallGroups(Values.Groups, Values.Filter);
}

std::optional<TProfileValues> LoadProfileValues(const QString& FileName) {
    std::optional<TProfileValues> Values = ReadProfileValues(FileName);
    if (Values)
        InstallProfileRules(*Values);
    return Values;
}

int ResolveCardIndex(const QString& CardIndex, const QStringList& Items, int DefaultIndex) {
    if (CardIndex.isEmpty())
        return DefaultIndex;
    bool IsNumber = false;
    const int Index = CardIndex.trimmed().toInt(&IsNumber);
    // A number is taken as a position, even if a card has that number as its name. With three
    // items "2" gives 2 and "3" gives -1. Other texts are compared with the names as they stand,
    // untrimmed and ignoring case; DefaultIndex is returned unchecked.
    if (IsNumber)
        return Index >= 0 && Index < Items.size() ? Index : -1;
    for (int I = 0; I < Items.size(); ++I)
        if (Items[I].compare(CardIndex, Qt::CaseInsensitive) == 0)
            return I;
    return -1;
}
