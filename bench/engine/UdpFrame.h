#pragma once
// The frame the engine benchmarks push: Ethernet, IPv4 and UDP headers with
// every other byte 0x5A, so that the pipeline parses it as UDP. A benchmark
// that numbers its frames writes the number at byte 40 (StampingDriver.h).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

inline std::vector<uint8_t> UdpFrame(size_t Length) {
    std::vector<uint8_t> Frame(Length, 0x5A);
    const uint8_t Header[] = {0x02, 0,    0,    0, 0, 0x01, 0x02, 0, 0, 0, 0,  0x02,
                              0x08, 0x00, 0x45, 0, 0, 0,    0,    0, 0, 0, 64, 17};
    std::memcpy(Frame.data(), Header, sizeof Header);
    return Frame;
}
