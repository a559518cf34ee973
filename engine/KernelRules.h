#pragma once
// The engine's share in the kernel. Where the driver decides frames in the
// kernel (the linux driver), the engine keeps the kernel's rules in step with
// its own: the direction and the filter with its groups and the host's
// addresses, so frames the engine would pass untouched never leave the
// kernel; and for each direction on which nothing acts (no rate, latency,
// impairment, port blocking or capture, and no frame held in its queues),
// the kernel counts the selected frames itself and passes them. The engine
// adds those counts to its own, so every figure shown stays the same. A
// bridge has the kernel divert every frame. With the memory driver none of
// this happens: every frame reaches the engine, which decides as always.
//
// Every function takes the engine's locks it needs one at a time; the
// caller holds none of them.
#include "platform/PacketDriver.h"

// Called by the simulation once its capture sinks are in place, and with
// null when it stops.
void AttachKernelRules(TPacketDriver* Driver, THandle Adapter, bool Bridged);
// After every change of what the rules are made from: direction, filter,
// groups, the host's addresses, the rates, what acts on frames.
void InstallKernelRules();
// Adds what the kernel counted since the last call to the engine's counters
// (processed, sent, the tick's bytes); the per-second tick calls it before
// it reads them.
void CollectKernelCounts();
