#include "capture/LibpcapWriter.h"
#include "tests/capture/CaptureFiles.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <new>

// Counts the allocations of the calling thread, so the packet path can be
// shown to allocate nothing once its queue has room.
namespace {
thread_local size_t ThreadAllocations = 0;
} // namespace

void* operator new(size_t Size) {
    ++ThreadAllocations;
    if (void* Block = std::malloc(Size == 0 ? 1 : Size))
        return Block;
    throw std::bad_alloc();
}

void operator delete(void* Block) noexcept {
    std::free(Block);
}

void operator delete(void* Block, size_t) noexcept {
    std::free(Block);
}

namespace {

using namespace CaptureTest;

// A queue that may not grow holds the ring it started with, whether the
// writer thread keeps up or frames are left out.
TEST(CaptureAllocation, WriteAllocatesNothingWithinTheQueuesSize) {
    TTempDir Dir;
    TLibpcapWriter Writer(
        Dir.File("alloc.pcap"), cwmOverwrite, [](const std::string&) {}, SystemCaptureClock(), 64);
    const std::vector<uint8_t> Frame = NumberedFrame(1, 1514);
    const size_t Before = ThreadAllocations;
    for (int Round = 0; Round < 1000; ++Round)
        Writer.Write(Frame.data(), Round % 2 == 0 ? 1514 : 60);
    EXPECT_EQ(ThreadAllocations, Before);
}

} // namespace
