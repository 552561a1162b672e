/*
 * Keeps the player's picture in Backend::playerAvatar() and copies it to the images that show it.
 * Two engine messages start LoadPlayerAvatar, which shows what is known at once and replaces it
 * when the account's address has loaded. A new picture goes through the change panel:
 * LoadNewAvatar loads and measures the link, and only a fitting one is stored in newCheckedUrl and
 * unlocks the apply button, after which ApplyNewAvatar hands it to the backend. Load callbacks
 * hold a handle and do nothing once the component is gone.
 */
#include "game/social/player_avatar.h"

#include "game/account/backend.h"
#include "game/match/translate_key.h"
#include "game/social/avatar_manager.h"
#include "platform/engine/device.h"
#include "platform/engine/game_object.h"
#include "platform/engine/messages.h"
#include "platform/engine/ui/button.h"
#include "platform/engine/ui/image.h"
#include "platform/engine/ui/input_field.h"
#include "platform/engine/ui/text.h"
#include "platform/engine/ui/widget_registry.h"
#include "platform/engine/ui/widget_tweens.h"

namespace tavro::game {

namespace {

// One blink takes three seconds in all: one towards the error colour, then two back.
constexpr float kToErrorSeconds = 1.0f;
constexpr float kBackSeconds = 2.0f;

}  // namespace

PlayerAvatar& PlayerAvatar::Create(engine::Device& device, engine::GameObject* parent, engine::Image* profileImage) {
  engine::GameObject& root = device.CreateObject("PlayerAvatar", parent);
  auto& avatar = root.AddComponent<PlayerAvatar>();
  auto& widgets = engine::WidgetRegistry::On(root);
  avatar.leftPanelAvatar = widgets.Add<engine::Image>("leftPanelAvatar");
  avatar.profileAvatar = profileImage;
  engine::GameObject& panel = widgets.AddObject("changeAvatarPanel");
  avatar.changeAvatarPanel = panel;
  avatar.newAvatarLink = widgets.Add<engine::InputField>("newAvatarLink", &panel);
  avatar.loadNewAvatar = widgets.Add<engine::Button>("loadNewAvatar", &panel);
  avatar.newAvatar = widgets.Add<engine::Image>("newAvatar", &panel);
  avatar.applyNewAvatar = widgets.Add<engine::Button>("applyNewAvatar", &panel);
  avatar.newAvatarLess256 = widgets.Add<engine::Text>("newAvatarLess256", &panel);
  avatar.newAvatarLess256->SetText(TranslateKey(device, "AvatarLess256"));
  avatar.newAvatarQuadratic = widgets.Add<engine::Text>("newAvatarQuadratic", &panel);
  avatar.newAvatarQuadratic->SetText(TranslateKey(device, "AvatarQuadratic"));
  for (auto* text : {avatar.newAvatarLess256.Get(), avatar.newAvatarQuadratic.Get()}) {
    text->SetColor(avatar.blackTextColor);
  }
  // Button subscriptions live in their own list, so OnDisable, which clears subscriptions_, leaves
  // the buttons working.
  avatar.buttons_.push_back(avatar.loadNewAvatar->onClick.Subscribe([&avatar] { avatar.LoadNewAvatar(); }));
  avatar.buttons_.push_back(avatar.applyNewAvatar->onClick.Subscribe([&avatar] { avatar.ApplyNewAvatar(); }));
  panel.SetActive(false);
  return avatar;
}

void PlayerAvatar::OnEnable() {
  auto& messages = device().messages();
  subscriptions_.push_back(messages.Subscribe("OnCompletePlayerInfoUpdate", [this] { LoadPlayerAvatar(); }));
  subscriptions_.push_back(messages.Subscribe("OnChangeAvatar", [this] { LoadPlayerAvatar(); }));
}

// OnEnable appends to the list, so it must be emptied here; otherwise each disable and enable
// would add another reload per message.
void PlayerAvatar::OnDisable() { subscriptions_.clear(); }

void PlayerAvatar::LoadPlayerAvatar() {
  AvatarManager* avatars = AvatarManager::Instance(device());
  if (avatars == nullptr) return;
  // The placeholder is put in only when no picture is set, so a picture already loaded stays
  // visible while a reload runs.
  if (!Backend::playerAvatar()) Backend::playerAvatar() = avatars->emptyAvatar;
  const std::string url = Backend::GetPlayerAvatarURL();
  if (!url.empty()) {
    engine::Handle<PlayerAvatar> self(*this);
    avatars->LoadAvatar(url, [self](const AvatarManager::Avatar& loaded) {
      // If the account moves from address A to B while A is loading, A's late answer is dropped
      // here. A width of 0 means there is no picture to use and keeps the present one.
      PlayerAvatar* avatar = self.Get();
      // Only the account's current address may set the shared picture.
      if (avatar == nullptr || loaded.url != Backend::GetPlayerAvatarURL() || loaded.width == 0) return;
      Backend::playerAvatar() = loaded.sprite;
      avatar->ShowSharedPicture();
    });
  }
  ShowSharedPicture();
}

void PlayerAvatar::ShowSharedPicture() {
  const std::string sprite = Backend::playerAvatar().value_or("");
  // Any of the three may be unset, the profile image for instance when Create was given none.
  for (const auto& image : {leftPanelAvatar, profileAvatar, newAvatar}) {
    if (image) image->SetSprite(sprite);
  }
}

void PlayerAvatar::OpenChangeAvatarPanel() {
  SetActive(changeAvatarPanel, true);
  // Each opening starts with the button locked; it takes a link that passes the check to unlock
  // it.
  EnableApplyButton(false);
}

void PlayerAvatar::CloseChangeAvatarPanel() { SetActive(changeAvatarPanel, false); }

void PlayerAvatar::EnableApplyButton(bool enable) {
  if (applyNewAvatar) applyNewAvatar->SetInteractable(enable);
}

void PlayerAvatar::LoadNewAvatar() {
  AvatarManager* avatars = AvatarManager::Instance(device());
  if (!newAvatarLink || newAvatarLink->text().empty() || avatars == nullptr) return;
  // The link is copied because the field can be edited during loading; the address stored later
  // must be the one whose picture was measured.
  const std::string link = newAvatarLink->text();
  engine::Handle<PlayerAvatar> self(*this);
  avatars->LoadAvatar(link, [self, link](const AvatarManager::Avatar& loaded) {
    PlayerAvatar* avatar = self.Get();
    if (avatar == nullptr || loaded.width == 0) return;
    // The square check comes first, so one warning blinks at a time: 300x200 blinks the square
    // warning, 300x300 the size warning, and 256x256 is accepted. After these checks width alone
    // stands for both sides.
    if (loaded.width != loaded.height) {
      if (avatar->newAvatarQuadratic) avatar->Blink(*avatar->newAvatarQuadratic);
    } else if (loaded.width > kMaxLinkedSide) {
      if (avatar->newAvatarLess256) avatar->Blink(*avatar->newAvatarLess256);
    } else {
      if (avatar->newAvatar) avatar->newAvatar->SetSprite(loaded.sprite);
      avatar->newCheckedUrl = link;
      avatar->EnableApplyButton(true);
    }
  });
}

void PlayerAvatar::Blink(engine::Text& text) {
  engine::Handle<engine::Text> target(text);
  // The colour is copied, as the second tween starts from a callback that may run after this
  // component is gone; the text is held by a handle for the same reason.
  const glm::vec4 back = blackTextColor;
  engine::TweenOptions options;
  options.onComplete = [target, back] {
    if (target) engine::TweenColor(*target, back, kBackSeconds);
  };
  engine::TweenColor(text, errorColor, kToErrorSeconds, options);
}

void PlayerAvatar::ApplyNewAvatar() {
  CloseChangeAvatarPanel();
  // The preview becomes the shared picture without waiting for the backend. The other images take
  // it over when ShowSharedPicture next runs.
  if (newAvatar) Backend::playerAvatar() = newAvatar->sprite();
  Backend::SetNewAvatarURL(newCheckedUrl);
}

void PlayerAvatar::UploadNewAvatar(const std::string& picture) { Backend::UploadAvatar(picture); }

}  // namespace tavro::game
