#pragma once

#include "platform/voice/audio_format.h"

#include <cstdint>
#include <span>

struct OpusDecoder;

namespace tavro::voice {

// Decodes one talker's Opus packets; keeps that talker's decoder state, so
// every frame of the talker, lost ones included, goes through the same one.
class VoiceDecoder {
 public:
  // Throws std::runtime_error naming the Opus error when the decoder cannot be made.
  VoiceDecoder();
  ~VoiceDecoder();
  VoiceDecoder(const VoiceDecoder&) = delete;
  VoiceDecoder& operator=(const VoiceDecoder&) = delete;

  // The frame of `packet`. A packet that is not a 20 ms Opus frame (a peer
  // can send anything) is concealed instead, and the answer is false.
  bool Decode(std::span<const std::uint8_t> packet, AudioFrame& frame);
  // The frame before `next`, rebuilt from the recovery data `next` carries
  // (Opus conceals it when there is none). False when `next` is no voice frame.
  bool Recover(std::span<const std::uint8_t> next, AudioFrame& frame);
  // A lost frame, guessed from what came before (packet loss concealment).
  void Conceal(AudioFrame& frame);

 private:
  // `packet` itself, or with `recovery` the frame before it from its recovery
  // data; anything that is no 20 ms Opus frame is concealed, and the answer false.
  bool DecodePacket(std::span<const std::uint8_t> packet, bool recovery, AudioFrame& frame);

  OpusDecoder* decoder_ = nullptr;
};

}  // namespace tavro::voice
