/*
 * Moves the options, the window placement and the bridge between TRegistryValues and
 * TSettingsStore. Loading starts from a fresh record, whose initial values serve as defaults for
 * the integer options, and passes those integers through a range before they reach the window.
 * Whether the window was maximised is read before the placement, because it decides if the stored
 * placement is used at all. Saving writes values as they are, without the range checks, so limits
 * take effect at the next load.
 */
#include "persistence/RegistrySettings.h"

#include "persistence/SettingsStore.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace {

// A stored value is whatever someone left in the file; none may stop a start.
// Each has the range the window can use: a number outside it is clamped when
// the nearest end still means what was asked (a queue size, a placement), and
// reads as the default when it names nothing (a graph type of 3).
struct TIntegerRange {
    // Both ends belong to the range.
    int32_t Lo, Hi;
};

// Used for clamping: a stored 5 becomes 10 and 20000 becomes 10000.
constexpr TIntegerRange QueueSizeRange{10, 10000};
constexpr TIntegerRange GraphUnitRange{0, 1};
constexpr TIntegerRange GraphTypeRange{0, 2};
constexpr TIntegerRange PolylineStepRange{1, 100};
// Zero is accepted; a negative number reads as the default.
constexpr TIntegerRange ScaleValueRange{0, INT32_MAX};
// Below 100 a step would be more than one percent and the labels would divide
// by zero; far above it the sliders gain nothing but decimals.
constexpr TIntegerRange ResolutionRange{100, 1000000};

// A missing or unreadable value gives Default, which is clamped as well. A number too large for 32
// bits counts as unreadable, so it gives Default and not the upper end.
int32_t ReadClamped(const TSettingsStore& Store, const char* Name, int32_t Default,
                    TIntegerRange Range) {
    const int32_t Value = Store.ReadInteger(GlobalGroup, QLatin1String(Name), Default);
    return std::clamp(Value, Range.Lo, Range.Hi);
}

// Nothing stored, unreadable and out of range all give the same empty result, so a caller cannot
// tell them apart.
std::optional<int32_t> ReadChoice(const TSettingsStore& Store, const char* Name,
                                  TIntegerRange Range) {
    const std::optional<int32_t> Value = Store.ReadInteger(GlobalGroup, QLatin1String(Name));
    if (Value && (*Value < Range.Lo || *Value > Range.Hi))
        return std::nullopt;
    return Value;
}

// Default is returned without a range check, so it has to be a usable value itself. A stored
// PolylineStep of 250 gives 3, not 100.
int32_t ReadChoice(const TSettingsStore& Store, const char* Name, int32_t Default,
                   TIntegerRange Range) {
    return ReadChoice(Store, Name, Range).value_or(Default);
}

// Integers take their defaults from V, so V must hold its initial values on entry. The booleans'
// defaults are spelled out here and have to be kept equal to those in TRegistryValues.
void ReadOptions(const TSettingsStore& Store, TRegistryValues& V) {
    V.MaxQueueSize = ReadClamped(Store, "MaxQueueSize", V.MaxQueueSize, QueueSizeRange);
    V.GraphUnit = ReadChoice(Store, "GraphUnit", V.GraphUnit, GraphUnitRange);
    V.GraphType = ReadChoice(Store, "GraphType", V.GraphType, GraphTypeRange);
    V.PolylineStep = ReadChoice(Store, "PolylineStep", V.PolylineStep, PolylineStepRange);
    V.GraphAutoScale = Store.ReadBoolean(GlobalGroup, QStringLiteral("GraphAutoScale"), true);
    V.AutoScaleValue = ReadChoice(Store, "AutoScaleValue", V.AutoScaleValue, ScaleValueRange);
    V.DisplayConnections =
        Store.ReadBoolean(GlobalGroup, QStringLiteral("DisplayConnections"), false);
    V.DisplayEffectView = Store.ReadBoolean(GlobalGroup, QStringLiteral("DisplayEffectView"), true);
    V.PreciseTiming = Store.ReadBoolean(GlobalGroup, QStringLiteral("PreciseTiming"), false);
    // The resolutions have no default here: a stored 50 leaves the field absent, just as if
    // nothing were stored.
    V.LossPercentageResolution = ReadChoice(Store, "LossPercentageResolution", ResolutionRange);
    V.DuplicationPercentageResolution =
        ReadChoice(Store, "DuplicationPercentageResolution", ResolutionRange);
    V.ReorderingPercentageResolution =
        ReadChoice(Store, "ReorderingPercentageResolution", ResolutionRange);
}

// Halves are whole numbers: a window of 801 by 600 on a screen of 1920 by 1080 starts at 960 - 400
// = 560 and 540 - 300 = 240. A window larger than the screen gets a negative position, which
// ClampPlacement later raises to 0.
QRect CentredPlacement(const QSize& DesignedSize, const QSize& PrimaryScreen) {
    return QRect(QPoint(PrimaryScreen.width() / 2 - DesignedSize.width() / 2,
                        PrimaryScreen.height() / 2 - DesignedSize.height() / 2),
                 DesignedSize);
}

// A size of nothing is no size a window can have: the designed one stands.
QRect ReadPlacement(const TSettingsStore& Store, const QRect& Default) {
    const int32_t Width = Store.ReadInteger(GlobalGroup, QStringLiteral("Width"), Default.width());
    const int32_t Height =
        Store.ReadInteger(GlobalGroup, QStringLiteral("Height"), Default.height());
    // Each of the four numbers falls back on its own, so a store holding only "Left" gives that
    // edge with the centred top and the designed size. A negative position passes through here and
    // is left to ClampPlacement.
    return QRect(Store.ReadInteger(GlobalGroup, QStringLiteral("Left"), Default.left()),
                 Store.ReadInteger(GlobalGroup, QStringLiteral("Top"), Default.top()),
                 Width > 0 ? Width : Default.width(), Height > 0 ? Height : Default.height());
}

// A stored name shorter than the field fills its start; the rest stays zero.
void ReadAdapterName(const TSettingsStore& Store, const QString& Name,
                     char (&Field)[AdapterNameSize]) {
    const QByteArray Bytes = Store.ReadBinary(BridgeGroup, Name);
    // Cleared first, since a missing or short value does not overwrite the whole field. A longer
    // value is cut at the field's size; taking the array by reference makes sizeof give that size
    // and not a pointer's.
    std::memset(Field, 0, sizeof Field);
    std::memcpy(Field, Bytes.constData(), std::min<size_t>(Bytes.size(), sizeof Field));
}

void WriteOptions(TSettingsStore& Store, const TRegistryValues& V) {
    Store.WriteInteger(GlobalGroup, QStringLiteral("MaxQueueSize"), V.MaxQueueSize);
    Store.WriteInteger(GlobalGroup, QStringLiteral("GraphUnit"), V.GraphUnit);
    Store.WriteInteger(GlobalGroup, QStringLiteral("GraphType"), V.GraphType);
    Store.WriteInteger(GlobalGroup, QStringLiteral("PolylineStep"), V.PolylineStep);
    Store.WriteBoolean(GlobalGroup, QStringLiteral("GraphAutoScale"), V.GraphAutoScale);
    Store.WriteInteger(GlobalGroup, QStringLiteral("AutoScaleValue"), V.AutoScaleValue);
    Store.WriteBoolean(GlobalGroup, QStringLiteral("DisplayConnections"), V.DisplayConnections);
    Store.WriteBoolean(GlobalGroup, QStringLiteral("DisplayEffectView"), V.DisplayEffectView);
    Store.WriteBoolean(GlobalGroup, QStringLiteral("PreciseTiming"), V.PreciseTiming);
}

void WritePlacement(TSettingsStore& Store, const TRegistryValues& V) {
    Store.WriteBoolean(GlobalGroup, QStringLiteral("Maximized"), V.Maximized);
    if (V.Maximized)
        return;
    // Kept as position and size, the form ReadPlacement builds its rectangle from. QRect's right()
    // is left + width - 1, so storing that edge instead would need a correction on reading.
    Store.WriteInteger(GlobalGroup, QStringLiteral("Left"), V.Placement.left());
    Store.WriteInteger(GlobalGroup, QStringLiteral("Top"), V.Placement.top());
    Store.WriteInteger(GlobalGroup, QStringLiteral("Width"), V.Placement.width());
    Store.WriteInteger(GlobalGroup, QStringLiteral("Height"), V.Placement.height());
}

} // namespace

// Position and size are limited independently, and only the desktop's size is used. On a desktop
// of 1920 by 1080, a window at -20, 50 of 3000 by 700 becomes one at 0, 50 of 1920 by 700.
QRect ClampPlacement(const QRect& Placement, const QRect& Desktop) {
    return QRect(std::max(Placement.left(), 0), std::max(Placement.top(), 0),
                 std::min(Placement.width(), Desktop.width()),
                 std::min(Placement.height(), Desktop.height()));
}

TRegistryValues LoadRegistryValues(const QSize& DesignedSize, const TScreenArea& Screens) {
    const TSettingsStore Store;
    TRegistryValues V;
    ReadOptions(Store, V);
    V.Maximized = Store.ReadBoolean(GlobalGroup, QStringLiteral("Maximized"), false);
    const QRect Centred = CentredPlacement(DesignedSize, Screens.PrimaryScreen);
    // A maximised start ignores the stored edges and takes the centred placement as the normal
    // one.
    V.Placement = V.Maximized ? Centred : ReadPlacement(Store, Centred);
    // Applied to both cases, because the centred placement can also be too large or start at a
    // negative position.
    V.Placement = ClampPlacement(V.Placement, Screens.Desktop);
    ReadAdapterName(Store, QStringLiteral("AdapterA"), V.Bridge.AdapterA);
    ReadAdapterName(Store, QStringLiteral("AdapterB"), V.Bridge.AdapterB);
    V.Bridge.Enabled = Store.ReadBoolean(BridgeGroup, QStringLiteral("Enabled"), false);
    return V;
}

void SaveRegistryValues(const TRegistryValues& V) {
    TSettingsStore Store;
    WriteOptions(Store, V);
    WritePlacement(Store, V);
    // The size is passed so that the whole field is stored, zeros included; without it the copy
    // would end at the first zero byte.
    Store.WriteBinary(BridgeGroup, QStringLiteral("AdapterA"),
                      QByteArray(V.Bridge.AdapterA, sizeof V.Bridge.AdapterA));
    Store.WriteBinary(BridgeGroup, QStringLiteral("AdapterB"),
                      QByteArray(V.Bridge.AdapterB, sizeof V.Bridge.AdapterB));
    Store.WriteBoolean(BridgeGroup, QStringLiteral("Enabled"), V.Bridge.Enabled);
}
