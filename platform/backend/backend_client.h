#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <vector>

#include "platform/backend/backend_error.h"
#include "platform/backend/records.h"
#include "platform/backend/transport.h"
#include "platform/engine/event.h"

namespace tavro::backend {

class WorkerPool;

// One device's connection to the backend service. Requests return at once and
// run on a small pool of worker threads; each answer's continuation is handed
// to `post` (the device's main-thread work queue), so continuations run on the
// main thread in the order the answers arrived. The client keeps the session:
// it attaches the session ticket to every call that needs one and renews the
// ticket with the device token shortly before it expires.
class BackendClient {
 public:
  using Post = std::function<void(std::function<void()>)>;
  using Clock = std::function<std::int64_t()>;  // unix seconds
  template <class T>
  using OnSuccess = std::function<void(T)>;
  using OnDone = std::function<void()>;
  using OnFailure = std::function<void(const BackendError&)>;

  struct Options {
    std::size_t workers = 4;
    Clock clock;  // system time when empty
    std::int64_t renewBeforeExpirySeconds = 300;
    // A call that changes balances or items and whose answer was lost (no
    // answer, connection dropped, timeout) is sent again with the same
    // request id this many times, after a pause that doubles each time.
    int lostAnswerRetries = 3;
    std::chrono::milliseconds lostAnswerPause{250};
  };

  BackendClient(std::shared_ptr<Transport> transport, Post post);
  BackendClient(std::shared_ptr<Transport> transport, Post post, Options options);
  ~BackendClient();
  BackendClient(const BackendClient&) = delete;
  BackendClient& operator=(const BackendClient&) = delete;

  // Raised on the main thread after each answer's continuation: the call's
  // name ("GetInventory", or the cloud function's name) and whether it succeeded.
  engine::Event<const std::string&, bool> OnAnswer;
  // Raised on the main thread whenever the service hands out a new device
  // token for `username` (every sign-in and every renewal rotates it).
  engine::Event<const std::string&, const std::string&> OnDeviceTokenChanged;

  // Session. Thread-safe reads of the current sign-in; empty before one.
  bool HasSession() const;
  std::string PlayerId() const;
  std::string Username() const;
  std::string SessionTicket() const;
  std::string DeviceToken() const;
  // The session ticket has expired or expires within the renewal margin, by
  // this client's clock; false without a session or with an unreadable ticket.
  bool TicketExpiresSoon() const;

  // Requests sent whose continuation has not been handed to the main thread yet.
  std::size_t PendingRequests() const;

  // Sign-in. Each success starts a new session for that account.
  void Register(const std::string& username, const std::string& password, const std::string& email,
                const std::string& displayName, OnSuccess<LoginResult> done, OnFailure failed);
  void Login(const std::string& username, const std::string& password, OnSuccess<LoginResult> done, OnFailure failed);
  void LoginWithDevice(const std::string& username, const std::string& deviceToken, OnSuccess<LoginResult> done,
                       OnFailure failed);
  // Renews the ticket now with the device token (also done automatically).
  void RenewSession(OnSuccess<LoginResult> done, OnFailure failed);
  // Signs out: revokes the session ticket and the device token, so the
  // remembered login stops working.
  void ForgetDevice(OnDone done, OnFailure failed);
  void SendAccountRecoveryEmail(const std::string& email, OnDone done, OnFailure failed);

  // Account.
  void GetAccountInfo(OnSuccess<AccountInfo> done, OnFailure failed);
  void GetPlayer(const std::string& playerId, OnSuccess<PublicPlayer> done, OnFailure failed);
  void FindPlayerByDisplayName(const std::string& displayName, OnSuccess<PublicPlayer> done, OnFailure failed);
  // Both answer the new display name and avatar URL of the account.
  void UpdateDisplayName(const std::string& displayName, OnSuccess<PublicPlayer> done, OnFailure failed);
  void UpdateAvatarUrl(const std::string& avatarUrl, OnSuccess<PublicPlayer> done, OnFailure failed);
  // Uploads a PNG or JPEG picture as the account's avatar; the service keeps
  // a re-encoded copy and points the avatar URL at it.
  void UploadAvatar(const std::string& picture, OnSuccess<PublicPlayer> done, OnFailure failed);

  // Data.
  void GetTitleData(const std::vector<std::string>& keys, OnSuccess<DataMap> done, OnFailure failed);
  void GetReadOnlyData(const std::vector<std::string>& keys, OnSuccess<DataMap> done, OnFailure failed);

  // Economy. Purchase (with the caller's request id, else one made here) and
  // UnlockContainer (with one made here) carry a request id, so that a retry
  // after a lost answer is charged once and gets the first execution's answer.
  void GetInventory(OnSuccess<Inventory> done, OnFailure failed);
  void GetStore(const std::string& storeId, OnSuccess<std::vector<StoreItem>> done, OnFailure failed);
  void Purchase(const std::string& storeId, const std::string& itemId, std::uint32_t price, const std::string& currency,
                const std::optional<std::string>& requestId, OnSuccess<std::vector<ItemInstance>> done,
                OnFailure failed);
  void UnlockContainer(const std::string& itemInstanceId, OnSuccess<std::vector<ItemInstance>> done, OnFailure failed);
  // What unlocking a case of catalogue item `itemId` can grant, with the chances.
  void GetContainerOdds(const std::string& itemId, OnSuccess<std::vector<ContainerOdd>> done, OnFailure failed);

  // Cloud functions: `arguments` is the JSON argument object, `done` gets the
  // result. The functions that change balances or items
  // (protocol::FunctionTakesRequestId) carry a request id made here.
  void ExecuteFunction(const std::string& name, const nlohmann::json& arguments, OnSuccess<nlohmann::json> done,
                       OnFailure failed);

  // Friends and leaderboards.
  void GetFriends(OnSuccess<std::vector<FriendEntry>> done, OnFailure failed);
  void GetLeaderboard(const std::string& statistic, int start, int max, OnSuccess<std::vector<LeaderboardEntry>> done,
                      OnFailure failed);

  // Private messages: leaves one in the mailbox of the player `toPlayerId`,
  // and takes out (removing them) those waiting for this player, oldest first.
  void SendMailboxMessage(const std::string& toPlayerId, const std::string& text, OnDone done, OnFailure failed);
  void DrainMailbox(OnSuccess<std::vector<MailboxMessage>> done, OnFailure failed);

 private:
  struct State;
  struct Call;
  // Turns a successful answer into its continuation; runs on a worker.
  using Parse = std::function<std::function<void()>(const nlohmann::json&)>;

  void Dispatch(Call call, Parse parse, OnFailure failed);
  template <class T>
  void Enqueue(Call call, T (*parse)(const nlohmann::json&), OnSuccess<T> done, OnFailure failed);
  void EnqueueDone(Call call, OnDone done, OnFailure failed);
  // A sign-in call: no ticket sent, and its answer starts the session of `username`.
  void SignIn(const char* name, const char* path, const nlohmann::json& body, const std::string& username,
              OnSuccess<LoginResult> done, OnFailure failed);

  std::shared_ptr<State> state_;
  std::unique_ptr<WorkerPool> pool_;
};

// Percent-encodes text for a URL path segment or query value.
std::string UrlEncode(const std::string& text);

// The expiry (unix seconds) written in a session ticket; none when the ticket
// is not readable. The signature is not checked: the client only schedules
// its renewal from it.
std::optional<std::int64_t> TicketExpiry(const std::string& ticket);

}  // namespace tavro::backend
