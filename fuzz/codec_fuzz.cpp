// libFuzzer target for the wire decoder: any input either decodes or is
// refused with DecodeError, and whatever decodes encodes back to a message
// that decodes to the same value.
#include "protocol/codec.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tavro::protocol;
    Message message;
    try {
        Decode(std::span(data, size), message);
    } catch (const DecodeError&) {
        return 0;
    }
    const Bytes again = Encode(message);
    if (Decode(again) != message) {
        std::fprintf(stderr, "message kind %zu does not survive a round trip\n", message.index());
        std::abort();
    }
    return 0;
}
