#pragma once

#include "platform/voice/audio_format.h"

#include <cstdint>
#include <vector>

struct OpusEncoder;

namespace tavro::voice {

struct EncoderSettings {
  int bitrate = 24'000;         // bits per second
  int expectedLossPercent = 5;  // tells the encoder how much in-band recovery data to spend
  bool inbandFec = true;        // each packet carries a coarse copy of the frame before it
  int complexity = 5;           // 0..10: CPU against quality
};

// Opus in its voice-over-IP mode, one 20 ms frame per packet.
class VoiceEncoder {
 public:
  // Throws std::runtime_error naming the Opus error when a setting is refused.
  explicit VoiceEncoder(const EncoderSettings& settings = {});
  ~VoiceEncoder();
  VoiceEncoder(const VoiceEncoder&) = delete;
  VoiceEncoder& operator=(const VoiceEncoder&) = delete;

  // Replaces `packet` with the frame's Opus packet.
  void Encode(const AudioFrame& frame, std::vector<std::uint8_t>& packet);
  // Samples the decoded voice lags behind the input.
  [[nodiscard]] int Lookahead() const;

 private:
  OpusEncoder* encoder_ = nullptr;
};

}  // namespace tavro::voice
