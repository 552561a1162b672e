/*
 * Checks clip playback, the animator's state machine and curve evaluation by stepping a Device
 * frame by frame and reading the state afterwards. The Animation tests share a fixture with a
 * one-second and a half-second clip, so expected times and stops follow from frame counts at 60
 * frames per second. The Animator tests share a small controller with two layers; setting a
 * parameter moves no state by itself, so they set parameters, step, and then read the state name.
 * The curve test at the end needs no device.
 */
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <vector>

#include "platform/engine/animation/animation.h"
#include "platform/engine/animation/animation_curve.h"
#include "platform/engine/animation/animator.h"
#include "platform/engine/device.h"
#include "platform/engine/game_object.h"
#include "tests/engine/frame_steps.h"

namespace tavro::engine {
namespace {

// The animation reference is obtained through device, and members are initialised in declaration
// order, so device has to stay declared first.
struct AnimationFixture {
  Device device;
  Animation& animation = device.CreateObject("Door").AddComponent<Animation>();
  AnimationFixture() {
    animation.AddClip({"Open", 1.0f, WrapMode::Once});
    animation.AddClip({"Idle", 0.5f, WrapMode::Loop});
  }
};

TEST(Animation, WrapModesDecideWhatHappensAtTheEnd) {
  struct Case {
    WrapMode mode;
    float speed;
    int frames;
    bool playingAfter;
    float timeAfter;
  };
  // The Once rows sit on both sides of the end: frame 59 still plays and frame 60 stops. Loop for
  // 90 frames runs 1.5 s, which wraps to 0.5 in the one-second clip, and ClampForever for 120
  // frames runs 2 s but is held at 1.0.
  const std::vector<Case> cases = {
      {WrapMode::Once, 1.0f, 59, true, 59.0f / 60.0f},
      {WrapMode::Once, 1.0f, 60, false, 0.0f},  // stopped and rewound at its length
      {WrapMode::Once, 2.0f, 30, false, 0.0f},  // length / speed
      {WrapMode::Loop, 1.0f, 90, true, 0.5f},
      {WrapMode::ClampForever, 1.0f, 120, true, 1.0f},  // holds the last frame, still playing
  };
  for (const Case& c : cases) {
    // Packs mode and frame count into one number so that a failure shows its row; the frame counts
    // stay below 1000, so the two parts cannot mix.
    SCOPED_TRACE(static_cast<int>(c.mode) * 1000 + c.frames);
    AnimationFixture f;
    AnimationState& open = f.animation["Open"];
    // Replaces the Once mode that the fixture gave this clip, so one clip serves every row.
    open.SetWrapMode(c.mode);
    open.SetSpeed(c.speed);
    f.animation.Play("Open");
    StepFor(f.device, c.frames);
    EXPECT_EQ(f.animation.IsPlaying("Open"), c.playingAfter);
    // A sixtieth of a second has no exact binary form, so the time is compared with a tolerance.
    EXPECT_NEAR(open.time(), c.timeAfter, 1e-4);
  }
}

TEST(Animation, ReversedOnceClipStopsAtItsStart) {
  AnimationFixture f;
  AnimationState& open = f.animation["Open"];
  open.SetSpeed(-1.0f);
  // At speed -1 the start is 30 frames away from 0.5 s: 29 frames leave 1/60 s to go, and the next
  // one reaches zero and stops the clip. Play must keep a time set beforehand for this to hold.
  open.SetTime(0.5f);
  f.animation.Play("Open");
  StepFor(f.device, 29);
  EXPECT_TRUE(f.animation.IsPlaying("Open"));
  f.device.Step(kDt);
  EXPECT_FALSE(f.animation.IsPlaying("Open"));
}

TEST(Animation, PlayStopsTheOthersAndDoesNotRestartARunningClip) {
  AnimationFixture f;
  f.animation.Play("Idle");
  StepFor(f.device, 6);
  f.animation.Play("Open");
  // Play both stops and rewinds the other clip: Idle had run for 0.1 s, yet its time reads exactly
  // 0 in the same frame, without another step.
  EXPECT_FALSE(f.animation.IsPlaying("Idle"));
  EXPECT_EQ(f.animation["Idle"].time(), 0.0f);
  StepFor(f.device, 30);
  f.animation.Play("Open");  // goes on from half-way
  EXPECT_NEAR(f.animation["Open"].time(), 0.5f, 1e-4);
  // Rewind moves only the time. The clip goes on playing, which separates it from a stop.
  f.animation.Rewind("Open");
  EXPECT_EQ(f.animation["Open"].time(), 0.0f);
  EXPECT_TRUE(f.animation.IsPlaying("Open"));
}

TEST(Animation, CrossFadeHandsOverTheWeight) {
  AnimationFixture f;
  f.animation.Play("Idle");
  f.device.Step(kDt);
  // A fade of 0.25 s takes 15 frames. After 6 of them 0.1 / 0.25 = 0.4 of the weight has moved to
  // Open and 0.6 is left on Idle; after 9 more the fade is complete and Idle is stopped.
  f.animation.CrossFade("Open", 0.25f);
  StepFor(f.device, 6);  // 0.1 s
  EXPECT_NEAR(f.animation["Open"].weight(), 0.4f, 1e-4);
  EXPECT_NEAR(f.animation["Idle"].weight(), 0.6f, 1e-4);
  StepFor(f.device, 9);
  EXPECT_FLOAT_EQ(f.animation["Open"].weight(), 1.0f);
  EXPECT_FALSE(f.animation.IsPlaying("Idle"));
  EXPECT_TRUE(f.animation.IsPlaying("Open"));
}

TEST(Animation, SetWrapModeAppliesToEveryClipAndUnknownClipsAreRefused) {
  AnimationFixture f;
  // Idle was added as Loop, so reading Once back shows that the component-wide setter overwrites
  // the mode of a clip already added.
  f.animation.SetWrapMode(WrapMode::Once);
  EXPECT_EQ(f.animation["Idle"].wrapMode(), WrapMode::Once);
  EXPECT_THROW(f.animation.Play("Fire"), std::out_of_range);
  // Indexing with an unknown name throws, unlike operator[] on a std::map, which would insert an
  // entry.
  EXPECT_THROW((void)f.animation["Fire"], std::out_of_range);
}

TEST(Animation, PlaysItsDefaultClipWhenEnabled) {
  Device device;
  GameObject& object = device.CreateObject("Fan");
  // Switched off before the component is added, so that the clip and the default are in place when
  // activation enables it.
  object.SetActive(false);
  Animation& animation = object.AddComponent<Animation>();
  animation.AddClip({"Spin", 1.0f, WrapMode::Loop});
  animation.SetClip("Spin");
  object.SetActive(true);
  EXPECT_TRUE(animation.IsPlaying("Spin"));
}

// The character's animator: the parameters its presentation sets every frame.
std::shared_ptr<const AnimatorController> CharacterController() {
  auto controller = std::make_shared<AnimatorController>();
  // Parameters given no third value start at zero, as the test below reads for BaseAnimation,
  // while Speed starts at 1.
  controller->parameters = {
      {"BaseAnimation", AnimatorParameterType::Int},
      {"Speed", AnimatorParameterType::Float, 1.0f},
      {"Shoot", AnimatorParameterType::Bool},
      {"Hit", AnimatorParameterType::Trigger},
  };
  // A transition with an empty source name applies from any state, so Death can be reached from
  // Flinch too, which has no transition of its own. UpperBody has no transitions and therefore
  // stays in Aim.
  controller->layers = {
      {"Base",
       1.0f,
       "Idle",
       {
           {"", "Death", {{"BaseAnimation", AnimatorConditionMode::Equals, 5}}},
           {"Idle", "Walk", {{"BaseAnimation", AnimatorConditionMode::Equals, 1}}},
           {"Walk", "Idle", {{"BaseAnimation", AnimatorConditionMode::NotEqual, 1}}},
           {"Idle", "Flinch", {{"Hit", AnimatorConditionMode::If}}},
       }},
      {"UpperBody", 0.5f, "Aim", {}},
  };
  return controller;
}

// Each member is built from the one before it, so the declaration order matters. The controller is
// attached last, once the animator exists.
struct AnimatorFixture {
  Device device;
  GameObject& object = device.CreateObject("Character");
  Animator& animator = object.AddComponent<Animator>();
  AnimatorFixture() { animator.SetController(CharacterController()); }
};

TEST(Animator, ParametersStartAtTheirDefaultsAndRefuseMisuse) {
  AnimatorFixture f;
  EXPECT_EQ(f.animator.GetInteger("BaseAnimation"), 0);
  EXPECT_EQ(f.animator.GetFloat("Speed"), 1.0f);
  f.animator.SetInteger("BaseAnimation", 7);
  f.animator.SetBool("Shoot", true);
  EXPECT_EQ(f.animator.GetInteger("BaseAnimation"), 7);
  EXPECT_TRUE(f.animator.GetBool("Shoot"));

  // An unknown name and a wrong type give the same exception type, and nothing is converted: an
  // int parameter refuses the float setter even for a whole number.
  EXPECT_THROW(f.animator.SetInteger("SubAnimation", 1), std::invalid_argument);    // unknown
  EXPECT_THROW(f.animator.SetFloat("BaseAnimation", 1.0f), std::invalid_argument);  // an int
  EXPECT_THROW(f.animator.SetTrigger("Shoot"), std::invalid_argument);              // a bool
}

TEST(Animator, LayerWeightsByIndexAndName) {
  AnimatorFixture f;
  ASSERT_EQ(f.animator.layerCount(), 2u);
  EXPECT_EQ(f.animator.GetLayerIndex("UpperBody"), 1);
  // Looking up an unknown layer gives -1 instead of an exception, while an index past the last
  // layer throws further down.
  EXPECT_EQ(f.animator.GetLayerIndex("Legs"), -1);
  EXPECT_EQ(f.animator.GetLayerWeight(1), 0.5f);
  f.animator.SetLayerWeight(1, 0.0f);
  // A weight above 1 is clamped, not refused: 3.0 reads back as 1.0.
  f.animator.SetLayerWeight(0, 3.0f);
  EXPECT_EQ(f.animator.GetLayerWeight(1), 0.0f);
  EXPECT_EQ(f.animator.GetLayerWeight(0), 1.0f);
  EXPECT_THROW(f.animator.SetLayerWeight(2, 1.0f), std::out_of_range);
}

TEST(Animator, TransitionsMoveTheStateOncePerFrameAndUseUpTriggers) {
  AnimatorFixture f;
  f.animator.SetInteger("BaseAnimation", 1);
  EXPECT_EQ(f.animator.currentStateName(), "Idle");  // nothing moves until the frame runs
  f.device.Step(kDt);
  EXPECT_EQ(f.animator.currentStateName(), "Walk");

  f.animator.SetTrigger("Hit");
  // Zero satisfies NotEqual 1 and so leads out of Walk. It also keeps Idle -> Walk from competing
  // with Idle -> Flinch in the frame after.
  f.animator.SetInteger("BaseAnimation", 0);
  f.device.Step(kDt);  // Walk -> Idle; the trigger does not apply from Walk and stays set
  EXPECT_EQ(f.animator.currentStateName(), "Idle");
  // GetBool also reads triggers, which is how the test sees whether one is still pending.
  EXPECT_TRUE(f.animator.GetBool("Hit"));
  f.device.Step(kDt);  // Idle -> Flinch uses the trigger up
  EXPECT_EQ(f.animator.currentStateName(), "Flinch");
  EXPECT_FALSE(f.animator.GetBool("Hit"));

  f.animator.SetInteger("BaseAnimation", 5);
  StepFor(f.device, 3);  // from any state, and not again from Death itself
  EXPECT_TRUE(f.animator.IsInState("Death"));
  EXPECT_EQ(f.animator.currentStateName(1), "Aim");
}

TEST(Animator, DisablingResetsUnlessTheStateIsKept) {
  for (const bool keep : {false, true}) {
    SCOPED_TRACE(keep);
    AnimatorFixture f;
    f.animator.SetKeepAnimatorStateOnDisable(keep);
    f.animator.SetInteger("BaseAnimation", 1);
    f.device.Step(kDt);
    f.object.SetActive(false);
    f.object.SetActive(true);
    // No frame runs after the object is switched back on, so these values come from the off and on
    // alone. Without keeping, the parameter returns to its default 0 and the layer to its first
    // state; with keeping, both survive.
    EXPECT_EQ(f.animator.GetInteger("BaseAnimation"), keep ? 1 : 0);
    EXPECT_EQ(f.animator.currentStateName(), keep ? "Walk" : "Idle");
  }
}

TEST(Animator, ControllerWithAFaultIsRefused) {
  // Each bad controller is a copy of the working one with a single fault added: an ordering
  // comparison on a bool, a condition on an undeclared parameter, and a parameter name declared
  // twice.
  auto wrongType = std::make_shared<AnimatorController>(*CharacterController());
  wrongType->layers[0].transitions.push_back({"Idle", "Shooting", {{"Shoot", AnimatorConditionMode::Greater, 0}}});
  auto unknown = std::make_shared<AnimatorController>(*CharacterController());
  unknown->layers[0].transitions.push_back({"Idle", "Run", {{"Sprint", AnimatorConditionMode::If}}});
  auto twice = std::make_shared<AnimatorController>(*CharacterController());
  twice->parameters.push_back({"Speed", AnimatorParameterType::Int});

  AnimatorFixture f;
  for (const auto& controller : {wrongType, unknown, twice}) {
    EXPECT_THROW(f.animator.SetController(controller), std::invalid_argument);
  }
  EXPECT_TRUE(f.animator.HasParameter("Hit"));  // the working controller stays
}

// A curve holds its end values outside its keys, passes through every key
// and leaves a key with its outgoing slope.
TEST(AnimationCurve, HermiteThroughTheKeysFlatOutside) {
  // The fourth number of a key is its outgoing slope. Half-way between the keys the slope 2 has
  // weight 1/8 and the second key's value 1 has weight 1/2, which gives 0.25 + 0.5 = 0.75.
  const AnimationCurve curve({{0.0f, 0.0f, 0.0f, 2.0f}, {1.0f, 1.0f, 0.0f, 0.0f}});
  struct Case {
    float time;
    float value;
  };
  for (const Case c : {Case{-3.0f, 0.0f}, Case{0.0f, 0.0f}, Case{0.5f, 0.75f}, Case{1.0f, 1.0f}, Case{9.0f, 1.0f}}) {
    EXPECT_NEAR(curve.Evaluate(c.time), c.value, 1e-6f) << c.time;
  }
  // Close to the key, value over time approaches the slope: here the curve is 2t - t², so the
  // quotient at 0.001 is 1.999, inside the tolerance.
  EXPECT_NEAR(curve.Evaluate(0.001f) / 0.001f, 2.0f, 0.01f) << "leaves the first key with slope 2";
  EXPECT_EQ(AnimationCurve().Evaluate(0.5f), 0.0f);
  // Keys must come in rising time order; a curve with no keys at all is allowed and evaluates to
  // 0.
  EXPECT_THROW(AnimationCurve({{1.0f, 0.0f}, {0.5f, 1.0f}}), std::invalid_argument);
}

}  // namespace
}  // namespace tavro::engine
