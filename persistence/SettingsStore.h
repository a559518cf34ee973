#pragma once
// The user's settings of this program (organisation "Corvane", application
// "Corvane Linkbench"): the groups "Global" and "Bridge" and the value
// "Configuration". The only place that touches QSettings. Reading never
// fails: a missing value, or one of a kind that cannot be read as asked,
// gives the default. Writing never reports either; a store that cannot be
// written simply keeps its old contents.
#include <QByteArray>
#include <QSettings>
#include <QString>
#include <cstdint>
#include <optional>

class TSettingsStore final {
public:
    TSettingsStore();
    TSettingsStore(const TSettingsStore&) = delete;
    TSettingsStore& operator=(const TSettingsStore&) = delete;

    // A number, or text holding a decimal integer.
    std::optional<int32_t> ReadInteger(const QString& Group, const QString& Name) const;
    int32_t ReadInteger(const QString& Group, const QString& Name, int32_t Default) const;
    // Written as text when the stored value already is text, so a value that
    // someone typed in stays in the form they chose.
    void WriteInteger(const QString& Group, const QString& Name, int32_t Value);

    // Read as an integer, non-zero meaning true; written as "1" or "0".
    bool ReadBoolean(const QString& Group, const QString& Name, bool Default) const;
    void WriteBoolean(const QString& Group, const QString& Name, bool Value);

    // Raw bytes; empty when missing or not stored as bytes.
    QByteArray ReadBinary(const QString& Group, const QString& Name) const;
    void WriteBinary(const QString& Group, const QString& Name, const QByteArray& Value);

    QString ReadText(const QString& Group, const QString& Name, const QString& Default) const;

    // The current configuration, a profile document; empty when none is stored.
    QByteArray Configuration() const;
    void SetConfiguration(const QByteArray& Document);

private:
    static QString Key(const QString& Group, const QString& Name);
    mutable QSettings FSettings;
};

inline const QString GlobalGroup = QStringLiteral("Global");
inline const QString BridgeGroup = QStringLiteral("Bridge");
