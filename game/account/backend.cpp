/*
 * Keeps a cached copy of the signed-in player's account, inventory, store, friends and played time
 * for each device, and fills it from backend calls. A request goes through the attached client;
 * its answer handler updates part of the cache and may then raise an event or send a message,
 * while getters read the cache without a request. The cache is found through the current device,
 * so the right device must be current both during a call and while its handlers run. Attach must
 * come before the first request, and a successful sign-in starts the loads that fill the cache.
 */
#include "game/account/backend.h"

#include <spdlog/spdlog.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <charconv>
#include <limits>
#include <memory>
#include <stdexcept>

#include "game/account/save_manager.h"
#include "game/account/settings.h"
#include "game/account/utf8.h"
#include "platform/engine/device.h"
#include "platform/engine/messages.h"
#include "platform/engine/work_queue.h"

namespace tavro::game {

namespace {

using nlohmann::json;

constexpr const char* kStoreId = "Main Shop";
// Each key is a game name plus "Time", the form GetPlayedTime and AddPlayedTimeLocal rebuild:
// "TDM" looks up "TDMTime". LoadPlayedTime requests just these keys, so a new game needs its key
// here.
constexpr std::array<const char*, 9> kPlayedTimeKeys = {"MurderTime",       "HideAndSeekTime",  "DeathMatchTime",
                                                        "HungerGamesTime",  "GiftsFarmingTime", "TDMTime",
                                                        "JustChattingTime", "JuggernautTime",   "ArmsRaceTime"};

// Everything Backend remembers for one device. The accessors hand out references into it, so a
// later answer changes the data under whoever holds such a reference.
struct BackendState {
  // Owned by the device, not by this state; null until Attach sets it.
  backend::BackendClient* client = nullptr;
  engine::Subscription rememberRotatedTokens;

  std::string displayName;
  std::string username;
  std::string playfabId;
  std::optional<backend::AccountInfo> playerAccountInfo;
  std::vector<backend::FriendEntry> friends;
  std::vector<std::string> names;
  // Empty until the first answer; GetPlayedTime then gives 0 and AddPlayedTimeLocal does nothing.
  std::optional<backend::DataMap> playedTime;
  std::vector<backend::ItemInstance> inventory;
  std::vector<std::string> sortedListInstances;
  std::map<std::string, int> currencies;
  std::string adReward;
  std::vector<backend::StoreItem> storeItems;
  std::vector<Deal> deals;
  std::optional<std::string> playerAvatar;

  engine::Event<> onLoginComplete;
  engine::Event<> onCompletePlayerInfoUpdate;
  engine::Event<> onWatchedAdd;
  engine::Event<std::int64_t> onAdRewardRefused;
  engine::Event<> onCompleteLoadFriends;
  engine::Event<> onFriendRequestError;
  engine::Event<int> onLoginError;
  engine::Event<int> onRegistrationError;
  engine::Event<int, const std::string&> onChangeNameFailed;
  engine::Event<const std::string&> onUploadAvatarFailed;
};

// Creates the state on first use, so getters return empty values on a device without a client.
// Handlers call this again when an answer arrives instead of keeping a reference from the time of
// the request.
BackendState& State() {
  auto& device = engine::Device::Current();
  return device.FindOrEmplace<BackendState>();
}

void Send(const char* message) { engine::Device::Current().messages().Send(message); }

// A failure that only leaves a line in the log; the reason goes to the debug log.
backend::BackendClient::OnFailure LogOnly(const char* text) {
  // The handler keeps the pointer, not a copy of the text, so `text` must outlive the request, as
  // string literals do.
  return [text](const backend::BackendError& error) {
    spdlog::error("{}", text);
    spdlog::debug("{}: {} {} {}", text, error.code, error.error, error.message);
  };
}

void Ignore(const backend::BackendError&) {}

// Backend amounts are 64-bit while the cache holds int: 3000000000 becomes 2147483647 instead of
// wrapping to a negative balance.
int ClampToInt(std::int64_t value) {
  return static_cast<int>(
      std::clamp<std::int64_t>(value, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

int Balance(const char* code) {
  const auto& balances = State().currencies;
  const auto it = balances.find(code);
  return it == balances.end() ? 0 : it->second;
}

std::optional<int> ParseDecimal(const std::string& text) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be a number that fits an int: "12" gives 12, while "12 m", "+5" and an
  // overflowing value give nothing. from_chars stops at the first character it can't use, so the
  // comparison with the end rejects trailing text.
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// An entry's status is its first tag.
Backend::Status StatusOf(const backend::FriendEntry& entry) {
  return Backend::GetStatus(entry.tags.empty() ? std::string() : entry.tags[0]);
}

bool HasEntryWithStatus(const std::string& id, Backend::Status status) {
  for (const auto& entry : State().friends) {
    // The search goes on past an entry for the same id that has another status.
    if (entry.friendPlayerId == id && StatusOf(entry) == status) return true;
  }
  return false;
}

int CountWithStatus(Backend::Status status) {
  int count = 0;
  for (const auto& entry : State().friends) count += StatusOf(entry) == status ? 1 : 0;
  return count;
}

// Matches an entry of whatever status, but only one with a profile, so callers may read the
// profile. The pointer leads into the cached list and is invalid once LoadFriends replaces it;
// callers here copy what they need at once.
const backend::FriendEntry* FriendByName(const std::string& name) {
  for (const auto& entry : State().friends) {
    if (entry.profile && entry.profile->displayName == name) return &entry;
  }
  return nullptr;
}

std::string OwnId() {
  const auto& info = State().playerAccountInfo;
  return info ? info->playerId : std::string();
}

// The deals of the title data value: a JSON array of deal texts.
std::vector<Deal> ParseDeals(const std::string& value) {
  // Broken JSON throws here as well, so the caller gets an exception for it just as for the two
  // checks below. Deals keep the order of the array.
  const json parsed = json::parse(value);
  if (!parsed.is_array()) throw std::invalid_argument("\"Deals\" is not a JSON array");
  std::vector<Deal> deals;
  for (const auto& text : parsed) {
    if (!text.is_string()) throw std::invalid_argument("\"Deals\" holds " + text.dump() + ", not a text");
    deals.emplace_back(text.get<std::string>());
  }
  return deals;
}

// Sign-in succeeded: remember the login on the device, switch the per-user
// prefix to this player, and load the account.
void SignedIn(const std::string& user, const backend::LoginResult& login, bool remember) {
  // With `remember` false, an earlier remembered login stays in place. The user is switched before
  // LoadAfterLogin because that call also loads the settings.
  if (remember) Settings::RememberAccount(user, login.deviceToken);
  SaveManager::SetUser(user);
  Backend::LoadAfterLogin();
}

}  // namespace

std::string Backend::StatusName(Status status) {
  // SendFriendTag sends these names as tags and GetStatus compares against them, so after a
  // rename, tags that still carry the old name read as none.
  switch (status) {
    case Status::friend_: return "friend";
    case Status::request: return "request";
    case Status::requested: return "requested";
    case Status::response: return "response";
    case Status::subscriber: return "subscriber";
    case Status::none: return "none";
  }
  return "none";
}

backend::BackendClient& Backend::Attach(engine::Device& device, std::shared_ptr<backend::Transport> transport,
                                        backend::BackendClient::Options options) {
  if (device.Find<backend::BackendClient>() != nullptr) {
    throw std::logic_error("device '" + device.name() + "' already has a backend client");
  }
  // The client posts its work through this queue. The lambda shares ownership, so the queue lives
  // as long as the client can post to it.
  auto queue = device.sharedWorkQueue();
  auto& client = device.Emplace<backend::BackendClient>(
      std::move(transport), [queue](std::function<void()> work) { queue->Post(std::move(work)); }, std::move(options));
  // State() resolves through the current device; without this scope the client would be recorded
  // on whichever device was current.
  engine::Device::Scope scope(device);
  BackendState& state = State();
  state.client = &client;
  // Every sign-in and renewal rotates the device token; the remembered
  // login must follow, or the next start would present a spent token.
  state.rememberRotatedTokens =
      client.OnDeviceTokenChanged.Subscribe([](const std::string& user, const std::string& token) {
        // A player who signed in without being remembered also rotates tokens; the user check
        // keeps those from replacing another player's remembered login.
        if (Settings::HaveLoginData() && Settings::GetLogin() == user) Settings::RememberAccount(user, token);
      });
  return client;
}

backend::BackendClient& Backend::Client() {
  auto* client = State().client;
  if (client == nullptr) {
    throw std::logic_error("device '" + engine::Device::Current().name() + "' has no backend client attached");
  }
  return *client;
}

// --- Cached state ------------------------------------------------------------

std::string& Backend::displayName() { return State().displayName; }
std::string& Backend::username() { return State().username; }
std::string& Backend::playfabId() { return State().playfabId; }
std::optional<backend::AccountInfo>& Backend::playerAccountInfo() { return State().playerAccountInfo; }
std::vector<backend::FriendEntry>& Backend::friends() { return State().friends; }
std::vector<std::string>& Backend::names() { return State().names; }
std::optional<backend::DataMap>& Backend::playedTime() { return State().playedTime; }
std::vector<backend::ItemInstance>& Backend::Inventory() { return State().inventory; }
std::vector<std::string>& Backend::sortedListInstances() { return State().sortedListInstances; }
std::map<std::string, int>& Backend::currencies() { return State().currencies; }
std::string& Backend::adReward() { return State().adReward; }
std::vector<backend::StoreItem>& Backend::storeItems() { return State().storeItems; }
std::vector<Deal>& Backend::deals() { return State().deals; }
std::optional<std::string>& Backend::playerAvatar() { return State().playerAvatar; }

engine::Event<>& Backend::OnLoginComplete() { return State().onLoginComplete; }
engine::Event<>& Backend::OnCompletePlayerInfoUpdate() { return State().onCompletePlayerInfoUpdate; }
engine::Event<>& Backend::OnWatchedAdd() { return State().onWatchedAdd; }
engine::Event<std::int64_t>& Backend::OnAdRewardRefused() { return State().onAdRewardRefused; }
engine::Event<>& Backend::OnCompleteLoadFriends() { return State().onCompleteLoadFriends; }
engine::Event<>& Backend::OnFriendRequestError() { return State().onFriendRequestError; }
engine::Event<int>& Backend::OnLoginError() { return State().onLoginError; }
engine::Event<int>& Backend::OnRegistrationError() { return State().onRegistrationError; }
engine::Event<int, const std::string&>& Backend::OnChangeNameFailed() { return State().onChangeNameFailed; }
engine::Event<const std::string&>& Backend::OnUploadAvatarFailed() { return State().onUploadAvatarFailed; }

// --- Sign-in -----------------------------------------------------------------

void Backend::LoginWithUsername(const std::string& user, const std::string& password, bool rememberAccount) {
  // Blank fields end here silently: no request and no OnLoginError.
  if (user.empty() || password.empty()) return;
  Client().Login(
      user, password, [user, rememberAccount](backend::LoginResult login) { SignedIn(user, login, rememberAccount); },
      [](const backend::BackendError& error) { OnLoginError().Raise(error.code); });
}

void Backend::LoginWithDevice(const std::string& user, const std::string& deviceToken) {
  if (user.empty() || deviceToken.empty()) return;
  Client().LoginWithDevice(
      user, deviceToken, [user](backend::LoginResult login) { SignedIn(user, login, true); },
      [](const backend::BackendError& error) { OnLoginError().Raise(error.code); });
}

void Backend::RegisterNewAccount(const std::string& user, const std::string& pass, const std::string& email) {
  // The limits include both ends: 4 to 15 characters for the name, 7 to 34 for the password. Input
  // outside them, or an empty email, sends nothing and raises no OnRegistrationError, so
  // registering "Bob" ends here without an event.
  const std::size_t userLength = CharacterCount(user);
  const std::size_t passLength = CharacterCount(pass);
  if (email.empty() || userLength < 4 || userLength > 15 || passLength < 7 || passLength > 34) return;
  Client().Register(
      user, pass, email, user, [user](backend::LoginResult login) { SignedIn(user, login, true); },
      [](const backend::BackendError& error) { OnRegistrationError().Raise(error.code); });
}

// Starts the loads and raises OnLoginComplete without waiting for their answers, so a subscriber
// may still find an empty account or inventory. OnCompletePlayerInfoUpdate marks the arrival of
// the account, and "OnCompleteLoadInventory" that of the inventory. Settings::logged() is set
// before the event so that subscribers already see it as true.
void Backend::LoadAfterLogin() {
  LoadAccountInfo();
  LoadPlayedTime();
  LoadDealsList();
  LoadInventory();
  LoadStoreItems();
  Settings::Load();
  Settings::logged() = true;
  OnLoginComplete().Raise();
  Send("OnLoginComplete");
}

void Backend::SendPasswordResetEmail(const std::string& email) {
  if (email.empty()) return;
  Client().SendAccountRecoveryEmail(email, {}, &Ignore);
}

// --- Account -----------------------------------------------------------------

void Backend::LoadAccountInfo() {
  Client().GetAccountInfo(
      [](backend::AccountInfo info) {
        // The cache is filled before the event, so subscribers read the new values. On failure the
        // earlier values stay and nothing is raised.
        SetPlayerAccountInfo(info);
        OnCompletePlayerInfoUpdate().Raise();
        Send("OnCompletePlayerInfoUpdate");
      },
      LogOnly("Cant load account info"));
}

// The three strings repeat fields of the info for the getters and must change together with it.
// SetNewName writes the display name in both places for the same reason.
void Backend::SetPlayerAccountInfo(const backend::AccountInfo& info) {
  BackendState& state = State();
  state.playerAccountInfo = info;
  state.displayName = info.displayName;
  state.username = info.username;
  state.playfabId = info.playerId;
}

std::string Backend::GetPlayerDisplayName() { return State().displayName; }
std::string Backend::GetUserName() { return State().username; }
std::string Backend::GetPlayerId() { return State().playfabId; }

std::string Backend::GetPlayerAvatarURL() {
  const auto& info = State().playerAccountInfo;
  return info ? info->avatarUrl : std::string();
}

std::optional<backend::Timestamp> Backend::GetPlayerRegistrationDate() {
  const auto& info = State().playerAccountInfo;
  return info ? info->created : std::nullopt;
}

std::optional<std::string> Backend::GetPlayerLocation() {
  const auto& info = State().playerAccountInfo;
  return info ? info->origination : std::nullopt;
}

void Backend::SetNewName(const std::string& name) {
  Client().UpdateDisplayName(
      name,
      [](backend::PublicPlayer updated) {
        BackendState& state = State();
        if (state.playerAccountInfo) state.playerAccountInfo->displayName = updated.displayName;
        state.displayName = updated.displayName;
        Send("OnChangeName");
      },
      [](const backend::BackendError& error) {
        OnChangeNameFailed().Raise(error.code, error.message);
        Send("OnChangeNameError");
      });
}

void Backend::SetNewAvatarURL(const std::string& url) {
  // Until the account info has loaded, the current URL counts as empty.
  if (url == GetPlayerAvatarURL()) return;
  Client().UpdateAvatarUrl(
      url,
      [](backend::PublicPlayer) {
        // The answer's own data is not used; the account is fetched again. "OnChangeAvatar" does
        // not wait for that fetch, so the new URL is sure to be readable only from
        // OnCompletePlayerInfoUpdate on.
        LoadAccountInfo();
        Send("OnChangeAvatar");
      },
      LogOnly("Cant set new avatar url"));
}

void Backend::UploadAvatar(const std::string& picture) {
  Client().UploadAvatar(
      picture,
      [](backend::PublicPlayer) {
        LoadAccountInfo();
        Send("OnChangeAvatar");
      },
      [](const backend::BackendError& error) {
        spdlog::error("Cant upload avatar");
        OnUploadAvatarFailed().Raise(error.message);
      });
}

// --- Economy -----------------------------------------------------------------

void Backend::LoadInventory() {
  Client().GetInventory(
      [](backend::Inventory inventory) {
        BackendState& state = State();
        state.inventory = std::move(inventory.items);
        // Cleared first, so a currency missing from this answer reads as 0 instead of keeping its
        // old amount.
        state.currencies.clear();
        for (const auto& [code, amount] : inventory.virtualCurrency) state.currencies[code] = ClampToInt(amount);
        LoadStoreItems();
        Send("OnCompleteLoadInventory");
      },
      LogOnly("Cant load inventory"));
}

void Backend::LoadStoreItems() {
  // A failure keeps the earlier list and is not logged; success raises no event.
  Client().GetStore(
      kStoreId, [](std::vector<backend::StoreItem> items) { State().storeItems = std::move(items); }, &Ignore);
}

int Backend::GetSC() { return Balance("SC"); }
int Backend::GetGC() { return Balance("GC"); }
int Backend::GetDL() { return Balance("DL"); }
int Backend::GetXP() { return Balance("XP"); }

int Backend::GetLevel() { return LevelOf(GetXP()); }

// One level per 1000 XP, cut toward zero: 999 gives 0 and 2500 gives 2.
int Backend::LevelOf(std::int64_t xp) { return static_cast<int>(static_cast<double>(xp) * 0.001); }

// Progress within the current level as a fraction: 2500 XP is level 2, so (2500 - 2000) * 0.001 =
// 0.5.
float Backend::GetNextLevel() { return static_cast<float>(GetXP() - 1000 * GetLevel()) * 0.001f; }

std::optional<std::string> Backend::GetItemInstanceId(const std::string& id) {
  for (const auto& item : State().inventory) {
    if (item.itemId == id) return item.itemInstanceId;
  }
  return std::nullopt;
}

// A deal counts as bought when the inventory holds an item whose id is the deal's name.
bool Backend::IsBoughtDeal(const std::string& dealName) { return GetItemInstanceId(dealName).has_value(); }

std::optional<backend::StoreItem> Backend::GetStoreItem(const std::string& id) {
  for (const auto& item : State().storeItems) {
    if (item.itemId == id) return item;
  }
  return std::nullopt;
}

void Backend::LoadDealsList() {
  Client().GetTitleData(
      {"Deals"},
      [](backend::DataMap data) {
        std::vector<Deal> loaded;
        // A missing key is not an error: `loaded` stays empty, replaces the old deals and the
        // message is still sent. A malformed value returns early, so the old deals stay and no
        // message goes out.
        if (const auto it = data.find("Deals"); it != data.end()) {
          // Authored data: a malformed list fails the load whole rather than half-loading it.
          try {
            loaded = ParseDeals(it->second);
          } catch (const std::exception& error) {
            spdlog::error("Cant load deals");
            spdlog::debug("Cant load deals: {}", error.what());
            return;
          }
        }
        State().deals = std::move(loaded);
        Send("OnLoadConsumedDeals");
      },
      LogOnly("Cant load deals"));
}

// --- Played time -------------------------------------------------------------

void Backend::LoadPlayedTime() {
  Client().GetReadOnlyData(
      std::vector<std::string>(kPlayedTimeKeys.begin(), kPlayedTimeKeys.end()),
      [](backend::DataMap data) { State().playedTime = std::move(data); }, &Ignore);
}

// Three cases give 0: data not loaded yet, no key for this game, and a text that is not a whole
// number. Only the last one is logged.
int Backend::GetPlayedTime(const std::string& game) {
  const auto& played = State().playedTime;
  if (!played) return 0;
  const auto it = played->find(game + "Time");
  if (it == played->end()) return 0;
  const auto minutes = ParseDecimal(it->second);
  if (!minutes) spdlog::warn("played time {} is not a whole number: '{}'", it->first, it->second);
  return minutes.value_or(0);
}

void Backend::AddPlayedTime(const std::string& game) {
  // The cached value grows only after the service has answered with success, from "41" to "42" for
  // example, so a failed call leaves it unchanged.
  Client().ExecuteFunction(
      "AddPlayedTime", json{{"game", game}}, [game](json) { AddPlayedTimeLocal(game); }, &Ignore);
}

void Backend::AddPlayedTimeLocal(const std::string& game) {
  auto& played = State().playedTime;
  if (!played) return;
  const auto it = played->find(game + "Time");
  if (it == played->end()) return;
  if (const auto minutes = ParseDecimal(it->second)) it->second = std::to_string(*minutes + 1);
}

std::string Backend::PlayedTimeToString(int time) {
  // 125 gives "2 h 5 m", 120 gives "2 h", 45 gives "45 m" and 0 gives "-". Division and remainder
  // both keep the sign, so -90 gives "-1 h -30 m".
  if (time >= 60 || time <= -60) {
    const int hours = time / 60;
    const int minutes = time % 60;
    if (minutes == 0) return std::to_string(hours) + " h";
    return std::to_string(hours) + " h " + std::to_string(minutes) + " m";
  }
  if (time == 0) return "-";
  return std::to_string(time) + " m";
}

// --- Match and advert rewards -----------------------------------------------

void Backend::FinishGame(const std::string& game, const std::string& status) {
  Client().ExecuteFunction("FinishGame", json{{"game", game}, {"status", status}}, {}, &Ignore);
}

namespace {

// An advert report the service refused under its caps is announced with the
// seconds until one would pass, first to the caller's own handler when given;
// every other failure only leaves the log line.
backend::BackendClient::OnFailure AdRewardFailure(Backend::AdRefusedHandler onRefused = {}) {
  return [onRefused = std::move(onRefused)](const backend::BackendError& error) {
    if (error.code == backend::error_code::kAdvertRewardLimit) {
      spdlog::info("advert reward refused: {}", error.message);
      // At least one second, so a missing or zero retry time does not announce an immediate retry;
      // 90 stays 90.
      const std::int64_t seconds = std::max<std::int64_t>(1, error.retryAfterSeconds.value_or(1));
      if (onRefused) onRefused(seconds);
      Backend::OnAdRewardRefused().Raise(seconds);
      return;
    }
    LogOnly("Error. Nothing to give")(error);
  };
}

}  // namespace

std::string Backend::ResultText(const json& result) {
  return result.is_string() ? result.get<std::string>() : result.dump();
}

void Backend::WatchAdd(bool typee, AdRefusedHandler onRefused) {
  Client().ExecuteFunction(
      "WatchAdd", json{{"type", typee}},
      [](json result) {
        // Stored before the event, so a subscriber of OnWatchedAdd can read it through AdReward().
        State().adReward = ResultText(result);
        OnWatchedAdd().Raise();
      },
      AdRewardFailure(std::move(onRefused)));
}

void Backend::FinishRewardedVideo(int id) {
  Client().ExecuteFunction(
      "FinishVideo", json{{"id", id}},
      [](json result) {
        State().adReward = ResultText(result);
        OnWatchedAdd().Raise();
        // New balances arrive later, announced by "OnCompleteLoadInventory"; subscribers of
        // OnWatchedAdd may still read the old ones.
        LoadInventory();
      },
      AdRewardFailure());
}

std::string Backend::AdReward() { return State().adReward; }

// --- Friends -----------------------------------------------------------------

void Backend::LoadFriends() {
  Client().GetFriends(
      [](std::vector<backend::FriendEntry> list) {
        State().friends = std::move(list);
        OnCompleteLoadFriends().Raise();
        Send("OnUpdateFriendsList");
      },
      [](const backend::BackendError& error) {
        OnFriendRequestError().Raise();
        LogOnly("Cant load friends")(error);
      });
}

namespace {

// Calls "SetFriendStatus"; `answered` learns whether it succeeded. A failure
// is announced through OnFriendRequestError.
void SendFriendTag(const std::string& newId, const std::string& newFriendId, Backend::Status friendStatus,
                   std::function<void(bool ok)> answered) {
  const json arguments = {{"id", newId}, {"friendId", newFriendId}, {"tag", Backend::StatusName(friendStatus)}};
  Backend::Client().ExecuteFunction(
      "SetFriendStatus", arguments, [answered](json) { answered(true); },
      [answered](const backend::BackendError&) {
        // Raised once for each failed call, so a friendship change whose two calls both fail
        // raises it twice.
        Backend::OnFriendRequestError().Raise();
        answered(false);
      });
}

// Both sides of a friendship change, sent back to back. The list is reloaded
// once, after the call on the other player's entry succeeded and the call on
// the own entry has answered too: the two run concurrently, and a reload
// between them would show a half-made change.
void SetFriendTags(const std::string& otherId, Backend::Status ownTag, Backend::Status otherTag) {
  struct Pair {
    int answered = 0;
    bool otherWritten = false;
  };
  auto pair = std::make_shared<Pair>();
  const auto settle = [pair] {
    // The second answer decides, in whichever order they come. If only the call on the own entry
    // failed, the list is still reloaded; if the call on the other player's entry failed, it is
    // not.
    if (++pair->answered == 2 && pair->otherWritten) Backend::LoadFriends();
  };
  const std::string own = OwnId();
  SendFriendTag(own, otherId, ownTag, [settle](bool) { settle(); });
  SendFriendTag(otherId, own, otherTag, [pair, settle](bool ok) {
    pair->otherWritten = ok;
    settle();
  });
}

}  // namespace

void Backend::SetFriendTag(const std::string& newId, const std::string& newFriendId, Status friendStatus) {
  SendFriendTag(newId, newFriendId, friendStatus, [newId](bool ok) {
    // Writing the own entry does not reload; writing another player's entry does. A caller that
    // changes both sides therefore reloads once, and should write the own entry first.
    if (ok && newId != OwnId()) LoadFriends();
  });
}

void Backend::RemoveFriendRequest(const std::string& newFriendId) {
  Client().ExecuteFunction(
      "RemoveFriend", json{{"friendId", newFriendId}}, [](json) { LoadFriends(); }, &Ignore);
}

void Backend::RemoveFriend(const std::string& friendId) { RemoveFriendRequest(friendId); }

// The sender's entry becomes `requested` and the other player's `request`, the values
// IsRequestSent and IsRequestReceived look for.
void Backend::SendFriendshipRequest(const std::string& id) { SetFriendTags(id, Status::requested, Status::request); }

void Backend::GetRuntimeFriendshipRequest(const std::string& id) {
  SetFriendTags(id, Status::request, Status::requested);
}

void Backend::SendFriendshipResponse(const std::string& id, bool response) {
  if (!response) {
    RemoveFriendRequest(id);
    return;
  }
  SetFriendTags(id, Status::friend_, Status::friend_);
}

Backend::Status Backend::GetStatus(const std::string& status) {
  // Accepts a status name or its number as text, such as "0" for the first value. The loop needs
  // the values to run from 0 without gaps and `none` to be the last; text that matches nothing
  // becomes none.
  for (int value = 0; value <= static_cast<int>(Status::none); ++value) {
    const auto candidate = static_cast<Status>(value);
    if (status == StatusName(candidate) || status == std::to_string(value)) return candidate;
  }
  return Status::none;
}

bool Backend::IsFriend(const std::string& id) { return HasEntryWithStatus(id, Status::friend_); }
bool Backend::IsRequestReceived(const std::string& id) { return HasEntryWithStatus(id, Status::request); }
bool Backend::IsRequestSent(const std::string& id) { return HasEntryWithStatus(id, Status::requested); }
int Backend::GetFriendsCount() { return CountWithStatus(Status::friend_); }
int Backend::GetRequestsCount() { return CountWithStatus(Status::request); }

std::vector<std::string>& Backend::GetFriendsNames() {
  BackendState& state = State();
  // Refills one list shared by the callers on this device, so a reference returned earlier changes
  // with the next call. Entries without a profile have no name to show and are skipped.
  state.names.clear();
  for (const auto& entry : state.friends) {
    if (entry.profile && StatusOf(entry) == Status::friend_) state.names.push_back(entry.profile->displayName);
  }
  return state.names;
}

std::optional<backend::FriendEntry> Backend::GetFriend(const std::string& name) {
  const auto* entry = FriendByName(name);
  return entry ? std::optional(*entry) : std::nullopt;
}

std::optional<std::string> Backend::GetFriendAvatartURL(const std::string& name) {
  const auto* entry = FriendByName(name);
  // The profile is present here, since FriendByName skips entries without one.
  return entry ? std::optional(entry->profile->avatarUrl) : std::nullopt;
}

std::optional<std::string> Backend::GetFriendPlayfabId(const std::string& name) {
  const auto* entry = FriendByName(name);
  return entry ? std::optional(entry->friendPlayerId) : std::nullopt;
}

}  // namespace tavro::game
