/*
 * Passes effect messages to the installed sink and counts them per kind, with one time window
 * shared by all kinds.
 */
#include "engine/EffectChartNotify.h"

#include "platform/Clock.h"

#include <atomic>

namespace {

constexpr uint32_t WindowMs = 1000;
constexpr uint32_t MaxPerWindow = 4096;
constexpr int MessageKinds = 5;

std::atomic<TEffectChartSink*> Installed{nullptr};
// Only touched with RateLock held.
uint32_t WindowStart = 0;
uint32_t Counts[MessageKinds] = {};

} // namespace

void SetEffectChartSink(TEffectChartSink* Sink) {
    Installed.store(Sink);
}

void NotifyEffectChart(TEffectMessage Message, uintptr_t WParam) {
    TEffectChartSink* const Sink = Installed.load(std::memory_order_acquire);
    if (!Sink)
        return;
    const uint32_t Now = Clock::TimeGetTime();
    // The kinds must stay consecutive: CM_EFFECT_CORRUPT gives 33170 - 33168 = 2.
    uint32_t& Count = Counts[Message - CM_EFFECT_PACKET];
    if (Now - WindowStart > WindowMs) {
        for (uint32_t& Each : Counts)
            Each = 0;
        WindowStart = Now;
    } else {
        ++Count;
    }
    // The message that opens a window passes with count 0; the one that brings its kind to 4096 is
    // held back.
    if (Count < MaxPerWindow)
        Sink->PostEffect(Message, WParam & 0xFFFF);
}
