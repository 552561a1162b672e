/*
 * Drives the referrals screen: a code entry or the referrer's card, and a list of referred players
 * filled page by page. Open reloads through LoadReferral, which looks for the badge in the cached
 * inventory and asks the server for the referred ids; LoadReferralsProfiles then requests a page
 * and ShowReferralsPage adds its rows. Answers arrive in callbacks that hold a handle to the
 * screen, as it may be gone by then. The badge search and the redemption both store the referrer
 * in referralCode, which must be set before LoadMyReferral runs.
 */
#include "game/economy/referrals.h"

#include <algorithm>
#include <exception>
#include <utility>

#include <fmt/format.h>
#include <spdlog/spdlog.h>
#include <nlohmann/json.hpp>

#include "game/account/backend.h"
#include "game/economy/external_pages.h"
#include "game/economy/launcher_panels.h"
#include "game/economy/referrals_list_element.h"
#include "game/economy/share_sheet.h"
#include "game/match/translate_key.h"
#include "game/social/avatar_manager.h"
#include "game/social/profile.h"
#include "platform/engine/device.h"
#include "platform/engine/game_object.h"
#include "platform/engine/ui/button.h"
#include "platform/engine/ui/image.h"
#include "platform/engine/ui/input_field.h"
#include "platform/engine/ui/text.h"
#include "platform/engine/ui/widget_registry.h"
#include "platform/engine/world.h"

namespace tavro::game {

namespace {

constexpr std::string_view kLoadMoreRoutine = "ReferralsLoadMore";

}  // namespace

Referrals& Referrals::Create(engine::Device& device, engine::GameObject* parent) {
  engine::GameObject& root = device.CreateObject("Referrals", parent);
  auto& screen = root.AddComponent<Referrals>();
  auto& widgets = engine::WidgetRegistry::On(root);
  engine::GameObject& panel = widgets.AddObject("referralsPanel");
  screen.screen_ = panel;
  screen.myReferralsCount = widgets.Add<engine::Text>("myReferralsCount", &panel);
  screen.myReferralsCode = widgets.Add<engine::Text>("myReferralsCode", &panel);
  auto& share = widgets.Add<engine::Button>("shareReferralButton", &panel);
  // The callbacks capture the component by reference, and their subscriptions are kept in its own
  // buttons_, so both have the same owner.
  screen.buttons_.push_back(share.onClick.Subscribe([&screen] { screen.ShareReferralCode(); }));

  engine::GameObject& entry = widgets.AddObject("otherReferralPanel", &panel);
  screen.otherReferralPanel = entry;
  screen.inputReferralCode = widgets.Add<engine::InputField>("inputReferralCode", &entry);
  screen.redeemReferralButton = widgets.Add<engine::Button>("redeemReferralButton", &entry);
  screen.buttons_.push_back(screen.redeemReferralButton->onClick.Subscribe([&screen] { screen.RedeemReferralCode(); }));
  screen.errorReferralCode = widgets.Add<engine::Text>("errorReferralCode", &entry);

  engine::GameObject& referredBy = widgets.AddObject("referredByPanel", &panel);
  screen.referredByPanel = referredBy;
  screen.myReferralName = widgets.Add<engine::Text>("myReferralName", &referredBy);
  screen.myReferralIcon = widgets.Add<engine::Image>("myReferralIcon", &referredBy);
  auto& profile = widgets.Add<engine::Button>("myReferralProfileButton", &referredBy);
  screen.buttons_.push_back(profile.onClick.Subscribe([&screen] { screen.LoadMyReferralProfile(); }));
  referredBy.SetActive(false);
  screen.myReferralLoading = widgets.AddObject("myReferralLoading", &panel);
  screen.myReferralLoading->SetActive(false);

  screen.referralsListRoot = widgets.AddObject("referralsListRoot", &panel);
  screen.referralsListEmpty = widgets.AddObject("referralsListEmpty", &panel);
  screen.referralsListLoadMore = widgets.Add<engine::Button>("referralsListLoadMore", screen.referralsListRoot.Get());
  screen.buttons_.push_back(
      screen.referralsListLoadMore->onClick.Subscribe([&screen] { screen.LoadReferralsProfiles(); }));
  screen.referralsListLoadMore->gameObject().SetActive(false);
  panel.SetActive(false);

  LauncherPanels::RegisterScreen(device, LauncherPanel::Referrals, screen, &Referrals::Open, &Referrals::Close);
  return screen;
}

Referrals* Referrals::Instance(engine::Device& device) { return device.world().FindObjectOfType<Referrals>(true); }

void Referrals::Open() {
  SetActive(screen_, true);
  LoadReferral();
}

// Only hides the panel. generation_ stays the same, so list answers still on their way fill the
// hidden screen, and the next Open clears it.
void Referrals::Close() { SetActive(screen_, false); }

bool Referrals::IsOpen() const { return screen_ && screen_->activeSelf(); }

void Referrals::LoadReferral() {
  // From here on, count and page answers asked for under the old number no longer match and return
  // without touching the lists cleared below.
  ++generation_;
  // Otherwise a wait started for the old list could bring up the load-more button on the new one.
  StopRoutine(kLoadMoreRoutine);
  for (const auto& row : referralsList) {
    if (row) device().Destroy(row->gameObject());
  }
  referralsList.clear();
  referralsIds.clear();
  toSendIds.clear();
  referralsCount = 0;
  currentReferralId = 0;
  if (referralsListLoadMore) referralsListLoadMore->gameObject().SetActive(false);
  engine::SetText(myReferralsCode, Backend::GetPlayerId());
  engine::SetText(errorReferralCode, {});
  SearchForReferralBadge();
  LoadReferalsCount();
}

void Referrals::SearchForReferralBadge() {
  // Starts from the code entry, which stays when the inventory holds no item with the id
  // badgeName.
  SetActive(otherReferralPanel, true);
  SetActive(referredByPanel, false);
  const auto& inventory = Backend::Inventory();
  const auto badge = std::find_if(inventory.begin(), inventory.end(),
                                  [this](const backend::ItemInstance& item) { return item.itemId == badgeName; });
  if (badge == inventory.end()) return;
  // The badge's annotation names the referrer; a player is referred once.
  referralCode = badge->annotation;
  LoadMyReferral();
  SetActive(referredByPanel, true);
  SetActive(otherReferralPanel, false);
}

// Asks for the player named by referralCode as it stands now. After a redemption this answer, good
// or failed, is also what takes down the loading object that RedeemReferralCode put up.
void Referrals::LoadMyReferral() {
  engine::Handle<Referrals> self(*this);
  Backend::Client().GetPlayer(
      referralCode,
      [self](backend::PublicPlayer player) {
        Referrals* screen = self.Get();
        if (screen == nullptr) return;
        SetActive(screen->otherReferralPanel, false);
        engine::SetText(screen->myReferralName, player.displayName);
        AvatarManager::Show(screen->device(), screen->myReferralIcon, player.avatarUrl);
        SetActive(screen->referredByPanel, true);
        SetActive(screen->myReferralLoading, false);
      },
      [self](const backend::BackendError&) {
        Referrals* screen = self.Get();
        if (screen == nullptr) return;
        SetActive(screen->otherReferralPanel, true);
        SetActive(screen->myReferralLoading, false);
      });
}

void Referrals::LoadMyReferralProfile() {
  if (referralCode.empty()) return;
  if (Profile* profile = Profile::Instance(device())) profile->LoadFriendProfile(referralCode);
}

void Referrals::RedeemReferralCode() {
  // One redemption at a time: a second tap while it is on its way sends nothing.
  if (redeeming_) return;
  // Held until an answer comes: ShowRedeemAnswer clears it whatever the result says, the error
  // callback clears it for a failed call.
  redeeming_ = true;
  // Kept in the member because LoadMyReferral reads it once the server accepts the code; a missing
  // input field gives an empty code.
  referralCode = inputReferralCode ? inputReferralCode->text() : std::string();
  engine::SetText(errorReferralCode, {});
  SetActive(referredByPanel, false);
  SetActive(otherReferralPanel, false);
  SetActive(myReferralLoading, true);
  engine::Handle<Referrals> self(*this);
  Backend::Client().ExecuteFunction(
      "RedeemReferral", nlohmann::json{{"referralCode", referralCode}},
      [self](nlohmann::json result) {
        if (Referrals* screen = self.Get()) screen->ShowRedeemAnswer(result);
      },
      [self](const backend::BackendError& error) {
        Referrals* screen = self.Get();
        if (screen == nullptr) return;
        spdlog::debug("Cant redeem referral code: {} {}", error.code, error.message);
        screen->redeeming_ = false;
        SetActive(screen->otherReferralPanel, true);
        SetActive(screen->myReferralLoading, false);
      });
}

// Tells the outcome by the JSON type: an array is success, a string is a refusal key to translate,
// and anything else brings the entry back with no reason shown.
void Referrals::ShowRedeemAnswer(const nlohmann::json& result) {
  redeeming_ = false;
  // Success is the list of granted items: the badge names the referrer.
  if (result.is_array()) {
    // The referrer is loaded from the code just entered, without waiting for the inventory to
    // bring the badge.
    LoadMyReferral();
    // The badge and the reward reach the cached inventory.
    Backend::LoadInventory();
    return;
  }
  // A refusal is an error key ("ReferralCodeInvalid", ...): the entry comes back with its reason.
  SetActive(otherReferralPanel, true);
  SetActive(myReferralLoading, false);
  engine::SetText(errorReferralCode, result.is_string() ? TranslateKey(device(), result.get<std::string>()) : "");
}

void Referrals::LoadReferalsCount() {
  engine::Handle<Referrals> self(*this);
  // Copied now, so the callback can compare it with the screen's current value: if the request
  // went out under 1 and a reopening has since made it 2, the data is dropped.
  const int generation = generation_;
  Backend::Client().GetReadOnlyData(
      {"Referrals"},
      [self, generation](backend::DataMap data) {
        Referrals* screen = self.Get();
        if (screen == nullptr || screen->generation_ != generation) return;
        const auto value = data.find("Referrals");
        std::vector<std::string> ids;
        bool present = value != data.end();
        if (present) {
          try {
            // One entry that is not a string throws, and then the whole list counts as missing
            // rather than that entry alone.
            for (const auto& id : nlohmann::json::parse(value->second)) ids.push_back(id.get<std::string>());
          } catch (const std::exception& error) {
            spdlog::warn("{}: unreadable referrals: {}", screen->device().name(), error.what());
            present = false;
            ids.clear();
          }
        }
        if (present) {
          screen->referralsIds = std::move(ids);
          // Taken before paging starts, because ShowReferralsPage shortens referralsIds: with 23
          // ids the count stays 23 while the list goes to 13, 3 and 0.
          screen->referralsCount = static_cast<int>(screen->referralsIds.size());
          SetActive(screen->referralsListEmpty, false);
          screen->LoadReferralsProfiles();
        } else {
          SetActive(screen->referralsListEmpty, true);
        }
        engine::SetText(screen->myReferralsCount, std::to_string(screen->referralsCount));
      },
      [](const backend::BackendError&) {});
}

void Referrals::LoadReferralsProfiles() {
  StopRoutine(kLoadMoreRoutine);
  // The ids of a requested page stay in referralsIds until its answer, so a second press in
  // between would request the same players again; hiding the button prevents that.
  if (referralsListLoadMore) referralsListLoadMore->gameObject().SetActive(false);
  const std::size_t count = std::min(kProfilesPerCall, referralsIds.size());
  toSendIds.assign(referralsIds.begin(), referralsIds.begin() + static_cast<std::ptrdiff_t>(count));
  engine::Handle<Referrals> self(*this);
  const int generation = generation_;
  Backend::Client().ExecuteFunction(
      "LoadReferrals", nlohmann::json{{"referrals", toSendIds}},
      [self, generation, count](nlohmann::json accounts) {
        Referrals* screen = self.Get();
        if (screen == nullptr || screen->generation_ != generation) return;
        screen->ShowReferralsPage(count, accounts);
      },
      [](const backend::BackendError&) {});
}

void Referrals::ShowReferralsPage(std::size_t sent, const nlohmann::json& accounts) {
  // Removed even when the answer is not an array or a row fails, so the next page moves on to new
  // ids. The min keeps the range inside the list.
  referralsIds.erase(referralsIds.begin(),
                     referralsIds.begin() + static_cast<std::ptrdiff_t>(std::min(sent, referralsIds.size())));
  if (accounts.is_array() && referralsListRoot) {
    for (const auto& account : accounts) {
      try {
        // Parsed before the row is made and the number raised: an unreadable account leaves
        // neither an empty row nor a gap, so on a first page of three accounts with a bad second
        // one the rows are #1 and #2.
        const backend::PublicPlayer player = backend::ParsePublicPlayer(account);
        ReferralsListElement& row = ReferralsListElement::Create(device(), *referralsListRoot);
        row.Setup(player, ++currentReferralId);
        referralsList.emplace_back(row);
      } catch (const std::exception& error) {
        spdlog::warn("{}: unreadable referred player: {}", device().name(), error.what());
      }
    }
  }
  if (referralsIds.empty()) {
    if (referralsListLoadMore) referralsListLoadMore->gameObject().SetActive(false);
    return;
  }
  // Ids remain, so the button returns after a delay; no routine is started on an inactive
  // component.
  if (isActiveAndEnabled()) StartRoutine(std::string(kLoadMoreRoutine), ShowLoadMoreLater());
}

engine::Routine Referrals::ShowLoadMoreLater() {
  co_await engine::WaitForSeconds{kLoadMoreDelaySeconds};
  if (!referralsListLoadMore) co_return;
  // The button is the list's last entry.
  referralsListLoadMore->gameObject().SetAsLastSibling();
  referralsListLoadMore->gameObject().SetActive(true);
}

void Referrals::ShareReferralCode() {
  const ExternalPages* pages = ExternalPages::Of(device());
  const std::string storePage = pages != nullptr ? pages->storePage : std::string();
  engine::Device::Scope scope(device());
  try {
    // The translated text is the format string, known only at run time: its first {} takes the
    // player id, the second the store page. A text asking for a third argument throws
    // format_error, and nothing is shared.
    ShareSheet::Share(
        fmt::format(fmt::runtime(TranslateKey(device(), "ShareText")), Backend::GetPlayerId(), storePage));
  } catch (const fmt::format_error& error) {
    spdlog::warn("{}: the share text does not format: {}", device().name(), error.what());
  }
}

}  // namespace tavro::game
