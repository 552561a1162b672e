/*
 * Compresses mono voice frames into Opus packets. The constructor creates the encoder and applies
 * the settings one by one, then Encode makes one packet per frame. Opus carries state between
 * calls, so frames have to be passed in the order they were spoken. Check turns a negative Opus
 * result into an exception.
 */
#include "platform/voice/voice_encoder.h"

#include <opus/opus.h>

#include <stdexcept>
#include <string>

namespace tavro::voice {
namespace {

// Far above what one 20 ms frame needs at voice bit rates.
constexpr int kMaxPacketBytes = 1000;

void Check(int result, const char* what) {
  if (result < 0) throw std::runtime_error(std::string("VoiceEncoder: ") + what + ": " + opus_strerror(result));
}

}  // namespace

VoiceEncoder::VoiceEncoder(const EncoderSettings& settings) {
  int error = OPUS_OK;
  encoder_ = opus_encoder_create(kSampleRate, 1, OPUS_APPLICATION_VOIP, &error);
  Check(error, "creating the encoder");
  try {
    Check(opus_encoder_ctl(encoder_, OPUS_SET_BITRATE(settings.bitrate)), "bit rate");
    Check(opus_encoder_ctl(encoder_, OPUS_SET_INBAND_FEC(settings.inbandFec ? 1 : 0)), "in-band recovery");
    Check(opus_encoder_ctl(encoder_, OPUS_SET_PACKET_LOSS_PERC(settings.expectedLossPercent)), "expected loss");
    Check(opus_encoder_ctl(encoder_, OPUS_SET_COMPLEXITY(settings.complexity)), "complexity");
    Check(opus_encoder_ctl(encoder_, OPUS_SET_SIGNAL(OPUS_SIGNAL_VOICE)), "signal type");
  } catch (...) {
    // A destructor does not run for an object whose constructor threw, so the encoder is freed
    // here.
    opus_encoder_destroy(encoder_);
    throw;
  }
}

VoiceEncoder::~VoiceEncoder() { opus_encoder_destroy(encoder_); }

void VoiceEncoder::Encode(const AudioFrame& frame, std::vector<std::uint8_t>& packet) {
  packet.resize(kMaxPacketBytes);
  const int bytes = opus_encode(encoder_, frame.data(), kFrameSamples, packet.data(), kMaxPacketBytes);
  Check(bytes, "encoding a frame");
  // Cuts the vector to the bytes written; its capacity stays for the next frame.
  packet.resize(static_cast<std::size_t>(bytes));
}

int VoiceEncoder::Lookahead() const {
  opus_int32 samples = 0;
  opus_encoder_ctl(encoder_, OPUS_GET_LOOKAHEAD(&samples));
  return samples;
}

}  // namespace tavro::voice
