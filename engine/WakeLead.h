#pragma once
// How long before a due time a sleeping thread sets its timer, so that it
// wakes just in time and spins only what is left. It follows the median of
// how late the timer has woken the thread, a step per wake-up, within 0 and
// MaxNs: where wake-ups come within a few microseconds, a fixed lead sized
// for a slow machine would spin most of it away at every wake-up; where they
// come late, the lead grows up to MaxNs and a frame leaves late by the rest.
#include <algorithm>
#include <cstdint>

class TWakeLead {
public:
    explicit TWakeLead(int64_t MaxNs) : FMax(MaxNs), FLead(MaxNs) {}

    int64_t Ns() const { return FLead; }

    // The timer, set for a time still to come, woke the thread LatenessNs
    // after it.
    void Learn(int64_t LatenessNs) {
        FLead = LatenessNs > FLead ? std::min(FLead + StepNs, FMax)
                                   : std::max<int64_t>(FLead - StepNs, 0);
    }

private:
    static constexpr int64_t StepNs = 1000;
    const int64_t FMax;
    int64_t FLead;
};
