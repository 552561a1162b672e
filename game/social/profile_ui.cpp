/*
 * Builds the profile screen's widget tree from parents to children and stores a handle to each
 * widget in the field of the same name. The own and the other player's parts sit inside the
 * profile panel, while the stats panel and the loading marker are created outside it. Only
 * structure, tab captions, one input limit and the starting visibility are set; no button handler
 * is attached and no player data is written.
 */
#include "game/social/profile_ui.h"

#include "game/match/translate_key.h"
#include "platform/engine/device.h"
#include "platform/engine/game_object.h"
#include "platform/engine/ui/button.h"
#include "platform/engine/ui/image.h"
#include "platform/engine/ui/input_field.h"
#include "platform/engine/ui/text.h"
#include "platform/engine/ui/widget_registry.h"

namespace tavro::game {

namespace {

// Applies to the status field alone; the new-name field gets no limit from this function.
constexpr int kStatusCharacters = 60;

}  // namespace

ProfileUI& ProfileUI::Create(engine::Device& device, engine::GameObject& object) {
  auto& ui = object.AddComponent<ProfileUI>();
  auto& widgets = engine::WidgetRegistry::On(object);

  ui.profileButton = widgets.Add<engine::Button>("profileButton");
  // The caption's parent is the button's own object, so the button's handle has to be filled
  // first.
  ui.profileButtonText = widgets.Add<engine::Text>("profileButtonText", &ui.profileButton->gameObject());
  // Tab captions are translated once, at build time; a later language change needs a new SetText.
  ui.profileButtonText->SetText(TranslateKey(device, "Profile"));
  ui.statsButton = widgets.Add<engine::Button>("statsButton");
  ui.statsButtonText = widgets.Add<engine::Text>("statsButtonText", &ui.statsButton->gameObject());
  ui.statsButtonText->SetText(TranslateKey(device, "PlayedTime"));
  ui.loadingProfile = widgets.AddObject("loadingProfile");
  // Not a child of either tab's panel, so switching tabs leaves its visibility alone.
  ui.loadingProfile->SetActive(false);

  engine::GameObject& profile = widgets.AddObject("profilePanel");
  ui.profilePanel = profile;
  ui.profileName = widgets.Add<engine::Text>("profileName", &profile);
  // BuildProfileObjects hands this image to PlayerAvatar right after the screen is built, so it
  // must be filled here and not on first opening.
  ui.profileAvatar = widgets.Add<engine::Image>("profileAvatar", &profile);
  ui.profileStatus = widgets.Add<engine::Text>("profileStatus", &profile);
  ui.profileCountry = widgets.Add<engine::Text>("profileCountry", &profile);
  ui.profileRegisterDate = widgets.Add<engine::Text>("profileRegisterDate", &profile);
  ui.profileLastActivity = widgets.Add<engine::Text>("profileLastActivity", &profile);
  ui.profileLevel = widgets.Add<engine::Text>("profileLevel", &profile);
  ui.profileTotalPlayed = widgets.Add<engine::Text>("profileTotalPlayed", &profile);
  ui.profileItemsCount = widgets.Add<engine::Text>("profileItemsCount", &profile);
  ui.profileFriendsCount = widgets.Add<engine::Text>("profileFriendsCount", &profile);
  ui.profileReferralsCount = widgets.Add<engine::Text>("profileReferralsCount", &profile);
  ui.profileAwardsCount = widgets.Add<engine::Text>("profileAwardsCount", &profile);
  ui.profileAwardsEmpty = widgets.AddObject("profileAwardsEmpty", &profile);
  ui.profileInventoryRoot = widgets.AddObject("profileInventoryRoot", &profile);
  ui.profileInventoryEmpty = widgets.AddObject("profileInventoryEmpty", &profile);

  // The own profile's controls share this parent, so hiding it takes the status, rename and gift
  // parts away together while the common fields above stay.
  engine::GameObject& mine = widgets.AddObject("myProfilePanel", &profile);
  ui.myProfilePanel = mine;
  engine::GameObject& status = widgets.AddObject("changeStatus", &mine);
  ui.changeStatus = status;
  ui.profileStatusField = widgets.Add<engine::InputField>("profileStatusField", &status);
  ui.profileStatusField->SetCharacterLimit(kStatusCharacters);
  ui.profileStatusApply = widgets.Add<engine::Button>("profileStatusApply", &status);
  engine::GameObject& rename = widgets.AddObject("profileNewNamePanel", &mine);
  ui.profileNewNamePanel = rename;
  ui.profileNewNameField = widgets.Add<engine::InputField>("profileNewNameField", &rename);
  ui.profileNewNameApply = widgets.Add<engine::Button>("profileNewNameApply", &rename);
  ui.profileNewNameError = widgets.Add<engine::Text>("profileNewNameError", &rename);
  ui.profileNewNameLoading = widgets.AddObject("profileNewNameLoading", &rename);
  // Hidden separately from the rename panel around it, so activating that panel does not also
  // bring up the loading marker.
  ui.profileNewNameLoading->SetActive(false);
  rename.SetActive(false);
  ui.profileSendGiftPanel = widgets.AddObject("profileSendGiftPanel", &mine);
  ui.profileSendGiftPanel->SetActive(false);

  engine::GameObject& other = widgets.AddObject("otherProfilePanel", &profile);
  ui.otherProfilePanel = other;
  ui.profileFriendshipButton = widgets.Add<engine::Button>("profileFriendshipButton", &other);
  ui.profileFriendshipText =
      widgets.Add<engine::Text>("profileFriendshipText", &ui.profileFriendshipButton->gameObject());
  // Takes the friendship button and its caption with it. As myProfilePanel is not switched off,
  // the screen starts in its own-profile form.
  other.SetActive(false);

  engine::GameObject& stats = widgets.AddObject("statsPanel");
  ui.statsPanel = stats;
  ui.statsRoot = widgets.AddObject("statsRoot", &stats);
  ui.tottalPlayedTime = widgets.Add<engine::Text>("tottalPlayedTime", &stats);
  // profilePanel is left as created, so the profile tab is the starting one.
  stats.SetActive(false);
  return ui;
}

}  // namespace tavro::game
