#pragma once

#include "protocol/messages.h"

#include <span>
#include <stdexcept>

namespace tavro::protocol {

struct DecodeError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Replaces the contents of `out` with the message's bytes (keeping its capacity).
void Encode(const Message& message, Bytes& out);
Bytes Encode(const Message& message);

// The message in `bytes`. Throws DecodeError when the bytes are not exactly one
// well-formed message: unknown type, wrong field count or type, out-of-range
// enumeration or integer, non-finite float, or trailing bytes.
Message Decode(std::span<const std::uint8_t> bytes);
// The same, into `out` (which holds whatever was decoded so far when it throws).
void Decode(std::span<const std::uint8_t> bytes, Message& out);

}  // namespace tavro::protocol
