#pragma once
// The memory driver, noting when each numbered frame reached the stack: the
// frame's number is the 32-bit value at byte 40, and the moment is that of the
// driver's own send call, so the figure holds no delay of a thread polling for
// delivered frames. Frames numbered beyond the table are passed on unnoted.
#include "platform/Clock.h"
#include "platform/MemoryDriver.h"

#include <cstdint>
#include <cstring>
#include <vector>

class TStampingDriver final : public TPacketDriver {
public:
    TStampingDriver(TMemoryDriver& Inner, std::vector<uint64_t>& Arrived)
        : FInner(Inner), FArrived(Arrived) {}

    bool IsDriverLoaded() const override { return FInner.IsDriverLoaded(); }
    bool GetTcpipBoundAdaptersInfo(TTcpAdapterList& List) override {
        return FInner.GetTcpipBoundAdaptersInfo(List);
    }
    bool ConvertWindows2000AdapterName(const char* Name, char* Friendly,
                                       uint32_t Size) const override {
        return FInner.ConvertWindows2000AdapterName(Name, Friendly, Size);
    }
    bool SetPacketEvent(THandle Adapter, TEvent* Event) override {
        return FInner.SetPacketEvent(Adapter, Event);
    }
    bool GetHwPacketFilter(THandle Adapter, uint32_t& Filter) override {
        return FInner.GetHwPacketFilter(Adapter, Filter);
    }
    bool SetHwPacketFilter(THandle Adapter, uint32_t Filter) override {
        return FInner.SetHwPacketFilter(Adapter, Filter);
    }
    bool SetAdapterMode(const TAdapterMode& Mode) override { return FInner.SetAdapterMode(Mode); }
    bool ReadPackets(TEtherMultiRequest& Request) override { return FInner.ReadPackets(Request); }
    bool SendPacketsToAdapter(TEtherMultiRequest& Request) override {
        return FInner.SendPacketsToAdapter(Request);
    }
    bool SendPacketsToMstcp(TEtherMultiRequest& Request) override {
        const uint64_t Now = Clock::NowNs();
        for (uint32_t I = 0; I < Request.Count; ++I) {
            uint32_t Sequence;
            std::memcpy(&Sequence, Request.Packets[I]->Data + 40, sizeof Sequence);
            if (Sequence < FArrived.size())
                FArrived[Sequence] = Now;
        }
        return FInner.SendPacketsToMstcp(Request);
    }
    bool FlushAdapterPacketQueue(THandle Adapter) override {
        return FInner.FlushAdapterPacketQueue(Adapter);
    }

private:
    TMemoryDriver& FInner;
    std::vector<uint64_t>& FArrived;
};
