#include "game/hud/hud_frame.h"

#include "game/hud/controls_ui.h"
#include "game/hud/developer_ui.h"
#include "game/hud/health_view_controller.h"
#include "game/hud/hud_base.h"
#include "game/hud/in_game_menu.h"
#include "game/hud/input_view_controller.h"
#include "game/hud/load_screen_controller.h"
#include "game/hud/touch_button_layout.h"
#include "game/hud/ui_controller.h"
#include "game/hud/ui_player_list_element.h"
#include "game/match/match_scene_parts.h"
#include "platform/engine/device.h"
#include "platform/engine/ui/button.h"

namespace tavro::game {
namespace {

// The live touch buttons of the controls panel take their layout entries.
UIController& BuildGameLayout(ControlsUI& controls) {
  auto& layout = controls.root->AddComponent<UIController>();
  ApplyTouchButtonLayout(layout);
  const auto bind = [&](TouchButton id, const engine::Handle<engine::Button>& button) {
    layout.buttons[static_cast<std::size_t>(id)].element = &button->gameObject();
  };
  bind(TouchButton::Run, controls.runButton);
  bind(TouchButton::Jump, controls.jumpButton);
  bind(TouchButton::Crouch, controls.crouchButton);
  layout.LoadButtonsImages();
  return layout;
}

void BuildHudFrame(engine::GameObject& controllerObject, engine::GameObject& hud) {
  engine::Device& device = hud.device();

  auto& input = controllerObject.AddComponent<InputViewController>();
  input.controlsUI = BuildControlsUI(device, hud);
  UIController& gameLayout = BuildGameLayout(input.controlsUI);

  controllerObject.AddComponent<HealthViewController>().healthUI = BuildHealthUI(device, hud);
  BuildDeveloperUI(device, hud);

  auto& menu = controllerObject.AddComponent<InGameMenu>();
  menu.menuUI = BuildMenuUI(device, hud);
  menu.gameUIController = &gameLayout;
  menu.settingsUIController = menu.menuUI.buttonsEditor;

  // Built last so that it covers every other panel.
  controllerObject.AddComponent<LoadScreenController>().initializationUI = BuildInitializationUI(device, hud);
}

}  // namespace

void RegisterHudFrame(engine::Device& device) {
  UIPlayerListElement::RegisterTemplate(device);
  HUDBase::RegisterMissingTemplates(device);
  MatchSceneParts::Of(device).Add(BuildHudFrame);
}

}  // namespace tavro::game
