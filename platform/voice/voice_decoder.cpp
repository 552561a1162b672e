/*
 * Turns one talker's Opus packets into mono frames of samples. Decode and Recover both go through
 * DecodePacket and differ in the recovery flag; what fails there ends in Conceal, so the frame is
 * filled either way. Each decode moves the shared Opus state forward, so a lost frame has to be
 * recovered from the next packet before that packet itself is decoded.
 */
#include "platform/voice/voice_decoder.h"

#include <opus/opus.h>

#include <stdexcept>
#include <string>

namespace tavro::voice {

VoiceDecoder::VoiceDecoder() {
  int error = OPUS_OK;
  decoder_ = opus_decoder_create(kSampleRate, 1, &error);
  if (error != OPUS_OK) throw std::runtime_error(std::string("VoiceDecoder: ") + opus_strerror(error));
}

VoiceDecoder::~VoiceDecoder() { opus_decoder_destroy(decoder_); }

bool VoiceDecoder::Decode(std::span<const std::uint8_t> packet, AudioFrame& frame) {
  return DecodePacket(packet, false, frame);
}

bool VoiceDecoder::Recover(std::span<const std::uint8_t> next, AudioFrame& frame) {
  // Without recovery data in `next`, Opus falls back to concealment by itself.
  return DecodePacket(next, true, frame);
}

bool VoiceDecoder::DecodePacket(std::span<const std::uint8_t> packet, bool recovery, AudioFrame& frame) {
  // Only single 20 ms frames are voice frames; a longer packet would not fit.
  if (packet.empty() ||
      opus_packet_get_nb_samples(packet.data(), static_cast<opus_int32>(packet.size()), kSampleRate) != kFrameSamples) {
    Conceal(frame);
    return false;
  }
  const int samples = opus_decode(decoder_, packet.data(), static_cast<opus_int32>(packet.size()), frame.data(),
                                  kFrameSamples, recovery ? 1 : 0);
  if (samples != kFrameSamples) {
    Conceal(frame);
    return false;
  }
  return true;
}

// Null data asks Opus to extrapolate from its state; silence is the last resort.
void VoiceDecoder::Conceal(AudioFrame& frame) {
  if (opus_decode(decoder_, nullptr, 0, frame.data(), kFrameSamples, 0) != kFrameSamples) frame.fill(0);
}

}  // namespace tavro::voice
