#pragma once
// For a thread that must act within microseconds of a due time also on a busy
// machine: the least timer slack, and the lowest real-time priority, so that
// busy threads of other programs do not hold it back. A process without the
// right to real-time priority keeps its own.

// Applies both to the calling thread.
void EnterTimelyThread();
