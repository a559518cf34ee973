#pragma once
// Profiles as files and as the stored current configuration (an empty file
// name), and the exchange of their groups and filter with the engine under
// SettingsLock. The main window turns its controls into TProfileValues and
// back, and shows the failures; everything else happens here.
#include "persistence/ProfileValues.h"

#include <QString>
#include <QStringList>
#include <optional>
#include <stdexcept>

// A profile that could not be saved or read. The text is the whole message
// for the user: "Unable to save the profile: " or "Unable to open the
// profile: ", then what went wrong.
class EProfileFailure : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Adds the engine's groups and filter to Values and writes the document to
// FileName, or to the stored configuration when FileName is empty. Raises
// EProfileFailure.
void SaveProfileValues(const QString& FileName, TProfileValues Values);

// Reads and checks the whole profile and touches nothing. Nothing when there
// was nothing to read; raises EProfileFailure.
std::optional<TProfileValues> ReadProfileValues(const QString& FileName);

// Installs a read profile's groups (always) and filter (when present) into
// the engine in one step.
void InstallProfileRules(const TProfileValues& Values);

// Both of the above: the values for the controls, with the engine's rules
// already replaced; nothing when ReadProfileValues gave nothing or raised, in
// which case neither the engine nor the caller changes anything.
std::optional<TProfileValues> LoadProfileValues(const QString& FileName);

// The adapter a profile's "cardindex" names among the shown Items: a whole
// number is an index (-1 when outside the list), other text is compared
// with each item without regard to case, and empty text gives DefaultIndex.
int ResolveCardIndex(const QString& CardIndex, const QStringList& Items, int DefaultIndex);
