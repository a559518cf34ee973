#include "persistence/RegistrySettings.h"

#include "persistence/SettingsStore.h"

#include <algorithm>
#include <cstring>

namespace {

// A resolution is the number of slider steps per 100 %; below 100 a step would
// be more than one percent and the labels would divide by zero, so such a
// value reads as absent and the default stays.
std::optional<int32_t> ReadResolution(const TSettingsStore& Store, const char* Name) {
    const std::optional<int32_t> Value = Store.ReadInteger(GlobalGroup, QLatin1String(Name));
    if (Value && *Value < 100)
        return std::nullopt;
    return Value;
}

void ReadOptions(const TSettingsStore& Store, TRegistryValues& V) {
    V.MaxQueueSize = Store.ReadInteger(GlobalGroup, QStringLiteral("MaxQueueSize"), 10000);
    V.GraphUnit = Store.ReadInteger(GlobalGroup, QStringLiteral("GraphUnit"), 0);
    V.GraphType = Store.ReadInteger(GlobalGroup, QStringLiteral("GraphType"), 0);
    V.PolylineStep = Store.ReadInteger(GlobalGroup, QStringLiteral("PolylineStep"), 3);
    V.GraphAutoScale = Store.ReadBoolean(GlobalGroup, QStringLiteral("GraphAutoScale"), true);
    V.AutoScaleValue = Store.ReadInteger(GlobalGroup, QStringLiteral("AutoScaleValue"), 0);
    V.DisplayConnections =
        Store.ReadBoolean(GlobalGroup, QStringLiteral("DisplayConnections"), false);
    V.DisplayEffectView = Store.ReadBoolean(GlobalGroup, QStringLiteral("DisplayEffectView"), true);
    V.LossPercentageResolution = ReadResolution(Store, "LossPercentageResolution");
    V.DuplicationPercentageResolution = ReadResolution(Store, "DuplicationPercentageResolution");
    V.ReorderingPercentageResolution = ReadResolution(Store, "ReorderingPercentageResolution");
}

QRect CentredPlacement(const QSize& DesignedSize, const QSize& PrimaryScreen) {
    return QRect(QPoint(PrimaryScreen.width() / 2 - DesignedSize.width() / 2,
                        PrimaryScreen.height() / 2 - DesignedSize.height() / 2),
                 DesignedSize);
}

QRect ReadPlacement(const TSettingsStore& Store, const QRect& Default) {
    return QRect(Store.ReadInteger(GlobalGroup, QStringLiteral("Left"), Default.left()),
                 Store.ReadInteger(GlobalGroup, QStringLiteral("Top"), Default.top()),
                 Store.ReadInteger(GlobalGroup, QStringLiteral("Width"), Default.width()),
                 Store.ReadInteger(GlobalGroup, QStringLiteral("Height"), Default.height()));
}

// A stored name shorter than the field fills its start; the rest stays zero.
void ReadAdapterName(const TSettingsStore& Store, const QString& Name,
                     char (&Field)[AdapterNameSize]) {
    const QByteArray Bytes = Store.ReadBinary(BridgeGroup, Name);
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
}

void WritePlacement(TSettingsStore& Store, const TRegistryValues& V) {
    Store.WriteBoolean(GlobalGroup, QStringLiteral("Maximized"), V.Maximized);
    if (V.Maximized)
        return;
    Store.WriteInteger(GlobalGroup, QStringLiteral("Left"), V.Placement.left());
    Store.WriteInteger(GlobalGroup, QStringLiteral("Top"), V.Placement.top());
    Store.WriteInteger(GlobalGroup, QStringLiteral("Width"), V.Placement.width());
    Store.WriteInteger(GlobalGroup, QStringLiteral("Height"), V.Placement.height());
}

} // namespace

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
    V.Placement = V.Maximized ? Centred : ReadPlacement(Store, Centred);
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
    Store.WriteBinary(BridgeGroup, QStringLiteral("AdapterA"),
                      QByteArray(V.Bridge.AdapterA, sizeof V.Bridge.AdapterA));
    Store.WriteBinary(BridgeGroup, QStringLiteral("AdapterB"),
                      QByteArray(V.Bridge.AdapterB, sizeof V.Bridge.AdapterB));
    Store.WriteBoolean(BridgeGroup, QStringLiteral("Enabled"), V.Bridge.Enabled);
}
