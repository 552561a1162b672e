/*
 * Hooks the building of the in-match HUD into the match scenes: registration hands over a build
 * function, which later puts the panel controllers on the match controller's object and their
 * panels under the HUD parent. The steps depend on each other, as the touch layout and the voice
 * chat take the finished controls, and the vote controller takes the page handles of the finished
 * menu. Modes and settings enter only through the device, so nothing here keeps state of its own.
 */
#include "game/hud/hud_frame.h"

#include "game/hud/controls_ui.h"
#include "game/hud/developer_ui.h"
#include "game/hud/friendship_controller.h"
#include "game/hud/health_view_controller.h"
#include "game/hud/hud_base.h"
#include "game/hud/in_game_menu.h"
#include "game/hud/input_view_controller.h"
#include "game/hud/load_screen_controller.h"
#include "game/hud/touch_button_layout.h"
#include "game/hud/ui_controller.h"
#include "game/hud/ui_player_list_element.h"
#include "game/hud/voice_chat_ui.h"
#include "game/match/main_settings.h"
#include "game/match/match_scene_parts.h"
#include "game/match/translate_key.h"
#include "game/match/vote_list_element.h"
#include "game/match/voting_controller.h"
#include "platform/engine/device.h"
#include "platform/engine/ui/button.h"
#include "platform/engine/ui/image.h"
#include "platform/engine/ui/rect_transform.h"
#include "platform/engine/ui/text.h"
#include "platform/engine/ui/widget_registry.h"

namespace tavro::game {
namespace {

// The live touch buttons take their layout entries: those of the controls
// panel, and the fire and reload buttons of a weapon HUD built before it.
UIController& BuildGameLayout(ControlsUI& controls, const engine::GameObject& hud) {
  auto& layout = controls.root->AddComponent<UIController>();
  // Comes before the binds, which index layout.buttons by TouchButton and add no entries
  // themselves.
  ApplyTouchButtonLayout(layout);
  const auto bind = [&](TouchButton id, engine::GameObject* element) {
    // A null element leaves the entry as it is, which is the normal case for fire and reload when
    // the mode has no weapon HUD.
    if (element != nullptr) layout.buttons[static_cast<std::size_t>(id)].element = element;
  };
  // The handles of these three are used untested, so the controls panel must already have its run,
  // jump and crouch buttons.
  bind(TouchButton::Run, &controls.runButton->gameObject());
  bind(TouchButton::Jump, &controls.jumpButton->gameObject());
  bind(TouchButton::Crouch, &controls.crouchButton->gameObject());
  bind(TouchButton::Fire, engine::FindWidget(hud, "fireButton").gameObject());
  bind(TouchButton::Reload, engine::FindWidget(hud, "reloadButton").gameObject());
  // Follows the binds so that the entries already have their elements when the images are loaded.
  layout.LoadButtonsImages();
  return layout;
}

// The vote panel shown to everyone while a vote runs: subject, starter,
// counts, the yes/no choice and, once voted, the own choice. Its candidate
// list and choices live on the in-match menu's vote pages.
void BuildVotePanel(engine::GameObject& controllerObject, engine::GameObject& hud, const MenuUI& menu) {
  engine::Device& device = hud.device();
  auto& voting = controllerObject.AddComponent<VotingController>();
  // Without main settings the component keeps its own default voting time.
  if (const auto* settings = MainSettings::Of(device)) voting.votingTime = settings->votingTime();
  // The rows are made from this template, which RegisterHudFrame registers before any scene is
  // built.
  voting.voteListElement = VoteListElement::kTemplate;
  // These handles point into the menu's pages, so the menu has to be built before this function is
  // called.
  voting.voteListRoot = menu.voteListRoot;
  voting.voteVariants = menu.voteVariants;

  engine::GameObject& panel = device.CreateObject("votePanel", &hud);
  auto& widgets = engine::WidgetRegistry::On(panel);
  widgets.Register("votePanel", panel);
  voting.votePanel = &panel;
  voting.voteSubject = &widgets.Add<engine::Text>("voteSubject");
  voting.voteBy = &widgets.Add<engine::Text>("voteBy");
  voting.yesCount = &widgets.Add<engine::Text>("yesCount");
  voting.noCount = &widgets.Add<engine::Text>("noCount");
  engine::GameObject& choice = widgets.AddObject("choisePanel");
  voting.choisePanel = &choice;
  // The button is a child of the choice panel but is registered with the vote panel's registry, so
  // it is found by name beside the counts and texts. The label is a child object of its own,
  // translated once, at build time.
  const auto button = [&](const char* name, const char* labelKey) -> engine::Button& {
    engine::GameObject& object = device.CreateObject(name, &choice);
    object.AddComponent<engine::RectTransform>();
    object.AddComponent<engine::Image>();
    auto& pressed = object.AddComponent<engine::Button>();
    device.CreateObject("label", &object).AddComponent<engine::Text>().SetText(TranslateKey(device, labelKey));
    widgets.Register(name, pressed);
    return pressed;
  };
  voting.yes = &button("yes", "Yes");
  voting.no = &button("no", "No");
  // The own choice has a panel separate from the yes and no buttons, so one can be hidden while
  // the other shows.
  engine::GameObject& own = widgets.AddObject("yourChoisePanel");
  voting.yourChoisePanel = &own;
  voting.myYesVote = &widgets.Add<engine::Text>("myYesVote", &own);
  voting.myYesVote->SetText(TranslateKey(device, "You voted yes"));
  voting.myNoVote = &widgets.Add<engine::Text>("myNoVote", &own);
  voting.myNoVote->SetText(TranslateKey(device, "You voted no"));
  panel.SetActive(false);
}

void BuildHudFrame(engine::GameObject& controllerObject, engine::GameObject& hud) {
  engine::Device& device = hud.device();

  auto& input = controllerObject.AddComponent<InputViewController>();
  input.controlsUI = BuildControlsUI(device, hud);
  // Adds its component to the root of the controls panel, so input.controlsUI must be filled in
  // first.
  UIController& gameLayout = BuildGameLayout(input.controlsUI, hud);
  BuildVoiceChatUI(controllerObject, hud, input.controlsUI);

  controllerObject.AddComponent<HealthViewController>().healthUI = BuildHealthUI(device, hud);
  BuildDeveloperUI(device, hud);

  auto& menu = controllerObject.AddComponent<InGameMenu>();
  menu.menuUI = BuildMenuUI(device, hud);
  // Two layouts are handed to the menu, the live one and the one in its editor page. The menu's
  // Start loads both and its Init binds the editor's buttons, so both handles are set here.
  menu.gameUIController = &gameLayout;
  menu.settingsUIController = menu.menuUI.buttonsEditor;
  BuildVotePanel(controllerObject, hud, menu.menuUI);

  FriendshipController::Create(controllerObject, hud);

  // Built last so that it covers every other panel.
  controllerObject.AddComponent<LoadScreenController>().initializationUI = BuildInitializationUI(device, hud);
}

}  // namespace

// Builds no panel yet: the row templates and HUD templates go in first, so that they exist by the
// time a scene runs BuildHudFrame.
void RegisterHudFrame(engine::Device& device) {
  UIPlayerListElement::RegisterTemplate(device);
  VoteListElement::RegisterTemplate(device);
  // Names already taken are skipped, so a mode's own HUD template registered before this call is
  // kept.
  HUDBase::RegisterMissingTemplates(device);
  MatchSceneParts::Of(device).Add(BuildHudFrame);
}

}  // namespace tavro::game
