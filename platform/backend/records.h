#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace tavro::backend {

using Timestamp = std::chrono::sys_seconds;
// Text values by key: title data and read-only player data.
using DataMap = std::map<std::string, std::string>;
using CurrencyMap = std::map<std::string, std::int64_t>;

struct LoginResult {
  std::string playerId;
  std::string sessionTicket;
  std::string deviceToken;
};

struct AccountInfo {
  std::string playerId;
  std::string username;
  std::string displayName;
  std::string avatarUrl;
  std::optional<Timestamp> created;
  std::optional<Timestamp> lastLogin;
  std::optional<std::string> origination;
};

// The part of another player's account that anybody may read.
struct PublicPlayer {
  std::string playerId;
  std::string displayName;
  std::string avatarUrl;
  std::optional<Timestamp> created;
  std::optional<Timestamp> lastLogin;
};

struct ItemInstance {
  std::string itemId;
  std::string itemInstanceId;
  std::string annotation;
  std::optional<Timestamp> purchaseDate;
};

struct Inventory {
  std::vector<ItemInstance> items;
  CurrencyMap virtualCurrency;
};

struct StoreItem {
  std::string itemId;
  std::map<std::string, std::uint32_t> virtualCurrencyPrices;
};

struct PlayerProfile {
  std::string displayName;
  std::string avatarUrl;
  std::optional<Timestamp> created;
  std::optional<Timestamp> bannedUntil;
  std::optional<Timestamp> lastLogin;
  std::map<std::string, std::int64_t> statistics;
};

struct FriendEntry {
  std::string friendPlayerId;
  std::vector<std::string> tags;
  std::optional<PlayerProfile> profile;
};

struct LeaderboardEntry {
  int position = 0;
  std::int64_t statValue = 0;
  std::string playerId;
  std::string displayName;
  std::optional<PlayerProfile> profile;
};

// One possible outcome of unlocking a case and its chance (0 to 1): an item,
// or an amount of a currency when the case can also pay coins.
struct ContainerOdd {
  std::string itemId;
  double chance = 0.0;
  std::string currency;
  std::int64_t amount = 0;
};

// A private message that waited in the player's mailbox.
struct MailboxMessage {
  std::string id;
  std::string from;  // the sender's player id
  std::string fromName;
  std::string text;
  std::optional<Timestamp> sentAt;
};

// Answer parsers. Each throws InvalidAnswerError naming the member that is
// missing or of the wrong type; absent optional members take their defaults.
class InvalidAnswerError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

LoginResult ParseLoginResult(const nlohmann::json& answer);
AccountInfo ParseAccountInfo(const nlohmann::json& answer);
PublicPlayer ParsePublicPlayer(const nlohmann::json& answer);
ItemInstance ParseItemInstance(const nlohmann::json& answer);
std::vector<ItemInstance> ParseItemInstances(const nlohmann::json& array);
Inventory ParseInventory(const nlohmann::json& answer);
std::vector<StoreItem> ParseStore(const nlohmann::json& answer);
PlayerProfile ParsePlayerProfile(const nlohmann::json& answer);
std::vector<FriendEntry> ParseFriends(const nlohmann::json& answer);
std::vector<LeaderboardEntry> ParseLeaderboard(const nlohmann::json& answer);
std::vector<MailboxMessage> ParseMailbox(const nlohmann::json& answer);
std::vector<ContainerOdd> ParseContainerOdds(const nlohmann::json& answer);
// `{"data": {...}}` of title data and read-only player data.
DataMap ParseDataMap(const nlohmann::json& answer);

// A time as the service writes it: unix seconds, or ISO 8601 UTC text
// ("2025-03-01T12:30:00Z", fractional seconds ignored). None when malformed.
std::optional<Timestamp> ParseTimestamp(const nlohmann::json& value);

}  // namespace tavro::backend
