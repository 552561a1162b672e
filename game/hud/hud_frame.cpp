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
#include "game/hud/voice_chat_ui.h"
#include "game/match/match_scene_parts.h"
#include "platform/engine/device.h"
#include "platform/engine/ui/button.h"
#include "platform/engine/ui/widget_registry.h"

namespace tavro::game {
namespace {

// The live touch buttons take their layout entries: those of the controls
// panel, and the fire and reload buttons of a weapon HUD built before it.
UIController& BuildGameLayout(ControlsUI& controls, const engine::GameObject& hud) {
  auto& layout = controls.root->AddComponent<UIController>();
  ApplyTouchButtonLayout(layout);
  const auto bind = [&](TouchButton id, engine::GameObject* element) {
    if (element != nullptr) layout.buttons[static_cast<std::size_t>(id)].element = element;
  };
  bind(TouchButton::Run, &controls.runButton->gameObject());
  bind(TouchButton::Jump, &controls.jumpButton->gameObject());
  bind(TouchButton::Crouch, &controls.crouchButton->gameObject());
  bind(TouchButton::Fire, engine::FindWidget(hud, "fireButton").gameObject());
  bind(TouchButton::Reload, engine::FindWidget(hud, "reloadButton").gameObject());
  layout.LoadButtonsImages();
  return layout;
}

void BuildHudFrame(engine::GameObject& controllerObject, engine::GameObject& hud) {
  engine::Device& device = hud.device();

  auto& input = controllerObject.AddComponent<InputViewController>();
  input.controlsUI = BuildControlsUI(device, hud);
  UIController& gameLayout = BuildGameLayout(input.controlsUI, hud);
  BuildVoiceChatUI(controllerObject, hud, input.controlsUI);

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
