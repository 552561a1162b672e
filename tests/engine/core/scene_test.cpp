/*
 * Covers scene loading and template instantiation on a device. Scenes and templates are registered
 * as builder functions under a name; loading or instantiating that name runs the builder. Recorder
 * components log their hooks, which shows what was destroyed, what woke up and in which order. A
 * requested load takes effect while the device is stepped, so the tests look at the state both
 * before and after a step.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/engine/device.h"
#include "platform/engine/game_object.h"
#include "platform/engine/scenes.h"
#include "platform/engine/templates.h"
#include "platform/engine/tween.h"
#include "tests/engine/core/recorder.h"
#include "tests/engine/frame_steps.h"

namespace tavro::engine {
namespace {

using ::testing::ElementsAre;
using testing::Log;
using testing::Only;
using testing::Recorder;

struct SceneFixture : ::testing::Test {
  Log log;  // outlives the device, whose shutdown still logs
  Device device;
  std::vector<std::string> loaded;
  // Declared after the vector its callback fills, so it is destroyed first.
  Subscription onLoaded =
      device.scenes().SceneLoaded.Subscribe([this](const std::string& name) { loaded.push_back(name); });

  SceneFixture() {
    device.scenes().Register(
        "Launcher", [this](Device& d) { d.CreateObject("LauncherRoot").AddComponent<Recorder>(log, "launcher"); });
    device.scenes().Register("Manor",
                             [this](Device& d) { d.CreateObject("ManorRoot").AddComponent<Recorder>(log, "manor"); });
  }
};

TEST_F(SceneFixture, LoadTakesEffectAtTheEndOfTheFrameAndReplacesTheOldScene) {
  device.LoadScene("Launcher");
  // The request alone changes nothing: the name stays empty until the step.
  EXPECT_EQ(device.ActiveSceneName(), "");
  device.Step(kDt);
  EXPECT_EQ(device.ActiveSceneName(), "Launcher");
  ASSERT_NE(device.Find("LauncherRoot"), nullptr);

  GameObject& keeper = device.CreateObject("Backend");
  device.DontDestroyOnLoad(keeper);
  // Only the parent is marked to be kept; the child has to survive through it.
  GameObject& keptChild = device.CreateObject("Child", &keeper);
  const Handle<GameObject> keptHandle(keptChild);

  // Drops the entries of the first load, so that the filters below see just the change of scene.
  log.clear();
  device.LoadScene("Manor");
  device.Step(kDt);
  EXPECT_EQ(device.Find("LauncherRoot"), nullptr);
  EXPECT_NE(device.Find("ManorRoot"), nullptr);
  EXPECT_TRUE(keptHandle);
  EXPECT_THAT(Only(log, "OnDestroy"), ElementsAre("launcher.OnDestroy"));
  EXPECT_THAT(Only(log, "Awake"), ElementsAre("manor.Awake"));
  EXPECT_THAT(loaded, ElementsAre("Launcher", "Manor"));
}

TEST_F(SceneFixture, AsyncLoadCompletesOnALaterFrame) {
  bool completed = false;
  // The callback runs once the new scene is active. It takes two steps: after the first, neither
  // the callback nor the scene's objects have appeared.
  device.LoadSceneAsync("Manor", [&] {
    completed = true;
    EXPECT_EQ(device.ActiveSceneName(), "Manor");
  });
  EXPECT_TRUE(device.scenes().loading());
  device.Step(kDt);
  EXPECT_FALSE(completed);
  EXPECT_EQ(device.Find("ManorRoot"), nullptr);
  device.Step(kDt);
  EXPECT_TRUE(completed);
  EXPECT_NE(device.Find("ManorRoot"), nullptr);
  EXPECT_FALSE(device.scenes().loading());
}

TEST_F(SceneFixture, UnknownSceneIsRefusedAtOnce) {
  EXPECT_THROW(device.LoadScene("Nowhere"), std::out_of_range);
  EXPECT_THROW(device.LoadSceneAsync("Nowhere"), std::out_of_range);
  // The refusal comes from the call itself and must leave no load pending.
  EXPECT_FALSE(device.scenes().loading());
}

TEST_F(SceneFixture, TweensWithoutATargetDoNotSurviveTheScene) {
  float value = 0.0f;
  device.tweens().Float(0.0f, 1.0f, 10.0f, [&](float v) { value = v; });
  GameObject& keeper = device.CreateObject("Keeper");
  device.DontDestroyOnLoad(keeper);
  // Tied to an object that outlives the scene, so this is the one tween still counted after the
  // load. Both last 10 s, so neither can have ended by itself after one frame.
  device.tweens().Move(keeper, glm::vec3(10, 0, 0), 10.0f);
  device.LoadScene("Manor");
  device.Step(kDt);
  EXPECT_EQ(device.tweens().active(), 1u);
}

TEST(Templates, InstantiatePlacesTheInstanceAndWakesItAfterwards) {
  Log log;  // outlives the device, whose shutdown still logs
  Device device;
  // A start value that no correct result matches, so it also shows whether Awake ran.
  glm::vec3 positionSeenByAwake{-1.0f};
  struct ReadsPosition : Component {
    glm::vec3* seen = nullptr;
    void Awake() override { *seen = transform().position(); }
  };
  device.templates().Register("Crate", [&](Device& d) -> GameObject& {
    GameObject& crate = d.CreateObject("Crate");
    // The pointer is set after AddComponent returns, yet Awake dereferences it. This works because
    // waking is held back until the builder is done and the instance is placed.
    crate.AddComponent<ReadsPosition>().seen = &positionSeenByAwake;
    GameObject& lid = d.CreateObject("Lid", &crate);
    lid.transform().SetLocalPosition({0, 1, 0});
    lid.AddComponent<Recorder>(log, "lid");
    return crate;
  });
  GameObject& parent = device.CreateObject("Props");
  parent.transform().SetPosition({100, 0, 0});
  // The position is in world space even with a parent: 5 under a parent at 100 gives a local x of
  // -95, and the lid follows at (5,1,0).
  GameObject& crate = device.Instantiate("Crate", {5, 0, 0}, glm::quat(1, 0, 0, 0), &parent);
  EXPECT_EQ(crate.parent(), &parent);
  EXPECT_EQ(positionSeenByAwake, glm::vec3(5, 0, 0));
  EXPECT_EQ(crate.transform().localPosition(), glm::vec3(-95, 0, 0));
  EXPECT_EQ(crate.GetChild(0).transform().position(), glm::vec3(5, 1, 0));
  // There is no Start entry, since no step has run yet.
  EXPECT_THAT(log, ElementsAre("lid.Awake", "lid.OnEnable"));
  EXPECT_THROW(device.Instantiate("Missing"), std::out_of_range);
}

}  // namespace
}  // namespace tavro::engine
