#pragma once
// Effect notifications on their way from engine threads to the chart's thread:
// a ring of fixed size with its own lock, so posting never allocates, and one
// wake-up of the chart's thread takes every notification queued until it runs.
// When full, the newest notification is dropped, as the engine's cap would.
#include "engine/EffectChartNotify.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

class TEffectInbox {
public:
    static constexpr size_t Capacity = 8192;

    struct TItem {
        TEffectMessage Message;
        uintptr_t WParam;
    };

    TEffectInbox();

    // Any thread. True for the first notification since the taker last
    // settled: the taker must then be woken.
    bool Put(TEffectMessage Message, uintptr_t WParam);
    // Moves every queued notification, oldest first, into Items, which holds
    // Capacity; answers how many.
    size_t TakeAll(TItem* Items);
    // True when nothing is queued; the next Put then wakes the taker again.
    // False when more came: the taker takes them later, unwoken.
    bool Settle();

private:
    std::mutex FLock;
    std::unique_ptr<TItem[]> FItems;
    size_t FCount = 0;
    bool FWakePending = false;
};
