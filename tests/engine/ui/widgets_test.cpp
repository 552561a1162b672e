/*
 * Tests the behaviour of the individual UI widgets: when a press is accepted, how canvas groups
 * combine, how toggles in a group affect one another, and how sliders, dropdowns and input fields
 * limit their values. Most tests subscribe to a widget's events, drive it through its public calls
 * and compare the recorded notices with an expected list, so the order and absence of notices
 * matter as much as the final state. Fades are run by stepping the device at a fixed 1/60 s, which
 * makes their timing exact enough to check halfway.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/engine/device.h"
#include "platform/engine/game_object.h"
#include "platform/engine/ui/button.h"
#include "platform/engine/ui/canvas_group.h"
#include "platform/engine/ui/dropdown.h"
#include "platform/engine/ui/image.h"
#include "platform/engine/ui/input_field.h"
#include "platform/engine/ui/slider.h"
#include "platform/engine/ui/toggle.h"
#include "platform/engine/ui/widget_tweens.h"

namespace tavro::engine {
namespace {

// panel (group) > row (group) > button
struct ButtonFixture {
  // Declaration order matters, as each object is created under the one before it. With groups on
  // both ancestors, a test can tell the nearest group's effect from that of one two levels up.
  Device device;
  GameObject& panel = device.CreateObject("panel");
  CanvasGroup& panelGroup = panel.AddComponent<CanvasGroup>();
  GameObject& row = device.CreateObject("row", &panel);
  CanvasGroup& rowGroup = row.AddComponent<CanvasGroup>();
  GameObject& object = device.CreateObject("button", &row);
  Button& button = object.AddComponent<Button>();
};

TEST(Button, PressFiresOnlyWhenATapWouldReachIt) {
  // One change to the hierarchy and whether a press should still get through afterwards.
  struct Case {
    const char* name;
    std::function<void(ButtonFixture&)> setup;
    bool fires;
  };
  // A tap is lost if the button or a group above it is not interactable, if a group lets taps pass
  // through, or if the button is inactive or disabled. Two cases are easy to get wrong: a disabled
  // group has no say even when set to not interactable, and a group with alpha 0 still takes taps.
  const std::vector<Case> cases = {
      {"untouched", [](ButtonFixture&) {}, true},
      {"button not interactable", [](ButtonFixture& f) { f.button.SetInteractable(false); }, false},
      {"group two levels up not interactable", [](ButtonFixture& f) { f.panelGroup.SetInteractable(false); }, false},
      {"group lets taps through", [](ButtonFixture& f) { f.rowGroup.SetBlocksRaycasts(false); }, false},
      {"disabled group does not count",
       [](ButtonFixture& f) {
         f.panelGroup.SetInteractable(false);
         f.panelGroup.SetEnabled(false);
       },
       true},
      {"invisible group still takes taps", [](ButtonFixture& f) { f.panelGroup.SetAlpha(0.0f); }, true},
      {"inactive parent", [](ButtonFixture& f) { f.row.SetActive(false); }, false},
      {"button component disabled", [](ButtonFixture& f) { f.button.SetEnabled(false); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new fixture for each case, so one case's settings cannot leak into the next.
    ButtonFixture f;
    int clicks = 0;
    Subscription s = f.button.onClick.Subscribe([&clicks] { ++clicks; });
    c.setup(f);
    EXPECT_EQ(f.button.Press(), c.fires);
    // Checked along with the return value, so a press that reports success without firing, or
    // fires while reporting failure, is caught.
    EXPECT_EQ(clicks, c.fires ? 1 : 0);
  }
}

TEST(CanvasGroup, GroupsCombineDownTheHierarchy) {
  ButtonFixture f;
  f.row.SetActive(false);
  EXPECT_TRUE(f.button.IsInteractable());  // activity is not part of interactable
  f.panelGroup.SetInteractable(false);
  EXPECT_FALSE(f.button.IsInteractable());
  // interactable() is the button's own flag and stays true; IsInteractable() also takes the groups
  // above into account.
  EXPECT_TRUE(f.button.interactable());

  f.panelGroup.SetAlpha(0.5f);
  f.rowGroup.SetAlpha(1.5f);  // clamped to 1
  // Group alphas multiply down the hierarchy: 0.5 * 1 = 0.5. Without the clamp it would be 0.5 *
  // 1.5 = 0.75. With the row at 0.5 the product becomes 0.25.
  EXPECT_FLOAT_EQ(GroupAlpha(f.object), 0.5f);
  f.rowGroup.SetAlpha(0.5f);
  EXPECT_FLOAT_EQ(GroupAlpha(f.object), 0.25f);
}

TEST(WidgetTweens, FadeRunsOnGameTimeAndDiesWithTheWidget) {
  Device device;
  GameObject& overlay = device.CreateObject("overlay");
  Image& image = overlay.AddComponent<Image>();
  image.SetColor({0.2f, 0.4f, 0.6f, 0.0f});
  bool completed = false;
  FadeAlpha(image, 0.8f, 0.2f, {.ease = Ease::Linear, .onComplete = [&completed] { completed = true; }});
  // A fade of 0.2 s takes 12 steps of 1/60 s. After 6 of them a linear fade from 0 to 0.8 is
  // halfway, at 0.4.
  for (int i = 0; i < 6; ++i) device.Step(1.0 / 60.0);
  EXPECT_NEAR(image.alpha(), 0.4f, 1e-3);
  for (int i = 0; i < 6; ++i) device.Step(1.0 / 60.0);
  EXPECT_FLOAT_EQ(image.alpha(), 0.8f);
  EXPECT_EQ(image.color().r, 0.2f);  // only the alpha moves
  EXPECT_TRUE(completed);

  CanvasGroup& group = overlay.AddComponent<CanvasGroup>();
  // Both fades report through the same flag, so it is cleared before the second starts.
  completed = false;
  FadeAlpha(group, 0.0f, 1.0f, {.onComplete = [&completed] { completed = true; }});
  device.Destroy(overlay);
  // 90 steps are 1.5 s, longer than the 1 s fade, so a tween that outlived its widget would have
  // completed by now.
  for (int i = 0; i < 90; ++i) device.Step(1.0 / 60.0);
  EXPECT_FALSE(completed);
}

// Two toggles in one group, with a switched on, and a log of their change notices. events is
// declared before the subscriptions that write to it, so it exists before them and is destroyed
// after them.
struct ToggleFixture {
  Device device;
  ToggleGroup& group = device.CreateObject("group").AddComponent<ToggleGroup>();
  Toggle& a = device.CreateObject("a").AddComponent<Toggle>();
  Toggle& b = device.CreateObject("b").AddComponent<Toggle>();
  std::vector<std::string> events;
  Subscription sa =
      a.onValueChanged.Subscribe([this](bool on) { events.push_back(std::string("a=") + (on ? "on" : "off")); });
  Subscription sb =
      b.onValueChanged.Subscribe([this](bool on) { events.push_back(std::string("b=") + (on ? "on" : "off")); });

  ToggleFixture() {
    // The subscriptions are already live when the constructor body runs, so a is switched on
    // without notice to leave events empty at the start of a test.
    a.SetIsOnWithoutNotify(true);
    a.SetGroup(&group);
    b.SetGroup(&group);
  }
};

TEST(Toggle, GroupKeepsOneOnAndReportsTheOneSwitchedOffFirst) {
  ToggleFixture f;
  // Pressing b makes the group switch a off first, so a listener that reacts to b coming on
  // already sees a as off.
  EXPECT_TRUE(f.b.Press());
  EXPECT_TRUE(f.b.isOn());
  EXPECT_FALSE(f.a.isOn());
  EXPECT_EQ(f.events, (std::vector<std::string>{"a=off", "b=on"}));
  EXPECT_EQ(f.group.ActiveToggles(), std::vector<Toggle*>{&f.b});
}

TEST(Toggle, OnlyToggleOnStaysOnUnlessTheGroupAllowsAllOff) {
  ToggleFixture f;
  // The press is accepted and returns true, yet the state stays on and no notice is sent, because
  // the group would otherwise be left with nothing on.
  EXPECT_TRUE(f.a.Press());
  EXPECT_TRUE(f.a.isOn());
  EXPECT_TRUE(f.events.empty());

  f.group.SetAllowSwitchOff(true);
  EXPECT_TRUE(f.a.Press());
  EXPECT_FALSE(f.group.AnyTogglesOn());
  EXPECT_EQ(f.events, std::vector<std::string>{"a=off"});
}

TEST(Toggle, JoiningAGroupWhileOnSwitchesTheOthersOff) {
  ToggleFixture f;
  Toggle& c = f.device.CreateObject("c").AddComponent<Toggle>();
  // c is on before it joins. The newcomer wins and a, which was on in the group, is switched off.
  c.SetIsOn(true);
  c.SetGroup(&f.group);
  EXPECT_FALSE(f.a.isOn());
  EXPECT_EQ(f.group.ActiveToggles(), std::vector<Toggle*>{&c});
}

TEST(Toggle, DestroyedMemberLeavesTheGroup) {
  ToggleFixture f;
  f.device.Destroy(f.b.gameObject());
  f.device.Step(1.0 / 60.0);
  EXPECT_EQ(f.group.Toggles(), std::vector<Toggle*>{&f.a});
}

// Setting 3.6 rounds to 4 and is reported; 4.2 gives 4 again and is not; 25 is cut to 10; lowering
// the maximum to 5 pulls the value down and reports that too. The two setup calls before the first
// value add nothing to the list.
TEST(Slider, ValueIsClampedRoundedAndReportedOnlyOnChange) {
  Device device;
  Slider& slider = device.CreateObject("slider").AddComponent<Slider>();
  std::vector<float> reported;
  Subscription s = slider.onValueChanged.Subscribe([&reported](float v) { reported.push_back(v); });

  slider.SetMaxValue(10.0f);
  slider.SetWholeNumbers(true);
  slider.SetValue(3.6f);
  slider.SetValue(4.2f);     // rounds to the same 4
  slider.SetValue(25.0f);    // clamped to 10
  slider.SetMaxValue(5.0f);  // range shrinks under the value
  EXPECT_EQ(reported, (std::vector<float>{4.0f, 10.0f, 5.0f}));
  // The value now sits at the top of the shrunken range, hence 1.
  EXPECT_FLOAT_EQ(slider.normalizedValue(), 1.0f);
}

TEST(Dropdown, ValueStaysWithinTheOptions) {
  Device device;
  Dropdown& dropdown = device.CreateObject("languages").AddComponent<Dropdown>();
  std::vector<int> reported;
  Subscription s = dropdown.onValueChanged.Subscribe([&reported](int v) { reported.push_back(v); });

  EXPECT_EQ(dropdown.captionText(), "");
  dropdown.AddOptions(std::vector<std::string>{"en", "ru", "tr-TR", "uk"});
  // With four options the last index is 3, so SetValue(9) settles there. Choose(4) below is
  // refused instead of being brought into range.
  dropdown.SetValue(9);
  EXPECT_EQ(dropdown.value(), 3);
  EXPECT_EQ(dropdown.captionText(), "uk");
  EXPECT_FALSE(dropdown.Choose(4));
  EXPECT_TRUE(dropdown.Choose(1));
  // Only index 0 is left, so the value drops from 1 to 0. This is not reported: the list below
  // ends with the 1 from Choose.
  dropdown.SetOptions({{"en", ""}});
  EXPECT_EQ(dropdown.value(), 0);
  EXPECT_EQ(reported, (std::vector<int>{3, 1}));
}

// Text is filtered first and then cut to the limit, counted in characters, with 0 meaning no
// limit. For the pin, "12a3-45" becomes "12345" and then "1234"; cutting first would have left
// "123". Numbers keep a leading minus and the first decimal point, and the alphanumeric case drops
// the accented letter.
TEST(InputField, ContentTypeFiltersAndLimitCountsCharacters) {
  struct Case {
    ContentType type;
    int limit;
    const char* typed;
    const char* kept;
    const char* shown;
  };
  const std::vector<Case> cases = {
      {ContentType::Standard, 0, "Привет, мир", "Привет, мир", "Привет, мир"},
      {ContentType::Standard, 4, "Привет", "Прив", "Прив"},  // never splits a two-byte letter
      {ContentType::Password, 3, "пароль", "пар", "***"},
      {ContentType::Pin, 4, "12a3-45", "1234", "****"},
      {ContentType::IntegerNumber, 0, "-1-2x3", "-123", "-123"},
      {ContentType::DecimalNumber, 0, "-1.5.2", "-1.52", "-1.52"},
      {ContentType::Alphanumeric, 0, "ab_c 1é2", "abc12", "abc12"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    Device device;
    InputField& field = device.CreateObject("field").AddComponent<InputField>();
    field.SetContentType(c.type);
    field.SetCharacterLimit(c.limit);
    EXPECT_TRUE(field.Edit(c.typed));
    EXPECT_EQ(field.text(), c.kept);
    // Masking affects what is displayed, not the stored text, and gives one star per character:
    // three for "пар", which is six bytes long.
    EXPECT_EQ(field.displayText(), c.shown);
  }
}

TEST(InputField, SubmitReportsTheConfirmedTextEvenIfAHandlerClearsTheField) {
  Device device;
  InputField& field = device.CreateObject("chat").AddComponent<InputField>();
  std::vector<std::string> seen;
  Subscription submit = field.onSubmit.Subscribe([&](const std::string& text) {
    seen.push_back("submit " + text);
    // Clearing the field inside the handler sends its own change notice, which is why "changed "
    // lands between the submit and end notices. The end handler must still receive "hi", so the
    // confirmed text cannot be read back from the field at that point.
    field.SetText("");
  });
  Subscription end = field.onEndEdit.Subscribe([&](const std::string& text) { seen.push_back("end " + text); });
  Subscription changed =
      field.onValueChanged.Subscribe([&](const std::string& text) { seen.push_back("changed " + text); });

  field.Edit("hi");
  field.Edit("hi");  // unchanged: no notice
  field.Submit();
  EXPECT_EQ(seen, (std::vector<std::string>{"changed hi", "submit hi", "changed ", "end hi"}));

  // Once the field is not interactable, both calls are refused, and the text stays empty as the
  // submit handler left it.
  field.SetInteractable(false);
  EXPECT_FALSE(field.Edit("ignored"));
  EXPECT_FALSE(field.Submit());
  EXPECT_EQ(field.text(), "");
}

}  // namespace
}  // namespace tavro::engine
