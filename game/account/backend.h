#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "game/account/deal.h"
#include "platform/backend/backend_client.h"
#include "platform/backend/records.h"
#include "platform/engine/event.h"

namespace tavro::engine {
class Device;
}

namespace tavro::game {

// The game's view of the backend: signs the player in, loads and caches the
// account, balances, items, store, deals, played time and friends, and wraps
// the cloud functions that change them. Static in shape, per device in fact:
// every accessor reads the current device's state. Requests return at once;
// their continuations run on the device's main thread in answer order and
// announce themselves through the events and messages named below.
class Backend {
 public:
  // Friendship state on one side, stored as the first tag of a friend entry.
  enum class Status { friend_ = 0, request = 1, requested = 2, response = 3, subscriber = 4, none = 5 };
  static std::string StatusName(Status status);  // "friend", "request", ...

  // Gives the device its backend client over `transport`; call once per device.
  static backend::BackendClient& Attach(engine::Device& device, std::shared_ptr<backend::Transport> transport,
                                        backend::BackendClient::Options options = {});
  // The current device's client, for the calls other screens issue themselves.
  static backend::BackendClient& Client();

  // --- Cached state --------------------------------------------------------
  static std::string& displayName();
  static std::string& username();
  static std::string& playfabId();
  static std::optional<backend::AccountInfo>& playerAccountInfo();
  static std::vector<backend::FriendEntry>& friends();
  static std::vector<std::string>& names();
  static std::optional<backend::DataMap>& playedTime();  // none until loaded
  static std::vector<backend::ItemInstance>& Inventory();
  static std::vector<std::string>& sortedListInstances();
  static std::map<std::string, int>& currencies();
  static std::string& adReward();
  static std::vector<backend::StoreItem>& storeItems();
  static std::vector<Deal>& deals();
  // The local player's picture as shown (a sprite name); none until set.
  static std::optional<std::string>& playerAvatar();

  // --- Events --------------------------------------------------------------
  static engine::Event<>& OnLoginComplete();
  static engine::Event<>& OnCompletePlayerInfoUpdate();
  static engine::Event<>& OnWatchedAdd();
  // A "WatchAdd" or "FinishVideo" report the service refused under its advert
  // caps: nothing was paid; the argument is the seconds until one would pass.
  static engine::Event<std::int64_t>& OnAdRewardRefused();
  static engine::Event<>& OnCompleteLoadFriends();
  static engine::Event<>& OnFriendRequestError();
  static engine::Event<int>& OnLoginError();
  static engine::Event<int>& OnRegistrationError();
  // A refused name change, with the service's error code and message, raised
  // just before "OnChangeNameError" so that the screen can say why.
  static engine::Event<int, const std::string&>& OnChangeNameFailed();
  // A refused avatar upload, with the service's message.
  static engine::Event<const std::string&>& OnUploadAvatarFailed();

  // --- Sign-in -------------------------------------------------------------
  static void LoginWithUsername(const std::string& user, const std::string& password, bool rememberAccount);
  // The remembered login: signs in with the device token kept on the device.
  static void LoginWithDevice(const std::string& user, const std::string& deviceToken);
  static void RegisterNewAccount(const std::string& user, const std::string& pass, const std::string& email);
  static void LoadAfterLogin();
  static void SendPasswordResetEmail(const std::string& email);

  // --- Account -------------------------------------------------------------
  static void LoadAccountInfo();
  static void SetPlayerAccountInfo(const backend::AccountInfo& info);
  static std::string GetPlayerDisplayName();
  static std::string GetUserName();
  static std::string GetPlayerId();
  static std::string GetPlayerAvatarURL();
  static std::optional<backend::Timestamp> GetPlayerRegistrationDate();
  static std::optional<std::string> GetPlayerLocation();
  static void SetNewName(const std::string& name);
  static void SetNewAvatarURL(const std::string& url);
  // Uploads a PNG or JPEG picture; the service points the avatar URL at its
  // re-encoded copy. Success reloads the account and sends "OnChangeAvatar".
  static void UploadAvatar(const std::string& picture);

  // --- Economy -------------------------------------------------------------
  static void LoadInventory();
  static void LoadStoreItems();
  static int GetSC();
  static int GetGC();
  static int GetDL();
  static int GetXP();
  static int GetLevel();
  // The level an XP amount reaches: one level per 1000 XP.
  static int LevelOf(std::int64_t xp);
  static float GetNextLevel();
  static std::optional<std::string> GetItemInstanceId(const std::string& id);
  static bool IsBoughtDeal(const std::string& dealName);
  static std::optional<backend::StoreItem> GetStoreItem(const std::string& id);
  static void LoadDealsList();

  // --- Played time ---------------------------------------------------------
  static void LoadPlayedTime();
  static int GetPlayedTime(const std::string& game);
  // By a mode's record (anything with GameName()); a template so that the
  // account layer does not depend on the match layer that owns the records.
  template <class ModeSettings>
  requires requires(const ModeSettings& settings) { settings.GameName(); }
  static int GetPlayedTime(const ModeSettings& gameSettings) { return GetPlayedTime(gameSettings.GameName()); }
  static void AddPlayedTime(const std::string& game);
  static void AddPlayedTimeLocal(const std::string& game);
  static std::string PlayedTimeToString(int time);

  // --- Match and advert rewards -------------------------------------------
  static void FinishGame(const std::string& game, const std::string& status);
  // A report the service refused under its advert caps: the seconds until one would pass.
  using AdRefusedHandler = std::function<void(std::int64_t seconds)>;
  // `onRefused` hears of this report's refusal under the caps (before
  // OnAdRewardRefused is raised); other failures only leave a log line.
  static void WatchAdd(bool typee, AdRefusedHandler onRefused = {});
  static void FinishRewardedVideo(int id);
  static std::string AdReward();
  // A cloud function's answer as text: a string as it is, anything else as JSON.
  static std::string ResultText(const nlohmann::json& result);

  // --- Friends -------------------------------------------------------------
  static void LoadFriends();
  static void SetFriendTag(const std::string& newId, const std::string& newFriendId, Status friendStatus);
  static void RemoveFriendRequest(const std::string& newFriendId);
  static void RemoveFriend(const std::string& friendId);
  static void SendFriendshipRequest(const std::string& id);
  static void GetRuntimeFriendshipRequest(const std::string& id);
  static void SendFriendshipResponse(const std::string& id, bool response);
  static Status GetStatus(const std::string& status);
  static bool IsFriend(const std::string& id);
  static bool IsRequestReceived(const std::string& id);
  static bool IsRequestSent(const std::string& id);
  static int GetFriendsCount();
  static int GetRequestsCount();
  static std::vector<std::string>& GetFriendsNames();
  static std::optional<backend::FriendEntry> GetFriend(const std::string& name);
  static std::optional<std::string> GetFriendAvatartURL(const std::string& name);
  static std::optional<std::string> GetFriendPlayfabId(const std::string& name);
};

}  // namespace tavro::game
