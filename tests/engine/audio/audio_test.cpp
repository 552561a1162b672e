/*
 * Checks when sounds end, where the playback position stands and which starts are recorded, by
 * stepping a Device and querying the source. An AudioLog is looked up per device and gains an
 * entry at each start, so the tests count entries to tell whether a call really started something.
 * The last two tests read a clip catalogue from JSON text and check lookups and the place named in
 * each error.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "platform/engine/audio/audio_clip.h"
#include "platform/engine/audio/audio_log.h"
#include "platform/engine/audio/audio_source.h"
#include "platform/engine/content/content_reader.h"
#include "platform/engine/device.h"
#include "platform/engine/game_object.h"
#include "tests/engine/frame_steps.h"

namespace tavro::engine {
namespace {

// Declaration order matters: the device creates the player, and the player holds the source.
struct SourceFixture {
  Device device;
  GameObject& player = device.CreateObject("Player");
  AudioSource& source = player.AddComponent<AudioSource>();
  const AudioClip shot{"Shot", 1.0f};
};

TEST(AudioSource, OneShotEndsAfterItsLengthOverPitch) {
  struct Case {
    float pitch;
    int framesToEnd;  // 1 s clip at 60 frames per second
  };
  // Only the size of the pitch counts for the length: -2 ends after 30 frames just as 2 does, and
  // 0.5 stretches one second to 120 frames.
  for (const Case c : {Case{1.0f, 60}, Case{2.0f, 30}, Case{0.5f, 120}, Case{-2.0f, 30}}) {
    SCOPED_TRACE(c.pitch);
    SourceFixture f;
    f.source.SetPitch(c.pitch);
    f.source.PlayOneShot(f.shot);
    // Stops one frame short of the end, so that the single step below pins the exact frame in
    // which playing turns false.
    StepFor(f.device, c.framesToEnd - 1);
    EXPECT_TRUE(f.source.isPlaying());
    f.device.Step(kDt);
    EXPECT_FALSE(f.source.isPlaying());
  }
}

TEST(AudioSource, OneShotIgnoresLoopWhileTheLoopingClipGoesOn) {
  SourceFixture f;
  f.source.SetClip(AudioClip{"Run", 0.5f});
  f.source.SetLoop(true);
  f.source.Play();
  f.source.PlayOneShot(f.shot);
  StepFor(f.device, 80);  // 4/3 s: two rounds of the loop and two thirds of the third
  // The one-shot lasts 60 frames and is over by now, so it is the looping clip that keeps the
  // source playing.
  EXPECT_TRUE(f.source.isPlaying());
  EXPECT_NEAR(f.source.time(), 1.0f / 3.0f, 1e-4);

  f.source.SetLoop(false);  // the current round still finishes, 1/6 s from now
  StepFor(f.device, 9);
  EXPECT_TRUE(f.source.isPlaying());
  f.device.Step(kDt);
  // This also shows that the one-shot never looped, since a repeating one-second shot would still
  // be sounding after 90 frames.
  EXPECT_FALSE(f.source.isPlaying());
}

TEST(AudioSource, PauseHoldsThePlaceAndPitchChangesApplyFromNow) {
  SourceFixture f;
  f.source.SetClip(f.shot);
  f.source.Play();
  StepFor(f.device, 30);
  f.source.Pause();
  // Longer than the whole clip, so a pause that let time run on would be noticed.
  StepFor(f.device, 120);
  EXPECT_FALSE(f.source.isPlaying());
  EXPECT_NEAR(f.source.time(), 0.5f, 1e-4);

  f.source.UnPause();
  // Half a second at pitch 2 lasts 0.25 s, or 15 frames: still playing after 14, ended after one
  // more, with the position back at 0.
  f.source.SetPitch(2.0f);  // the remaining half second now takes a quarter
  StepFor(f.device, 14);
  EXPECT_TRUE(f.source.isPlaying());
  f.device.Step(kDt);
  EXPECT_FALSE(f.source.isPlaying());
  EXPECT_EQ(f.source.time(), 0.0f);
}

TEST(AudioSource, LogRecordsEveryStartAsHeard) {
  SourceFixture f;
  AudioLog& log = AudioLog::Of(f.device);
  std::vector<std::string> announced;
  // The callback writes to announced by reference. The vector is declared before the subscription
  // and so is destroyed after it.
  Subscription s = log.Played.Subscribe([&announced](const AudioPlay& play) { announced.push_back(play.clip); });

  // One long step moves the clock off zero, so the recorded start time can be told from a default
  // value.
  f.device.Step(0.5);
  f.source.SetVolume(0.5f);
  f.source.SetClip(AudioClip{"Step", 0.3f});
  f.source.Play();
  f.source.PlayOneShot(f.shot, 0.5f);
  // Muting comes after the first two starts, so only the third entry is logged at volume 0. The
  // second keeps 0.5 of the source times 0.5 of the call, 0.25.
  f.source.SetMute(true);
  f.source.PlayOneShot(f.shot);

  ASSERT_EQ(log.entries().size(), 3u);
  const AudioPlay& first = log.entries()[0];
  EXPECT_EQ(first.source, "Player");
  EXPECT_EQ(first.clip, "Step");
  EXPECT_FALSE(first.oneShot);
  EXPECT_DOUBLE_EQ(first.time, 0.5);
  EXPECT_FLOAT_EQ(first.volume, 0.5f);
  EXPECT_TRUE(log.entries()[1].oneShot);
  EXPECT_FLOAT_EQ(log.entries()[1].volume, 0.25f);
  EXPECT_FLOAT_EQ(log.entries()[2].volume, 0.0f);  // muted: plays silently
  EXPECT_EQ(announced, (std::vector<std::string>{"Step", "Shot", "Shot"}));
}

TEST(AudioSource, InactiveSourcePlaysNothingAndDeactivationStopsIt) {
  SourceFixture f;
  AudioLog& log = AudioLog::Of(f.device);
  f.source.SetClip(f.shot);
  f.source.Play();
  f.player.SetActive(false);
  EXPECT_FALSE(f.source.isPlaying());

  f.source.Play();
  f.source.PlayOneShot(f.shot);
  // The one entry is from the Play before deactivation; the two calls on the inactive source
  // neither played nor logged anything.
  EXPECT_EQ(log.entries().size(), 1u);

  f.source.SetPlayOnAwake(true);
  f.player.SetActive(true);  // enabling a play-on-awake source starts its clip
  EXPECT_TRUE(f.source.isPlaying());
  EXPECT_EQ(log.entries().size(), 2u);
}

TEST(AudioSource, PlayWithoutAClipDoesNothing) {
  SourceFixture f;
  f.source.Play();
  EXPECT_FALSE(f.source.isPlaying());
  EXPECT_TRUE(AudioLog::Of(f.device).entries().empty());
}

TEST(AudioClipCatalogue, ReadsClipsFromContent) {
  AudioClipCatalogue catalogue;
  ReadAudioClips(ParseContent(R"({"clips": [{"name": "Menu Button", "length": 0.25},
                                            {"name": "List Button", "length": 0.2}]})",
                              "audio/menu.json"),
                 catalogue);
  EXPECT_EQ(catalogue.Get("Menu Button"), (AudioClip{"Menu Button", 0.25f}));
  // Find reports a missing clip through a false result, while Get throws for the same name.
  EXPECT_FALSE(catalogue.Find("Main Menu"));
  EXPECT_THROW((void)catalogue.Get("Main Menu"), std::out_of_range);
}

TEST(AudioClipCatalogue, ContentFaultsNameTheFileAndPlace) {
  struct Case {
    const char* text;
    const char* where;
  };
  // Clip indices in the paths count from zero, and a duplicate name is blamed on the later entry,
  // /clips/1/name. Length 0, an empty name and an unknown member are refused as well.
  const std::vector<Case> cases = {
      {R"({"clips": [{"name": "A", "length": 1}, {"name": "A", "length": 2}]})", "audio/bad.json: /clips/1/name: "},
      {R"({"clips": [{"name": "A", "length": 0}]})", "audio/bad.json: /clips/0/length: "},
      {R"({"clips": [{"name": "", "length": 1}]})", "audio/bad.json: /clips/0/name: "},
      {R"({"clips": [{"name": "A", "length": 1, "loop": true}]})", "audio/bad.json: /clips/0/loop: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    AudioClipCatalogue catalogue;
    try {
      ReadAudioClips(ParseContent(c.text, "audio/bad.json"), catalogue);
      // ADD_FAILURE records the failure and goes on, so the remaining rows still run; FAIL would
      // leave the test here.
      ADD_FAILURE() << "no error";
    } catch (const ContentError& error) {
      // rfind with position 0 is a test for a prefix: the file and path are fixed, while the
      // wording of the reason stays free to change.
      EXPECT_EQ(std::string(error.what()).rfind(c.where, 0), 0u) << error.what();
    }
  }
}

}  // namespace
}  // namespace tavro::engine
