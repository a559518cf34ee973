#pragma once
// The frames a capture file has still to write, oldest first: a ring of items
// whose buffers are kept and reused, so that queuing a frame copies it without
// allocating once the ring has grown to the traffic. The owner holds its lock
// around every call. A full ring doubles up to MaxFrames items; beyond that a
// frame is left out and counted, so a disk that stops taking data costs a
// bounded amount of memory instead of all of it.
#include <cstddef>
#include <cstdint>
#include <vector>

struct TQueueItem {
    std::vector<uint8_t> Data;
    int64_t Time = 0; // microseconds since 1970-01-01 00:00:00 UTC
};

enum TPushResult {
    prQueued,      // behind other frames
    prFirstQueued, // into an empty queue: the drain has to be woken
    prDropped,     // the queue is at its limit
};

class TCaptureQueue {
public:
    TCaptureQueue(size_t InitialFrames, size_t MaxFrames);

    // An item with room for a full-size frame, to Pop into.
    static TQueueItem NewItem();

    TPushResult Push(const uint8_t* Frame, size_t Size, int64_t Time);
    // Moves the oldest frame into Into, whose old buffer takes its place in
    // the ring; false when the queue is empty.
    bool Pop(TQueueItem& Into);

    size_t Count() const { return FCount; }
    uint64_t Dropped() const { return FDropped; }

private:
    void Grow();

    std::vector<TQueueItem> FItems;
    size_t FHead = 0;
    size_t FCount = 0;
    size_t FMaxFrames;
    uint64_t FDropped = 0;
};
