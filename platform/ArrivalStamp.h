#pragma once
// The kernel's diversion puts in front of each frame it hands to a tap the
// moment the frame arrived and a cookie (lb_arrival_stamp in
// bpf/KernelLayout.h), once the kernel rules carry this process's cookie. The
// cookie, random per process, tells a stamp from a frame's own first bytes.
#include "platform/bpf/KernelLayout.h"

#include <cstddef>
#include <cstdint>

// Random, non-zero, the same for the life of the process.
uint64_t ArrivalStampCookie();

// The stamp's time (CLOCK_MONOTONIC, ns) when Front, the first Read bytes of
// what came from a tap, is a stamp of this process; else 0.
uint64_t ArrivalStampTime(const lb_arrival_stamp& Front, size_t Read);
