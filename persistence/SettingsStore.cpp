/*
 * Turns a group and a name into one QSettings key and converts between the stored variants and
 * plain values. Reads look at the type a value is stored as before converting it, so a value of
 * the wrong kind gives the fallback and not a forced conversion. Booleans are read through
 * ReadInteger and so accept the same numbers and texts.
 */
#include "persistence/SettingsStore.h"

#include "rules/TextUtil.h"

#include <climits>

namespace {

// Tests the stored type; asking whether the value converts to text would also accept numbers.
bool IsText(const QVariant& Value) {
    return Value.typeId() == QMetaType::QString;
}

} // namespace

TSettingsStore::TSettingsStore()
    : FSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Corvane"),
                QStringLiteral("Corvane Linkbench")) {}

// The slash is QSettings' group separator: "Global" and "Left" give "Global/Left". Without a group
// the name stands at the top level, as "Configuration" does.
QString TSettingsStore::Key(const QString& Group, const QString& Name) {
    return Group.isEmpty() ? Name : Group + u'/' + Name;
}

std::optional<int32_t> TSettingsStore::ReadInteger(const QString& Group,
                                                   const QString& Name) const {
    const QVariant Value = FSettings.value(Key(Group, Name));
    switch (Value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong: {
        // A number that does not fit is as unreadable as text, not a wrapped one.
        bool Ok = false;
        // Read as 64 bits so the range can be checked before narrowing: 3000000000 gives nothing,
        // where a direct cast would turn it negative.
        const qlonglong Number = Value.toLongLong(&Ok);
        if (!Ok || Number < INT32_MIN || Number > INT32_MAX)
            return std::nullopt;
        return static_cast<int32_t>(Number);
    }
    case QMetaType::QString: {
        int Number;
        if (TextUtil::TryStrToInt(Value.toString().toStdString(), Number))
            return Number;
        return std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

int32_t TSettingsStore::ReadInteger(const QString& Group, const QString& Name,
                                    int32_t Default) const {
    return ReadInteger(Group, Name).value_or(Default);
}

void TSettingsStore::WriteInteger(const QString& Group, const QString& Name, int32_t Value) {
    const QString K = Key(Group, Name);
    // A missing value is not text, so a first write stores a number.
    if (IsText(FSettings.value(K)))
        FSettings.setValue(K, QString::number(Value));
    else
        FSettings.setValue(K, Value);
}

bool TSettingsStore::ReadBoolean(const QString& Group, const QString& Name, bool Default) const {
    // A stored -1 or 2 is true as well. Text that is no integer, such as "yes", gives Default and
    // not false.
    return ReadInteger(Group, Name, Default ? 1 : 0) != 0;
}

void TSettingsStore::WriteBoolean(const QString& Group, const QString& Name, bool Value) {
    FSettings.setValue(Key(Group, Name), Value ? QStringLiteral("1") : QStringLiteral("0"));
}

QByteArray TSettingsStore::ReadBinary(const QString& Group, const QString& Name) const {
    const QVariant Value = FSettings.value(Key(Group, Name));
    // Without the type test, toByteArray would also turn text and numbers into bytes.
    return Value.typeId() == QMetaType::QByteArray ? Value.toByteArray() : QByteArray();
}

void TSettingsStore::WriteBinary(const QString& Group, const QString& Name,
                                 const QByteArray& Value) {
    FSettings.setValue(Key(Group, Name), Value);
}

QString TSettingsStore::ReadText(const QString& Group, const QString& Name,
                                 const QString& Default) const {
    const QVariant Value = FSettings.value(Key(Group, Name));
    // A stored number gives Default here, although it could be shown as text.
    return IsText(Value) ? Value.toString() : Default;
}

QByteArray TSettingsStore::Configuration() const {
    return ReadBinary({}, QStringLiteral("Configuration"));
}

void TSettingsStore::SetConfiguration(const QByteArray& Document) {
    WriteBinary({}, QStringLiteral("Configuration"), Document);
}
