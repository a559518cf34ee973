#pragma once
// Reads a fuzz input as a few choices followed by free bytes. Choices come
// from the front; an exhausted input reads as zeros, so every input, however
// short, is a valid run and the fuzzer can shrink it freely.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class TFuzzInput {
public:
    TFuzzInput(const uint8_t* Data, size_t Size) : FData(Data), FSize(Size) {}

    size_t Remaining() const { return FSize - FOffset; }

    uint8_t Byte() { return FOffset < FSize ? FData[FOffset++] : 0; }

    uint16_t Word() {
        const uint16_t High = Byte();
        return static_cast<uint16_t>(High << 8 | Byte());
    }

    // 0 .. Count - 1.
    uint32_t Below(uint32_t Count) {
        const uint32_t Value = static_cast<uint32_t>(Word()) << 16 | Word();
        return Count == 0 ? 0 : Value % Count;
    }

    bool Flag() { return (Byte() & 1) != 0; }

    // Up to MaxLength bytes, the length chosen by the input.
    std::string_view Bytes(size_t MaxLength) {
        const size_t Length = Below(static_cast<uint32_t>(MaxLength + 1));
        return Take(Length);
    }

    std::string_view Rest() { return Take(Remaining()); }

private:
    std::string_view Take(size_t Length) {
        if (Length > Remaining())
            Length = Remaining();
        const std::string_view Result(reinterpret_cast<const char*>(FData + FOffset), Length);
        FOffset += Length;
        return Result;
    }

    const uint8_t* FData;
    size_t FSize;
    size_t FOffset = 0;
};
