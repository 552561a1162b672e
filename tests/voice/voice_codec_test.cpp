/*
 * Sends a generated test signal through VoiceEncoder and VoiceDecoder and judges what comes out by
 * likeness, packet size and the tone found in each frame. EncodeAndDecode makes the round trip and
 * keeps both sides, which the tests then compare after skipping the first ten frames. The last
 * test feeds the decoder bytes that no encoder made.
 */
#include "platform/voice/test_signal_input.h"
#include "platform/voice/voice_decoder.h"
#include "platform/voice/voice_encoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace tavro::voice {
namespace {

std::vector<std::int16_t> Flatten(const std::vector<AudioFrame>& frames) {
  std::vector<std::int16_t> samples;
  for (const auto& frame : frames) samples.insert(samples.end(), frame.begin(), frame.end());
  return samples;
}

// Normalised correlation of `decoded` against `original` delayed by `lag` samples.
double Correlation(const std::vector<std::int16_t>& original, const std::vector<std::int16_t>& decoded, int lag) {
  double cross = 0, a = 0, b = 0;
  // Starting at lag keeps the index into original from going below zero; original must reach at
  // least decoded.size() - lag samples.
  for (std::size_t i = static_cast<std::size_t>(lag); i < decoded.size(); ++i) {
    const double x = original[i - static_cast<std::size_t>(lag)];
    const double y = decoded[i];
    cross += x * y;
    a += x * x;
    b += y * y;
  }
  // Dividing by both energies makes the result independent of loudness: 1 is the same shape, 0 is
  // unrelated. Silence on either side would divide zero by zero.
  return cross / std::sqrt(a * b);
}

struct RoundTrip {
  std::vector<AudioFrame> original;
  std::vector<AudioFrame> decoded;
  std::size_t packetBytes = 0;
  int lookahead = 0;
};

// One encoder and one decoder serve the whole run, because both carry state from frame to frame.
// Each packet is decoded at once and in order, so no loss or reordering plays a part.
RoundTrip EncodeAndDecode(int frames) {
  TestSignalInput input;
  VoiceEncoder encoder;
  VoiceDecoder decoder;
  RoundTrip trip;
  trip.lookahead = encoder.Lookahead();
  std::vector<std::uint8_t> packet;
  for (int i = 0; i < frames; ++i) {
    AudioFrame frame{};
    input.Read(frame);
    trip.original.push_back(frame);
    encoder.Encode(frame, packet);
    trip.packetBytes += packet.size();
    AudioFrame out{};
    EXPECT_TRUE(decoder.Decode(packet, out));
    trip.decoded.push_back(out);
  }
  return trip;
}

TEST(VoiceCodecTest, RoundTripKeepsTheSignalAtVoiceBitRate) {
  const RoundTrip trip = EncodeAndDecode(150);
  // The first frames are the encoder settling in.
  const std::vector<AudioFrame> original(trip.original.begin() + 10, trip.original.end());
  const std::vector<AudioFrame> decoded(trip.decoded.begin() + 10, trip.decoded.end());
  // The decoder's output lags by the encoder's lookahead, give or take its
  // resampling; the best match near there is the signal kept.
  double best = -1;
  for (int lag = 0; lag <= 2 * trip.lookahead; ++lag) {
    best = std::max(best, Correlation(Flatten(original), Flatten(decoded), lag));
  }
  EXPECT_GT(best, 0.9);
  // About 24 kbit/s: 60 bytes a frame, give or take the rate control.
  const double bytesPerFrame = static_cast<double>(trip.packetBytes) / 150;
  // At 50 frames a second, 60 bytes are 24,000 bits; the bounds allow 12 to 36 kbit/s. The average
  // includes the first ten frames.
  EXPECT_GT(bytesPerFrame, 30);
  EXPECT_LT(bytesPerFrame, 90);
}

TEST(VoiceCodecTest, DecodedFramesStillSayWhichFrameTheyAre) {
  const RoundTrip trip = EncodeAndDecode(80);
  int named = 0;
  for (int i = 10; i < 80; ++i) {
    const auto tone = TestSignalInput::Identify(trip.decoded[static_cast<std::size_t>(i)]);
    ASSERT_TRUE(tone.has_value()) << "frame " << i;
    // Tones repeat every kCycle frames, so a frame out of place is noticed unless it is off by a
    // whole cycle.
    if (*tone == i % TestSignalInput::kCycle) ++named;
  }
  EXPECT_EQ(named, 70);
  EXPECT_FALSE(TestSignalInput::Identify(AudioFrame{}).has_value());
}

TEST(VoiceCodecTest, GarbageFromAPeerIsConcealedNotDecoded) {
  VoiceDecoder decoder;
  AudioFrame frame{};
  frame.fill(123);
  // Covers an empty packet, a single byte, a short run and a long packet. Decode and Recover must
  // each report failure for all of them, with the same decoder used throughout.
  const std::vector<std::vector<std::uint8_t>> garbage = {
      {}, {0xFF}, {0xFF, 0xFF, 0xFF, 0xFF}, std::vector<std::uint8_t>(1500, 0x0B)};
  for (const auto& packet : garbage) {
    EXPECT_FALSE(decoder.Decode(packet, frame));
    EXPECT_FALSE(decoder.Recover(packet, frame));
  }
}

}  // namespace
}  // namespace tavro::voice
