/*
 * Tests how widgets are registered under names, found again from a world or a given object, and
 * then read or pressed through the reference found. Most tests build the same small HUD, in which
 * two registries at different depths share one name, so that nearness, scope and destroyed targets
 * each change the answer. Failed lookups are expected to give an empty result, while malformed
 * names and presses on things that cannot be pressed throw.
 */
#include <gtest/gtest.h>

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/engine/device.h"
#include "platform/engine/game_object.h"
#include "platform/engine/ui/button.h"
#include "platform/engine/ui/canvas_group.h"
#include "platform/engine/ui/text.h"
#include "platform/engine/ui/toggle.h"
#include "platform/engine/ui/widget_query.h"
#include "platform/engine/ui/widget_registry.h"
#include "platform/engine/world.h"

namespace tavro::engine {
namespace {

// A scene shaped like a match HUD:
//   hud (registry "hud": pickUpButton, menuPanels[0..2], timer)
//     menu (registry scoped "menuUI": closeButton, pickUpButton)   <- deeper duplicate
//       panel0..panel2 (panel1 inactive)
struct HudFixture {
  // Members are initialised in declaration order: device must come before hud, and hud before
  // menu, since each later one is created from those above it.
  Device device;
  GameObject& hud = device.CreateObject("hud");
  GameObject& menu = device.CreateObject("menu", &hud);
  std::vector<GameObject*> panels;
  Button* pickUp = nullptr;
  Button* menuPickUp = nullptr;
  Button* close = nullptr;
  Text* timer = nullptr;

  HudFixture() {
    for (int i = 0; i < 3; ++i) panels.push_back(&device.CreateObject("panel" + std::to_string(i), &menu));
    // Panel 1 is switched off itself, while the close button created under it below stays active
    // in its own right and is inactive only through this parent.
    panels[1]->SetActive(false);

    GameObject& pickUpObject = device.CreateObject("PickUp", &hud);
    pickUp = &pickUpObject.AddComponent<Button>();
    // The button has no text of its own; its caption sits on a child object, which is where the
    // text query has to look.
    device.CreateObject("Label", &pickUpObject).AddComponent<Text>().SetText("<b>Pick up</b>");
    timer = &device.CreateObject("Timer", &hud).AddComponent<Text>();
    timer->SetText("01:30");
    menuPickUp = &device.CreateObject("MenuPickUp", panels[0]).AddComponent<Button>();
    close = &device.CreateObject("Close", panels[1]).AddComponent<Button>();

    // No scope is set for this registry, so its names are listed under the object's own name,
    // "hud". The menu registry below replaces that default with "menuUI".
    auto& hudWidgets = WidgetRegistry::On(hud);
    hudWidgets.Register("pickUpButton", pickUp);
    hudWidgets.Register("timer", timer);
    hudWidgets.RegisterArray("menuPanels", panels);
    auto& menuWidgets = WidgetRegistry::On(menu);
    menuWidgets.SetScope("menuUI");
    menuWidgets.Register("closeButton", close);
    menuWidgets.Register("pickUpButton", menuPickUp);
  }
};

// Both registries hold "pickUpButton". From the world the hud's entry wins because it is one level
// higher; a scope prefix or a search starting at the menu reaches the other one.
TEST(WidgetLookup, FindsByFieldNameAndIndexNearestFirst) {
  HudFixture f;
  const World& world = f.device.world();
  EXPECT_EQ(FindWidget<Button>(world, "pickUpButton"), f.pickUp);  // the hud's, not the deeper menu's
  EXPECT_EQ(FindWidget<Button>(world, "menuUI.pickUpButton"), f.menuPickUp);
  EXPECT_EQ(FindWidget<Button>(f.menu, "pickUpButton"), f.menuPickUp);  // search below a given root
  EXPECT_EQ(FindWidget(world, "menuPanels", 2).gameObject(), f.panels[2]);
  EXPECT_EQ(FindWidget(world, "menuPanels", 1).gameObject(), f.panels[1]);  // inactive ones too
  // The array has three entries, 0 to 2, so index 3 is one past the end and gives an empty
  // reference instead of throwing.
  EXPECT_FALSE(FindWidget(world, "menuPanels", 3));
  EXPECT_FALSE(FindWidget(world, "nosuchWidget"));
  EXPECT_FALSE(FindWidget(world, "hud.closeButton"));           // exists, but not in that scope
  EXPECT_EQ(FindWidget<Text>(world, "pickUpButton"), nullptr);  // a button, not a text
}

TEST(WidgetLookup, DestroyedTargetNoLongerShadowsAFartherOne) {
  HudFixture f;
  // The hud's registry is not told to drop the name. The lookup has to notice that its target is
  // gone and carry on to the menu's entry of the same name.
  f.device.Destroy(f.pickUp->gameObject());
  f.device.Step(1.0 / 60.0);
  EXPECT_EQ(FindWidget<Button>(f.device.world(), "pickUpButton"), f.menuPickUp);
}

TEST(WidgetLookup, RegistrationRulesAndKnownNames) {
  HudFixture f;
  auto& widgets = WidgetRegistry::On(f.hud);
  EXPECT_EQ(&widgets, &WidgetRegistry::On(f.hud));
  // Registering index 2 directly makes the array three long, with slots 0 and 1 present but
  // unbound.
  widgets.Register("slots", 2, f.timer);
  widgets.Register("damageParent", &f.menu.transform());  // a transform stands for its object
  EXPECT_EQ(widgets.Lookup("damageParent").gameObject(), &f.menu);
  EXPECT_EQ(widgets.Count("slots"), 3u);
  EXPECT_FALSE(widgets.Lookup("slots", 0));  // unbound slot
  widgets.Register("timer", WidgetRef{});    // re-registered unbound
  EXPECT_FALSE(FindWidget(f.device.world(), "timer"));
  // A dot separates scope from name in a lookup, so a name containing one is refused, as is an
  // empty name.
  EXPECT_THROW(widgets.Register("a.b", f.timer), std::invalid_argument);
  EXPECT_THROW(widgets.Register("", f.timer), std::invalid_argument);
  // The list is sorted and gives an array once, without indices. "hud.timer" is still present
  // although it was just unbound, and the two refused names left no entry.
  EXPECT_EQ(KnownWidgetNames(f.device.world()),
            (std::vector<std::string>{"hud.damageParent", "hud.menuPanels", "hud.pickUpButton", "hud.slots",
                                      "hud.timer", "menuUI.closeButton", "menuUI.pickUpButton"}));
}

// Add and AddObject create a child and register it in one call. The parent argument changes only
// where the object hangs: the row sits under list but is still registered with the panel's
// registry.
TEST(WidgetLookup, AddedWidgetsAreNamedChildrenRegisteredUnderTheirName) {
  Device device;
  GameObject& panel = device.CreateObject("panel");
  auto& widgets = WidgetRegistry::On(panel);
  Text& title = widgets.Add<Text>("title");
  GameObject& list = widgets.AddObject("list");
  Button& row = widgets.Add<Button>("rowButton", &list);
  EXPECT_EQ(title.gameObject().name(), "title");
  EXPECT_EQ(title.transform().parent(), &panel.transform());
  EXPECT_EQ(row.transform().parent(), &list.transform()) << "a given parent is used";
  EXPECT_EQ(FindWidget<Text>(panel, "title"), &title);
  EXPECT_EQ(FindWidget(panel, "list").gameObject(), &list);
  EXPECT_EQ(FindWidget<Button>(panel, "rowButton"), &row);
  EXPECT_THROW(widgets.Add<Text>("a.b"), std::invalid_argument);
  // The two children are title and list, as the row belongs to list. A third would mean the object
  // was created before its name was checked.
  EXPECT_EQ(panel.childCount(), 2u) << "a refused name creates no object";
}

TEST(WidgetQuery, ReadsTextActivityAndInteractability) {
  HudFixture f;
  const World& world = f.device.world();
  EXPECT_EQ(WidgetText(FindWidget(world, "timer")), "01:30");
  EXPECT_EQ(WidgetText(FindWidget(world, "pickUpButton")), "<b>Pick up</b>");  // its label, tags kept
  // Panel 0 holds a button but no text, so the answer is nullopt, which stays distinct from a text
  // that is empty.
  EXPECT_EQ(WidgetText(FindWidget(world, "menuPanels", 0)), std::nullopt);

  EXPECT_TRUE(WidgetActive(FindWidget(world, "menuPanels", 0)));
  EXPECT_FALSE(WidgetActive(FindWidget(world, "menuUI.closeButton")));  // under the inactive panel
  // Disabling the component is enough: the widget counts as inactive although its object is still
  // active.
  f.timer->SetEnabled(false);
  EXPECT_FALSE(WidgetActive(FindWidget(world, "timer")));

  // The group is added to the menu, so it governs what lies beneath it. The hud's own button is
  // outside and keeps responding.
  f.menu.AddComponent<CanvasGroup>().SetInteractable(false);
  EXPECT_TRUE(WidgetInteractable(FindWidget(world, "pickUpButton")));
  EXPECT_FALSE(WidgetInteractable(FindWidget(world, "menuUI.pickUpButton")));
  EXPECT_FALSE(WidgetInteractable(FindWidget(world, "menuPanels", 0)));  // plain object under the group
}

TEST(WidgetQuery, PressTapsButtonsAndTogglesOnly) {
  HudFixture f;
  const World& world = f.device.world();
  int clicks = 0;
  Subscription s = f.pickUp->onClick.Subscribe([&clicks] { ++clicks; });
  EXPECT_TRUE(PressWidget(FindWidget(world, "pickUpButton")));
  // A widget of a pressable kind that cannot take the tap gives false. The exceptions at the end
  // are for a widget of the wrong kind and for an empty reference.
  EXPECT_FALSE(PressWidget(FindWidget(world, "menuUI.closeButton")));  // inactive: not taken
  EXPECT_EQ(clicks, 1);

  Toggle& toggle = f.device.CreateObject("Remember", &f.hud).AddComponent<Toggle>();
  // The reference names the object and not the Toggle, so pressing has to find the component on
  // it.
  WidgetRegistry::On(f.hud).Register("loginRemember", toggle.gameObject());  // registered as its object
  EXPECT_TRUE(PressWidget(FindWidget(world, "loginRemember")));
  EXPECT_TRUE(toggle.isOn());

  EXPECT_THROW(PressWidget(FindWidget(world, "timer")), std::invalid_argument);
  EXPECT_THROW(PressWidget(WidgetRef{}), std::invalid_argument);
}

}  // namespace
}  // namespace tavro::engine
