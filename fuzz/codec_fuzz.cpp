// libFuzzer target for the wire decoder: any input either decodes or is
// refused with DecodeError, and whatever decodes encodes back to a message
// that decodes to the same value.
#include "protocol/codec.h"

#include <cstdio>
#include <cstdlib>
#include <variant>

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
    const int code = std::visit([](const auto& body) { return int{body.kTypeCode}; }, message);
    std::fprintf(stderr, "a message of type %d does not survive a round trip\n", code);
    std::abort();
  }
  return 0;
}
