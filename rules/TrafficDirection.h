#pragma once
// Which traffic a simulation acts on, and a frame's own direction as the
// packet driver reports it in a buffer's device flags.
#include <cstdint>

enum TTrafficDirection : uint8_t { tdIncoming = 0, tdOutgoing = 1, tdBoth = 2 };
