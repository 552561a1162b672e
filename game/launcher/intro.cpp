/*
 * Builds and plays the launcher's introduction: a hidden panel that steps through a few texts and
 * pictures, ends on a title and hides again. CheckIntro decides whether to play, and is reached
 * from Start when a user is already known or from the "OnLoginComplete" message otherwise. Play
 * runs as a routine over several frames, with running_ preventing a second start and a saved flag
 * recording that the intro was shown.
 */
#include "game/launcher/intro.h"

#include <string>

#include <nlohmann/json.hpp>

#include "game/account/save_manager.h"
#include "game/match/match_event_log.h"
#include "game/match/translate_key.h"
#include "platform/engine/device.h"
#include "platform/engine/game_object.h"
#include "platform/engine/messages.h"
#include "platform/engine/ui/image.h"
#include "platform/engine/ui/text.h"
#include "platform/engine/ui/widget_registry.h"
#include "platform/engine/ui/widget_tweens.h"
#include "platform/engine/world.h"

namespace tavro::game {

namespace {

constexpr const char* kIntroShownKey = "NewIntroShown";
constexpr const char* kIntroRoutine = "Intro";
constexpr glm::vec4 kIntroBlack{0.0f, 0.0f, 0.0f, 1.0f};
constexpr glm::vec4 kIntroWhite{1.0f, 1.0f, 1.0f, 1.0f};

}  // namespace

Intro& Intro::Create(engine::Device& device, engine::GameObject* parent) {
  engine::GameObject& root = device.CreateObject("Intro", parent);
  Intro& intro = root.AddComponent<Intro>();
  // The position in this list also selects the text, so three elements use the keys intro0 to
  // intro2. The first has no picture, so Play leaves the intro_smiley sprite set below in place
  // for it.
  intro.elements = {Element{}, Element{.picture = "intro_rooms"}, Element{.picture = "intro_shop"}};
  auto& widgets = engine::WidgetRegistry::On(root);
  engine::GameObject& panel = widgets.AddObject("introPanel");
  intro.introPanel = panel;
  intro.introBackground = widgets.Add<engine::Image>("introBackground", &panel);
  intro.introPicture = widgets.Add<engine::Image>("introPicture", &panel);
  intro.introPicture->SetSprite("intro_smiley");
  intro.introText = widgets.Add<engine::Text>("introText", &panel);
  // The panel stays hidden until Play shows it, so a user who does not get the intro does not see
  // it.
  panel.SetActive(false);
  return intro;
}

Intro* Intro::Instance(engine::Device& device) { return device.world().FindObjectOfType<Intro>(true); }

void Intro::OnEnable() {
  loginComplete_ = device().messages().Subscribe("OnLoginComplete", [this] { CheckIntro(); });
}

// Assigning an empty handle drops the subscription, whose callback holds `this`; OnEnable
// subscribes afresh.
void Intro::OnDisable() { loginComplete_ = {}; }

void Intro::Start() {
  // Entered again after a match: the player is known already.
  if (SaveManager::GetUser()) CheckIntro();
}

void Intro::CheckIntro() {
  // Start and the login message can both lead here, so running_ keeps a second routine from
  // starting over the first.
  if (running_ || !SaveManager::GetUser() || SaveManager::GetBool(kIntroShownKey, true)) return;
  StartRoutine(kIntroRoutine, Play());
}

engine::Routine Intro::Play() {
  running_ = true;
  LogMatchEvent("intro", {{"event", "started"}});
  engine::SetActive(introPanel, true);
  if (introBackground) introBackground->SetColor(kIntroBlack);
  for (std::size_t i = 0; i < elements.size(); ++i) {
    const Element& element = elements[i];
    if (introText) {
      introText->SetText(TranslateKey(device(), "intro" + std::to_string(i)));
      introText->SetAlpha(0.0f);
      engine::FadeAlpha(*introText, 1.0f, kElementFadeSeconds);
    }
    if (introPicture && !element.picture.empty()) introPicture->SetSprite(element.picture);
    // Holds the current element for its own delay before the next pass replaces the text.
    co_await engine::WaitForSeconds{element.delay};
  }
  if (introBackground) engine::TweenColor(*introBackground, kIntroWhite, introInfoDelay / 2.0f);
  if (introText) {
    introText->SetText(kTitle);
    introText->SetAlpha(0.0f);
    engine::TweenColor(*introText, glm::vec4(glm::vec3(introTextColor), 1.0f), introInfoDelay / 4.0f);
    engine::FadeAlpha(*introText, 1.0f, introInfoDelay / 2.0f);
  }
  // Saved before the final wait, so leaving during the title does not bring the intro back.
  // Stopping earlier, among the elements, leaves the flag unsaved.
  SaveManager::SaveBool(kIntroShownKey, true, true);
  // The wait is about 0.77 of introInfoDelay and the longest title tween takes 0.5 of it, so with
  // a delay of 2.6 seconds the fades end at 1.3 and the panel hides at 2.0.
  co_await engine::WaitForSeconds{introInfoDelay / 1.3f};
  engine::SetActive(introPanel, false);
  running_ = false;
  LogMatchEvent("intro", {{"event", "finished"}});
}

}  // namespace tavro::game
