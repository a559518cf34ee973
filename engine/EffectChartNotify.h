#pragma once
// Notifications for the effect chart: one message when a frame enters the
// impairment stage, carrying its delay, then one per effect applied to it. The
// GUI installs a sink that posts them to its own thread; the engine caps the
// flow at 4096 messages of each kind per window of about one second, so a busy
// link cannot flood the GUI. Called with RateLock held; the sink must not block.
#include <cstdint>

enum TEffectMessage : uint32_t {
    CM_EFFECT_PACKET = 33168, // WParam: the frame's delay in ms, low 16 bits
    CM_EFFECT_LOSS = 33169,
    CM_EFFECT_CORRUPT = 33170,
    CM_EFFECT_DUPLICATE = 33171,
    CM_EFFECT_REORDER = 33172,
};

class TEffectChartSink {
public:
    virtual ~TEffectChartSink() = default;
    virtual void PostEffect(TEffectMessage Message, uintptr_t WParam) = 0;
};

// Null stops the notifications. The sink must outlive the simulation.
void SetEffectChartSink(TEffectChartSink* Sink);
void NotifyEffectChart(TEffectMessage Message, uintptr_t WParam = 0);
