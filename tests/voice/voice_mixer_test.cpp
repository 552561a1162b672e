/*
 * Mixes constant frames, so that one sample stands for the whole frame and each expected value can
 * be worked out by hand. Mix takes inputs that point to their frames, applies the own and master
 * volumes, writes the sum to the output and returns how many samples it had to clip.
 */
#include "platform/voice/voice_mixer.h"

#include <gtest/gtest.h>

#include <array>
#include <limits>

namespace tavro::voice {
namespace {

AudioFrame Filled(std::int16_t value) {
  AudioFrame frame;
  frame.fill(value);
  return frame;
}

TEST(VoiceMixerTest, ScalesByOwnAndMasterVolumeAndLeavesMutedVoicesOut) {
  const AudioFrame a = Filled(1000);
  const AudioFrame b = Filled(-400);
  const AudioFrame loud = Filled(20000);
  struct Case {
    const char* what;
    float master;
    std::array<MixInput, 3> inputs;
    std::int16_t expected;
  };
  // For instance, own volume gives 1000 * 0.5 - 400 = 100, and master volume gives (1000 - 400) *
  // 0.5 = 300. An input with a null frame adds nothing.
  const Case cases[] = {
      {"plain sum", 1.0f, {{{&a, 1.0f, false}, {&b, 1.0f, false}, {nullptr}}}, 600},
      {"own volume", 1.0f, {{{&a, 0.5f, false}, {&b, 1.0f, false}, {nullptr}}}, 100},
      {"master volume", 0.5f, {{{&a, 1.0f, false}, {&b, 1.0f, false}, {nullptr}}}, 300},
      {"muted voice", 1.0f, {{{&a, 1.0f, false}, {&loud, 1.0f, true}, {&b, 1.0f, false}}}, 600},
      {"master at zero", 0.0f, {{{&a, 1.0f, false}, {&b, 1.0f, false}, {nullptr}}}, 0},
  };
  VoiceMixer mixer;
  for (const Case& c : cases) {
    mixer.SetMasterVolume(c.master);
    // Starts from 7 so that a mixer adding to the old contents would be caught, with 607 in place
    // of 600.
    AudioFrame out = Filled(7);
    EXPECT_EQ(mixer.Mix(c.inputs, out), 0) << c.what;
    EXPECT_EQ(out[0], c.expected) << c.what;
    EXPECT_EQ(out[kFrameSamples - 1], c.expected) << c.what;
  }
}

TEST(VoiceMixerTest, ASumBeyondSixteenBitsIsClippedNotWrapped) {
  const AudioFrame loud = Filled(30000);
  const AudioFrame quiet = Filled(-30000);
  VoiceMixer mixer;
  AudioFrame out{};
  const std::array<MixInput, 2> up{{{&loud, 1.0f, false}, {&loud, 1.0f, false}}};
  // 30000 + 30000 is 60000, above the 32767 a sample can hold, so every sample of the frame counts
  // as clipped.
  EXPECT_EQ(mixer.Mix(up, out), kFrameSamples);
  EXPECT_EQ(out[0], std::numeric_limits<std::int16_t>::max());
  const std::array<MixInput, 2> down{{{&quiet, 1.0f, false}, {&quiet, 1.0f, false}}};
  mixer.Mix(down, out);
  EXPECT_EQ(out[0], std::numeric_limits<std::int16_t>::min());
  // A volume that is no number silences that voice instead of poisoning the mix.
  const std::array<MixInput, 2> odd{{{&loud, std::numeric_limits<float>::quiet_NaN(), false}, {&quiet, 0.1f, false}}};
  EXPECT_EQ(mixer.Mix(odd, out), 0);
  // Only the second voice is left: -30000 * 0.1.
  EXPECT_EQ(out[0], -3000);
}

}  // namespace
}  // namespace tavro::voice
