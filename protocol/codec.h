#pragma once

#include "protocol/messages.h"

#include <optional>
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

// The type code an encoded message starts with, read without decoding it, so a
// receiver can pick the limits that apply before paying for a full decode.
// None when the bytes do not start like a message.
std::optional<std::uint8_t> PeekTypeCode(std::span<const std::uint8_t> bytes);

}  // namespace tavro::protocol
