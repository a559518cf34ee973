#include "engine/BridgeSettings.h"

#include "engine/EngineErrors.h"

#include <algorithm>

namespace {

TMacAddress MacOf(const TAdapterList& Adapters, size_t Index) {
    TMacAddress Mac;
    const uint8_t* Address = Adapters.Info().CurrentAddress[Index];
    std::copy(Address, Address + EtherAddressSize, Mac.begin());
    return Mac;
}

} // namespace

// An adapter bridged to itself would send every frame it receives for other
// hosts back out onto its own wire, so that counts as an invalid bridge too.
TBridgeAdapters ResolveBridge(const TAdapterList& Adapters, const TBridgeSettings& Bridge,
                              THandle Selected) {
    const int PositionA = Adapters.FindByInternalName(Bridge.AdapterA);
    const int PositionB = Adapters.FindByInternalName(Bridge.AdapterB);
    if (PositionA < 0 || PositionB < 0)
        throw EEngineError(BridgeInvalidMessage);
    const size_t IndexA = static_cast<size_t>(PositionA - 1);
    const size_t IndexB = static_cast<size_t>(PositionB - 1);
    TBridgeAdapters Result{Adapters.Handle(IndexA), Adapters.Handle(IndexB),
                           MacOf(Adapters, IndexA), MacOf(Adapters, IndexB)};
    if (Result.AdapterA == Result.AdapterB)
        throw EEngineError(BridgeInvalidMessage);
    if (Selected != Result.AdapterA && Selected != Result.AdapterB)
        throw EEngineError(AdapterNotInBridgeMessage);
    return Result;
}
