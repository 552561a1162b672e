/*
 * Fills one profile screen either with the local player's data or with another player's. getResult
 * decides which: empty means the own profile, otherwise it holds the fetched player, and late
 * callbacks look at it before they touch the texts. Open fills the own profile from Backend's data
 * and asks for the status separately; LoadFriendProfile requests the other player's data, and
 * ShowFetched displays it and opens the screen. Lists of items and game modes reuse their cells
 * and rows between fills.
 */
#include "game/social/profile.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include <fmt/format.h>
#include <spdlog/spdlog.h>
#include <nlohmann/json.hpp>

#include "game/account/backend.h"
#include "game/items/item.h"
#include "game/items/items_database.h"
#include "game/match/game_settings.h"
#include "game/match/main_settings.h"
#include "game/match/translate_key.h"
#include "game/social/avatar_manager.h"
#include "game/social/profile_stats_element.h"
#include "game/social/profile_ui.h"
#include "platform/engine/device.h"
#include "platform/engine/game_object.h"
#include "platform/engine/messages.h"
#include "platform/engine/ui/button.h"
#include "platform/engine/ui/image.h"
#include "platform/engine/ui/input_field.h"
#include "platform/engine/ui/text.h"
#include "platform/engine/world.h"

namespace tavro::game {

namespace {

using nlohmann::json;

// Shown for a missing or empty status; it is never stored in ownStatus_ or sent to the backend.
constexpr const char* kEmptyStatus = "Status is empty...";
// How long LoadFriendProfile ignores new fetches after starting one, whether or not the answer has
// come.
constexpr float kFetchRoutineSeconds = 0.5f;
constexpr glm::vec4 kWhite{1.0f};

// The service's answer to "GetPlayerProfile"; throws on a malformed one.
Profile::FetchedProfile ReadFetchedProfile(const std::string& playerId, const json& answer) {
  Profile::FetchedProfile fetched;
  fetched.playerId = playerId;
  // The profile is the one part the answer must have; at() throws without it, and the caller
  // catches that. Inventory, currency and read-only data may be missing and then keep their
  // defaults.
  const json& profileJson = answer.at("profile");
  const backend::PlayerProfile profile = backend::ParsePlayerProfile(profileJson);
  fetched.displayName = profile.displayName;
  fetched.avatarUrl = profile.avatarUrl;
  fetched.created = profile.created;
  fetched.lastLogin = profile.lastLogin;
  // value() returns a new object here, and binding it to a const reference keeps it alive to the
  // end of the function.
  const json& locations = profileJson.value("locations", json::array());
  if (locations.is_array() && !locations.empty()) fetched.country = locations.front().value("countryCode", "");
  if (answer.contains("inventory")) fetched.inventory = backend::ParseItemInstances(answer.at("inventory"));
  if (const auto currencies = answer.find("virtualCurrency"); currencies != answer.end()) {
    fetched.xp = currencies->value("XP", std::int64_t{0});
  }
  if (const auto data = answer.find("readOnlyData"); data != answer.end() && data->is_object()) {
    if (const auto referrals = data->find("Referrals"); referrals != data->end()) {
      // The value is a string that itself holds JSON, so it is parsed a second time. Only string
      // entries count: ["a","b",3] gives 2. Text that is not JSON throws and rejects the whole
      // answer.
      const json list = json::parse(referrals->get<std::string>());
      for (const auto& entry : list) fetched.referrals += entry.is_string() ? 1 : 0;
    }
    if (const auto status = data->find("Status"); status != data->end() && !status->get<std::string>().empty()) {
      fetched.status = status->get<std::string>();
    }
  }
  return fetched;
}

}  // namespace

Profile& Profile::Create(engine::Device& device, engine::GameObject* parent) {
  engine::GameObject& root = device.CreateObject("Profile", parent);
  auto& profile = root.AddComponent<Profile>();
  // The screen is a child object of its own. Hiding it leaves the component's object active, so
  // the message subscriptions go on working while the profile is closed.
  engine::GameObject& screen = device.CreateObject("ProfileScreen", &root);
  profile.screen_ = screen;
  ProfileUI& ui = ProfileUI::Create(device, screen);
  profile.ui = ui;
  profile.buttons_.push_back(ui.profileButton->onClick.Subscribe([&profile] { profile.SelectProfile(); }));
  profile.buttons_.push_back(ui.statsButton->onClick.Subscribe([&profile] { profile.SelectStats(); }));
  profile.buttons_.push_back(ui.profileNewNameApply->onClick.Subscribe([&profile] { profile.SetNewName(); }));
  profile.buttons_.push_back(ui.profileStatusApply->onClick.Subscribe([&profile] { profile.SetStatus(); }));
  profile.buttons_.push_back(
      ui.profileFriendshipButton->onClick.Subscribe([&profile] { profile.ProfileFriendshipButton(); }));
  screen.SetActive(false);
  return profile;
}

Profile* Profile::Instance(engine::Device& device) { return device.world().FindObjectOfType<Profile>(true); }

void Profile::OnEnable() {
  auto& messages = device().messages();
  subscriptions_.push_back(messages.Subscribe("OnChangeAvatar", [this] {
    // Reloads only while the own profile is on screen; LoadPlayerProfile resets getResult and
    // would otherwise replace another player's profile that is being viewed.
    if (IsOpen() && !getResult) LoadPlayerProfile();
  }));
  subscriptions_.push_back(messages.Subscribe("OnChangeName", [this] {
    SetActive(ui->profileNewNameLoading, false);
    ActiveChangeNamePanel(false);
    FillOwnProfile();
  }));
  subscriptions_.push_back(messages.Subscribe("OnChangeNameError", [this] {
    // Only the loading marker goes away. The name panel stays as it is, unlike after a successful
    // change, so the player can read the reason and try another name.
    SetActive(ui->profileNewNameLoading, false);
    FillOwnProfile();
  }));
  subscriptions_.push_back(messages.Subscribe("OnUpdateFriendsList", [this] { UpdateFriendshipButton(); }));
  subscriptions_.push_back(Backend::OnChangeNameFailed().Subscribe([this](int code, const std::string&) {
    // The service's rules decide; the screen says which one refused the name.
    const char* key = code == 1058 ? "NameTaken" : code == 1234 ? "NameProfane" : "NameInvalid";
    engine::SetText(ui->profileNewNameError, TranslateKey(device(), key));
  }));
}

// Empties the list that OnEnable fills, so enabling again does not double the handlers. The button
// subscriptions are kept in buttons_ and stay.
void Profile::OnDisable() { subscriptions_.clear(); }

void Profile::ShowScreen(bool show) { SetActive(screen_, show); }

void Profile::Open() {
  ShowScreen(true);
  LoadPlayerProfile();
}

void Profile::Close() { ShowScreen(false); }

bool Profile::IsOpen() const { return screen_ && screen_->activeSelf(); }

// --- Own profile -------------------------------------------------------------

void Profile::LoadPlayerProfile() {
  // Cleared before anything else, since this marks the screen as showing the own profile; the
  // status callback below writes its text only while it stays empty.
  getResult.reset();
  SetActive(ui->myProfilePanel, true);
  SetActive(ui->otherProfilePanel, false);
  SetActive(ui->changeStatus, true);
  EnableStats(true);
  SelectProfile();
  // Fills the screen at once with what is known, including the last known status; the request that
  // follows only refreshes the status.
  FillOwnProfile();
  engine::Handle<Profile> self(*this);
  Backend::Client().GetReadOnlyData(
      {"Status"},
      [self](backend::DataMap data) {
        Profile* profile = self.Get();
        if (profile == nullptr) return;
        const auto status = data.find("Status");
        // The answer is remembered even when another player's profile has been opened meanwhile,
        // so the next own fill has it. Only the visible text depends on getResult.
        profile->ownStatus_ =
            status != data.end() && !status->second.empty() ? std::optional(status->second) : std::nullopt;
        if (!profile->getResult)
          engine::SetText(profile->ui->profileStatus, profile->ownStatus_.value_or(kEmptyStatus));
      },
      [](const backend::BackendError&) { spdlog::error("Cant load status"); });
}

// Makes no request of its own, so it can be called again after any change to the player's data.
// The status comes from ownStatus_, which the status callbacks keep up to date.
void Profile::FillOwnProfile() {
  engine::SetText(ui->profileName, Backend::GetPlayerDisplayName());
  engine::SetText(ui->profileLastActivity, "Online");
  FillInventory(Backend::Inventory());
  engine::SetText(ui->profileRegisterDate, ShortDate(Backend::GetPlayerRegistrationDate()));
  engine::SetText(ui->profileCountry, Backend::GetPlayerLocation().value_or(""));
  if (ui->profileAvatar) {
    AvatarManager* avatars = AvatarManager::Instance(device());
    // Without an avatar manager the fallback is an empty sprite name instead of the placeholder
    // picture.
    const std::string empty = avatars != nullptr ? avatars->emptyAvatar : std::string();
    ui->profileAvatar->SetSprite(Backend::playerAvatar().value_or(empty));
  }
  engine::SetText(ui->profileLevel, std::to_string(Backend::GetLevel()));
  engine::SetText(ui->profileStatus, ownStatus_.value_or(kEmptyStatus));
  engine::SetText(ui->profileAwardsCount, "0");
  SetActive(ui->profileAwardsEmpty, true);
  engine::SetText(ui->profileFriendsCount, std::to_string(Backend::GetFriendsCount()));
  FillPlayedTime();
}

void Profile::FillInventory(const std::vector<backend::ItemInstance>& inventory) {
  profileItems.clear();
  const auto* items = device().Find<ItemsDatabase>();
  if (items != nullptr) {
    for (const auto& instance : inventory) {
      // Ids the item database does not know are left out, so the count shown is that of known
      // items: five instances with one unknown id give 4. Two instances of the same item take two
      // cells.
      if (const Item* item = items->GetItem(instance.itemId)) profileItems.push_back(item);
    }
  }
  // Cells are never destroyed, only hidden and reused. With 3 cells and 5 items, two more are
  // created; a later fill with 2 items shows the first two and leaves three hidden.
  for (const auto& cell : profileInventoryElements) SetActive(cell, false);
  for (std::size_t i = 0; i < profileItems.size(); ++i) {
    // Equality is enough, because the index rises by one and a missing cell is added before the
    // index goes on.
    if (i == profileInventoryElements.size()) {
      engine::GameObject& cell = device().CreateObject("profileInventoryElement", ui->profileInventoryRoot.Get());
      cell.AddComponent<engine::Image>();
      // The icon is the first child of its cell, and the fill below finds it by that position.
      // Anything created before it would receive the sprite instead.
      device().CreateObject("icon", &cell).AddComponent<engine::Image>();
      profileInventoryElements.emplace_back(cell);
    }
    engine::GameObject& cell = *profileInventoryElements[i];
    cell.SetActive(true);
    // The database pointer needs no check here: without a database profileItems stays empty and
    // the loop does not run.
    cell.GetComponent<engine::Image>()->SetColor(items->GetQualityColor(profileItems[i]->Quality()));
    cell.children().front()->GetComponent<engine::Image>()->SetSprite(profileItems[i]->Icon());
  }
  engine::SetText(ui->profileItemsCount, std::to_string(profileItems.size()));
  SetActive(ui->profileInventoryEmpty, profileItems.empty());
}

void Profile::FillPlayedTime() {
  // All rows are hidden first, so rows beyond the present number of modes do not stay visible, nor
  // do old times when the settings or the root are missing.
  for (const auto& row : profileStatsElements) {
    if (row) row->gameObject().SetActive(false);
  }
  const MainSettings* settings = MainSettings::Of(device());
  if (settings == nullptr || !ui->statsRoot) return;
  int total = 0;
  std::vector<ProfileStatsElement*> rows;
  const auto& modes = settings->gameModes();
  for (std::size_t i = 0; i < modes.size(); ++i) {
    if (i == profileStatsElements.size()) {
      profileStatsElements.emplace_back(ProfileStatsElement::Create(device(), *ui->statsRoot));
    }
    ProfileStatsElement& row = *profileStatsElements[i];
    row.gameObject().SetActive(true);
    // The number is kept in the row beside its text, because the sort below compares times and
    // could not order the formatted strings.
    row.time = Backend::GetPlayedTime(*modes[i]);
    row.Init(TranslateKey(device(), modes[i]->GameName()), Backend::PlayedTimeToString(row.time));
    total += row.time;
    rows.push_back(&row);
  }
  // Ascending, each then moved to the top: the list reads from most to least played.
  std::stable_sort(rows.begin(), rows.end(), [](const auto* a, const auto* b) { return a->time < b->time; });
  // Times A 10, B 30, C 20 sort to A, C, B; moving each to the front in turn leaves B, C, A. With
  // equal times the later mode ends up above the earlier one.
  for (auto* row : rows) row->gameObject().SetAsFirstSibling();
  if (ui->tottalPlayedTime) {
    // Put back at the end after the rows have been created and moved, so the total stays below
    // them.
    ui->tottalPlayedTime->gameObject().SetAsLastSibling();
    ui->tottalPlayedTime->SetText(Backend::PlayedTimeToString(total));
  }
  engine::SetText(ui->profileTotalPlayed, Backend::PlayedTimeToString(total));
}

void Profile::SelectProfile() {
  if (ui->profileButtonText) ui->profileButtonText->SetColor(kWhite);
  if (ui->statsButtonText) ui->statsButtonText->SetColor(disabledColor);
  SetActive(ui->profilePanel, true);
  SetActive(ui->statsPanel, false);
}

void Profile::SelectStats() {
  // Recomputed at each visit to the tab, so the times are current and not those from when the
  // profile was opened.
  FillPlayedTime();
  if (ui->profileButtonText) ui->profileButtonText->SetColor(disabledColor);
  if (ui->statsButtonText) ui->statsButtonText->SetColor(kWhite);
  SetActive(ui->profilePanel, false);
  SetActive(ui->statsPanel, true);
}

// Touches the tab button only, not the panel. Leaving an open stats panel takes SelectProfile,
// which is why both profile loaders call the two together.
void Profile::EnableStats(bool enable) {
  if (ui->statsButton) ui->statsButton->gameObject().SetActive(enable);
}

void Profile::ActiveChangeNamePanel(bool active) {
  SetActive(ui->profileNewNamePanel, active);
  // Cleared on opening, so a refusal from an earlier attempt does not greet the player.
  if (active) engine::SetText(ui->profileNewNameError, "");
}

void Profile::SetNewName() {
  if (!ui->profileNewNameField) return;
  // The marker stays up until "OnChangeName" or "OnChangeNameError" arrives; those handlers are
  // what takes it down. The name is not checked here, and a refusal's reason comes through
  // Backend::OnChangeNameFailed.
  SetActive(ui->profileNewNameLoading, true);
  engine::SetText(ui->profileNewNameError, "");
  Backend::SetNewName(ui->profileNewNameField->text());
}

void Profile::SetStatus() {
  if (!ui->profileStatusField) return;
  const std::string status = ui->profileStatusField->text();
  engine::Handle<Profile> self(*this);
  Backend::Client().ExecuteFunction(
      "SetStatus", json{{"status", status}},
      [self, status](json) {
        Profile* profile = self.Get();
        if (profile == nullptr) return;
        // Stored only after the service has accepted it, so a failed call leaves the old status in
        // place. An empty text removes the status and brings the placeholder back.
        profile->ownStatus_ = status.empty() ? std::nullopt : std::optional(status);
        if (!profile->getResult)
          engine::SetText(profile->ui->profileStatus, profile->ownStatus_.value_or(kEmptyStatus));
      },
      [](const backend::BackendError&) { spdlog::error("Cant set status"); });
}

void Profile::SetActiveSendGift(bool active) { SetActive(ui->profileSendGiftPanel, active); }

// --- Another player's profile -------------------------------------------------

void Profile::LoadFriendProfile(const std::string& playerId) {
  // Panels are switched before the guard below, so a call that starts no fetch still leaves the
  // screen laid out for another player. The status and stats controls belong to the own profile
  // and are hidden.
  SetActive(ui->otherProfilePanel, true);
  SetActive(ui->myProfilePanel, false);
  SetActive(ui->changeStatus, false);
  EnableStats(false);
  SelectProfile();
  // A call within half a second of the last started fetch ends here. The timer at the end of this
  // method lifts the guard, not the answer.
  if (nowLoadingProfile) return;
  nowLoadingProfile = true;
  SetActive(ui->loadingProfile, true);
  // In nlohmann's brace syntax a list made only of pairs that begin with a string becomes an
  // object, and other lists become arrays. The data keys are two plain strings and so stay an
  // array; changes to the nesting must keep that difference.
  const json request = {{"request",
                         {{"playerId", playerId},
                          {"infoRequestParameters",
                           {{"getPlayerProfile", true},
                            {"getUserInventory", true},
                            {"getUserVirtualCurrency", true},
                            {"getUserReadOnlyData", true},
                            {"userReadOnlyDataKeys", {"ConsumedDeals", "Referrals"}},
                            {"profileConstraints",
                             {{"showAvatarUrl", true},
                              {"showBannedUntil", true},
                              {"showCreated", true},
                              {"showDisplayName", true},
                              {"showLastLogin", true},
                              {"showLocations", true}}}}}}}};
  engine::Handle<Profile> self(*this);
  Backend::Client().ExecuteFunction(
      "GetPlayerProfile", request,
      [self, playerId](json answer) {
        Profile* profile = self.Get();
        if (profile == nullptr) return;
        SetActive(profile->ui->loadingProfile, false);
        try {
          // The answer is read completely before the first field is set, so one that throws while
          // being read leaves neither a half-filled screen nor a changed getResult.
          profile->ShowFetched(ReadFetchedProfile(playerId, answer));
        } catch (const std::exception&) {
          profile->ShowScreen(true);
        }
      },
      // A failed fetch takes the loading marker down instead of leaving it spinning.
      [self](const backend::BackendError&) {
        if (Profile* profile = self.Get()) profile->ErrorOnLoadingProfile();
      });
  device().Delay(kFetchRoutineSeconds, [self] {
    if (Profile* profile = self.Get()) profile->nowLoadingProfile = false;
  });
}

void Profile::ShowFetched(const FetchedProfile& fetched) {
  AvatarManager::Show(device(), ui->profileAvatar, fetched.avatarUrl);
  engine::SetText(ui->profileName, fetched.displayName);
  engine::SetText(ui->profileLastActivity, ShortDate(fetched.lastLogin));
  FillInventory(fetched.inventory);
  engine::SetText(ui->profileRegisterDate, ShortDate(fetched.created));
  engine::SetText(ui->profileCountry, fetched.country);
  engine::SetText(ui->profileAwardsCount, "0");
  SetActive(ui->profileAwardsEmpty, true);
  // The other player's level is worked out from the fetched experience; GetLevel, used for the own
  // profile, takes no player.
  engine::SetText(ui->profileLevel, std::to_string(Backend::LevelOf(fetched.xp)));
  engine::SetText(ui->profileReferralsCount, std::to_string(fetched.referrals));
  engine::SetText(ui->profileStatus, fetched.status.value_or(kEmptyStatus));
  // Must be stored before the button is updated, because FriendshipState reads the player id from
  // it. From here on the screen counts as another player's.
  getResult = fetched;
  UpdateFriendshipButton();
  // The screen is opened here and not when the fetch starts, so a profile opened from elsewhere
  // appears already filled.
  ShowScreen(true);
}

// Derives the state from the friend data on every call and stores nothing. The order matters: a
// friend hides the button whatever requests exist, and if requests run both ways the received one
// wins, so the player can accept it at once.
Profile::Friendship Profile::FriendshipState() const {
  if (!getResult || getResult->playerId == Backend::GetPlayerId()) return Friendship::hidden;
  const std::string& id = getResult->playerId;
  if (Backend::IsFriend(id)) return Friendship::hidden;
  if (Backend::IsRequestReceived(id)) return Friendship::accept;
  if (Backend::IsRequestSent(id)) return Friendship::requested;
  return Friendship::add;
}

void Profile::UpdateFriendshipButton() {
  // Friend list messages can arrive whenever the component is enabled, so both the UI and the
  // button are checked first.
  if (!ui || !ui->profileFriendshipButton) return;
  const Friendship state = FriendshipState();
  engine::Button& button = *ui->profileFriendshipButton;
  button.gameObject().SetActive(state != Friendship::hidden);
  // A sent request keeps the button visible but unclickable; only the hidden state removes it.
  button.SetInteractable(state != Friendship::requested);
  const char* key = state == Friendship::accept ? "ACCEPT" : state == Friendship::requested ? "REQUESTED" : "ADD";
  engine::SetText(ui->profileFriendshipText, TranslateKey(device(), key));
}

void Profile::ProfileFriendshipButton() {
  if (!getResult) return;
  // A copy, so the id stays usable if getResult changes while the backend call runs.
  const std::string id = getResult->playerId;
  // Worked out afresh on the click: a request that arrived since the button was drawn is answered
  // instead of sending one back.
  switch (FriendshipState()) {
    case Friendship::accept:
      Backend::SendFriendshipResponse(id, true);
      if (ui->profileFriendshipButton) ui->profileFriendshipButton->gameObject().SetActive(false);
      break;
    case Friendship::add:
      engine::SetText(ui->profileFriendshipText, TranslateKey(device(), "REQUESTED"));
      // Text and lock change before the request is sent, so a second click cannot send another.
      // The next "OnUpdateFriendsList" message redraws the button from the real state.
      ui->profileFriendshipButton->SetInteractable(false);
      Backend::SendFriendshipRequest(id);
      break;
    case Friendship::hidden:
    case Friendship::requested: break;
  }
}

void Profile::ErrorOnLoadingProfile() {
  SetActive(ui->loadingProfile, false);
  // Closes the screen too if it was already open, so the previous profile is not left standing as
  // if it were the requested one.
  ShowScreen(false);
}

// Writes month, day, year: 9 March 2024 at 18:45 gives "03/09/2024". An absent time gives an empty
// text, so the field is blank rather than showing a false date.
std::string Profile::ShortDate(const std::optional<backend::Timestamp>& time) {
  if (!time) return "";
  // A calendar date is built from whole days, so the time of day is cut off first. floor rounds
  // down even before 1970, where plain truncation would give the following day.
  const std::chrono::year_month_day date{std::chrono::floor<std::chrono::days>(*time)};
  return fmt::format("{:02}/{:02}/{:04}", static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                     static_cast<int>(date.year()));
}

}  // namespace tavro::game
