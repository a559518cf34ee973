/*
 * Queues notifications in arrival order under one lock and tracks whether the taker already knows
 * to come.
 */
#include "monitor/EffectInbox.h"

#include <algorithm>

TEffectInbox::TEffectInbox() : FItems(std::make_unique<TItem[]>(Capacity)) {}

bool TEffectInbox::Put(TEffectMessage Message, uintptr_t WParam) {
    std::lock_guard Lock(FLock);
    if (FCount < Capacity)
        FItems[FCount++] = TItem{Message, WParam};
    const bool Wake = !FWakePending;
    FWakePending = true;
    return Wake;
}

size_t TEffectInbox::TakeAll(TItem* Items) {
    std::lock_guard Lock(FLock);
    const size_t Count = FCount;
    std::copy(FItems.get(), FItems.get() + Count, Items);
    FCount = 0;
    return Count;
}

bool TEffectInbox::Settle() {
    std::lock_guard Lock(FLock);
    if (FCount > 0)
        return false;
    // Testing for emptiness and clearing the flag under one lock leaves no gap in which a Put
    // could go unnoticed.
    FWakePending = false;
    return true;
}
