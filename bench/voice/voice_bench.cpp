// CPU time to encode and decode one second of voice through VoiceEncoder and
// VoiceDecoder, beside bare libopus with the same settings on the same signal,
// and the bytes a talker puts on the wire each second.
#include "platform/voice/test_signal_input.h"
#include "platform/voice/voice_decoder.h"
#include "platform/voice/voice_encoder.h"
#include "protocol/codec.h"

#include <benchmark/benchmark.h>
#include <opus/opus.h>

#include <vector>

namespace {

using tavro::voice::AudioFrame;
using tavro::voice::kFrameSamples;
using tavro::voice::kFramesPerSecond;
using tavro::voice::kSampleRate;

// One second of the test signal, after a second to let the encoder settle.
std::vector<AudioFrame> OneSecond() {
  tavro::voice::TestSignalInput input;
  std::vector<AudioFrame> frames(2 * kFramesPerSecond);
  for (auto& frame : frames) input.Read(frame);
  return {frames.begin() + kFramesPerSecond, frames.end()};
}

// The packets of the frames from an encoder that has already encoded them
// once, so they are what a talker sends after its first moments (a fresh
// encoder spends more bytes while it settles).
std::vector<std::vector<std::uint8_t>> Encoded(const std::vector<AudioFrame>& frames) {
  tavro::voice::VoiceEncoder encoder;
  std::vector<std::vector<std::uint8_t>> packets(frames.size());
  for (int pass = 0; pass < 2; ++pass) {
    for (std::size_t i = 0; i < frames.size(); ++i) encoder.Encode(frames[i], packets[i]);
  }
  return packets;
}

OpusEncoder* RawEncoder() {
  const tavro::voice::EncoderSettings settings;
  int error = 0;
  OpusEncoder* encoder = opus_encoder_create(kSampleRate, 1, OPUS_APPLICATION_VOIP, &error);
  opus_encoder_ctl(encoder, OPUS_SET_BITRATE(settings.bitrate));
  opus_encoder_ctl(encoder, OPUS_SET_INBAND_FEC(1));
  opus_encoder_ctl(encoder, OPUS_SET_PACKET_LOSS_PERC(settings.expectedLossPercent));
  opus_encoder_ctl(encoder, OPUS_SET_COMPLEXITY(settings.complexity));
  opus_encoder_ctl(encoder, OPUS_SET_SIGNAL(OPUS_SIGNAL_VOICE));
  return encoder;
}

void BM_VoiceEncoderSecond(benchmark::State& state) {
  const auto frames = OneSecond();
  // What the room service receives: each packet in its message. Counted
  // outside the timed loop, which encodes only, like the raw libopus one.
  double wireBytes = 0;
  for (const auto& packet : Encoded(frames)) {
    wireBytes += static_cast<double>(tavro::protocol::Encode(tavro::protocol::VoiceFrame{1, 1, 0, packet}).size());
  }
  tavro::voice::VoiceEncoder encoder;
  std::vector<std::uint8_t> packet;
  for (auto _ : state) {
    for (const auto& frame : frames) encoder.Encode(frame, packet);
    benchmark::DoNotOptimize(packet.data());
  }
  state.counters["wire_bytes_per_second"] = wireBytes;
}
BENCHMARK(BM_VoiceEncoderSecond)->Unit(benchmark::kMicrosecond);

void BM_RawOpusEncodeSecond(benchmark::State& state) {
  const auto frames = OneSecond();
  OpusEncoder* encoder = RawEncoder();
  std::vector<unsigned char> packet(1000);
  double payloadBytes = 0;
  for (auto _ : state) {
    payloadBytes = 0;
    for (const auto& frame : frames) {
      payloadBytes += opus_encode(encoder, frame.data(), kFrameSamples, packet.data(), 1000);
    }
    benchmark::DoNotOptimize(packet.data());
  }
  state.counters["payload_bytes_per_second"] = payloadBytes;
  opus_encoder_destroy(encoder);
}
BENCHMARK(BM_RawOpusEncodeSecond)->Unit(benchmark::kMicrosecond);

void BM_VoiceDecoderSecond(benchmark::State& state) {
  const auto packets = Encoded(OneSecond());
  tavro::voice::VoiceDecoder decoder;
  AudioFrame frame{};
  for (auto _ : state) {
    for (const auto& packet : packets) decoder.Decode(packet, frame);
    benchmark::DoNotOptimize(frame.data());
  }
}
BENCHMARK(BM_VoiceDecoderSecond)->Unit(benchmark::kMicrosecond);

void BM_RawOpusDecodeSecond(benchmark::State& state) {
  const auto packets = Encoded(OneSecond());
  int error = 0;
  OpusDecoder* decoder = opus_decoder_create(kSampleRate, 1, &error);
  AudioFrame frame{};
  for (auto _ : state) {
    for (const auto& packet : packets) {
      benchmark::DoNotOptimize(
          opus_decode(decoder, packet.data(), static_cast<opus_int32>(packet.size()), frame.data(), kFrameSamples, 0));
    }
    benchmark::DoNotOptimize(frame.data());
  }
  opus_decoder_destroy(decoder);
}
BENCHMARK(BM_RawOpusDecodeSecond)->Unit(benchmark::kMicrosecond);

}  // namespace
BENCHMARK_MAIN();
