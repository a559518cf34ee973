// What the running instance reads from its socket: any bytes, as a client
// that is not ours could send them. A complete message takes no more bytes
// than it was given, its text holds no zero, and encoding it again and
// decoding gives the same message; the encoding of the message read from the
// rest is checked the same way, so a stream of several messages is covered.
#include "app/InstanceProtocol.h"
#include "fuzz/FuzzCheck.h"

#include <cstdint>
#include <string>

namespace {

void CheckRoundTrip(const TInstanceMessage& Message) {
    const std::string Encoded = EncodeInstanceMessage(Message);
    TInstanceMessage Again;
    size_t Used = 0;
    FUZZ_CHECK(DecodeInstanceMessage(Encoded, Again, Used) == drComplete);
    FUZZ_CHECK(Used == Encoded.size());
    FUZZ_CHECK(Again.Code == Message.Code && Again.CommandLine == Message.CommandLine);
    // Every shorter prefix is only the start of that message.
    for (const size_t Cut : {size_t{0}, size_t{7}, Encoded.size() - 1}) {
        if (Cut >= Encoded.size())
            continue;
        size_t Ignored = 0;
        FUZZ_CHECK(DecodeInstanceMessage(std::string_view(Encoded).substr(0, Cut), Again,
                                         Ignored) == drIncomplete);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    std::string_view Buffer(reinterpret_cast<const char*>(Data), Size);
    for (int Messages = 0; Messages < 8; ++Messages) {
        TInstanceMessage Message;
        size_t Used = 0;
        const TDecodeResult Result = DecodeInstanceMessage(Buffer, Message, Used);
        if (Result != drComplete)
            break;
        FUZZ_CHECK(Used >= 8 && Used <= Buffer.size());
        FUZZ_CHECK(Message.CommandLine.find(u'\0') == std::u16string::npos);
        FUZZ_CHECK(Message.Code == icCommandLine || Message.CommandLine.empty());
        if (Message.Code == icCommandLine)
            FUZZ_CHECK(Message.CommandLine.size() * 2 <= Used - 8);
        CheckRoundTrip(Message);
        Buffer.remove_prefix(Used);
    }
    return 0;
}
