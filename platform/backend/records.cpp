/*
 * Turns JSON answers of the backend into typed records, refusing those whose shape is wrong. Small
 * checked readers at the top fetch one value each; the record readers combine them, and the public
 * parsers pick the member that holds the record or list. A path such as "/friends/2/profile" is
 * passed down through every level, so that a failure deep inside a list names the exact spot. The
 * functions share no state, and a failure throws, so a caller gets a complete result or none.
 */
#include "platform/backend/records.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <limits>
#include <type_traits>
#include <vector>

namespace tavro::backend {

namespace {

using nlohmann::json;

// Being noreturn lets the checks below carry on as if the value were good, with no else branch.
[[noreturn]] void Fail(const std::string& where, const std::string& why) {
  throw InvalidAnswerError("backend answer: " + where + ": " + why);
}

// Hands back the same reference it was given, so a check can be wrapped around an expression; the
// JSON must outlive the result.
const json& Object(const json& value, const std::string& where) {
  if (!value.is_object()) Fail(where, std::string("expected object, got ") + value.type_name());
  return value;
}

// The object check comes first so that a value of the wrong type is reported as such and not as a
// missing member. A member that is present but null passes here and is left to the caller's type
// check.
const json& Member(const json& object, const char* name, const std::string& where) {
  Object(object, where);
  const auto it = object.find(name);
  if (it == object.end()) Fail(where + "/" + name, "missing member");
  return *it;
}

// Null counts as absent. A value that is not an object also gives nullptr instead of an error, so
// a reader whose members are all optional has to call Object itself, as ProfileAt does.
const json* OptionalMember(const json& object, const char* name) {
  if (!object.is_object()) return nullptr;
  const auto it = object.find(name);
  if (it == object.end() || it->is_null()) return nullptr;
  return &*it;
}

std::string Text(const json& value, const std::string& where) {
  if (!value.is_string()) Fail(where, std::string("expected string, got ") + value.type_name());
  return value.get<std::string>();
}

std::string RequiredText(const json& object, const char* name, const std::string& where) {
  return Text(Member(object, name, where), where + "/" + name);
}

// Absent and null both become "", which the caller can't tell from text that was sent empty; a
// value of another type still fails.
std::string OptionalText(const json& object, const char* name, const std::string& where) {
  const json* value = OptionalMember(object, name);
  return value ? Text(*value, where + "/" + name) : std::string();
}

// Refuses floating-point numbers even when they are whole: 3 passes, 3.0 does not.
std::int64_t Integer(const json& value, const std::string& where) {
  if (!value.is_number_integer()) Fail(where, std::string("expected integer, got ") + value.type_name());
  return value.get<std::int64_t>();
}

// Only an absent or null member gives nullopt. A time that is there but can't be read is an error,
// so bad data does not pass for "no time".
std::optional<Timestamp> OptionalTime(const json& object, const char* name, const std::string& where) {
  const json* value = OptionalMember(object, name);
  if (!value) return std::nullopt;
  auto time = ParseTimestamp(*value);
  if (!time) Fail(where + "/" + name, "expected a time, got " + value->dump());
  return time;
}

const json& Array(const json& value, const std::string& where) {
  if (!value.is_array()) Fail(where, std::string("expected array, got ") + value.type_name());
  return value;
}

// Every element of an array, read by `parse(element, where + "/" + index)`.
template <class Parse>
auto ArrayOf(const json& value, const std::string& where, Parse parse) {
  // The element type follows from the parser: Text gives a vector of strings, ItemAt one of
  // ItemInstance. One bad element throws and discards the whole list.
  std::vector<std::invoke_result_t<Parse, const json&, const std::string&>> out;
  Array(value, where);
  out.reserve(value.size());
  for (std::size_t i = 0; i < value.size(); ++i) out.push_back(parse(value[i], where + "/" + std::to_string(i)));
  return out;
}

// Accepts two shapes with the same result: {"Wins": 3} and a list of name and value pairs. In the
// list form a repeated name keeps its last value.
std::map<std::string, std::int64_t> IntegerMap(const json& value, const std::string& where) {
  std::map<std::string, std::int64_t> out;
  if (value.is_array()) {
    // [{"name": "Wins", "value": 3}, ...]
    for (std::size_t i = 0; i < value.size(); ++i) {
      const std::string at = where + "/" + std::to_string(i);
      out[RequiredText(value[i], "name", at)] = Integer(Member(value[i], "value", at), at + "/value");
    }
    return out;
  }
  for (const auto& [key, amount] : Object(value, where).items()) out[key] = Integer(amount, where + "/" + key);
  return out;
}

PlayerProfile ProfileAt(const json& value, const std::string& where) {
  // Every member below is optional, so without this check a string or a number would be read as an
  // empty profile.
  Object(value, where);
  PlayerProfile profile;
  profile.displayName = OptionalText(value, "displayName", where);
  profile.avatarUrl = OptionalText(value, "avatarUrl", where);
  profile.created = OptionalTime(value, "created", where);
  profile.bannedUntil = OptionalTime(value, "bannedUntil", where);
  profile.lastLogin = OptionalTime(value, "lastLogin", where);
  if (const json* statistics = OptionalMember(value, "statistics")) {
    profile.statistics = IntegerMap(*statistics, where + "/statistics");
  }
  return profile;
}

ItemInstance ItemAt(const json& value, const std::string& where) {
  ItemInstance item;
  item.itemId = RequiredText(value, "itemId", where);
  item.itemInstanceId = RequiredText(value, "itemInstanceId", where);
  item.annotation = OptionalText(value, "annotation", where);
  item.purchaseDate = OptionalTime(value, "purchaseDate", where);
  return item;
}

StoreItem StoreItemAt(const json& value, const std::string& where) {
  StoreItem item;
  item.itemId = RequiredText(value, "itemId", where);
  if (const json* prices = OptionalMember(value, "virtualCurrencyPrices")) {
    for (const auto& [code, price] : IntegerMap(*prices, where + "/virtualCurrencyPrices")) {
      // Checked while still 64 bits wide, because the cast below would wrap: 4294967295 is
      // accepted, but 4294967296 would turn into a price of 0.
      if (price < 0 || price > std::numeric_limits<std::uint32_t>::max()) {
        Fail(where + "/virtualCurrencyPrices/" + code, "price out of range: " + std::to_string(price));
      }
      item.virtualCurrencyPrices[code] = static_cast<std::uint32_t>(price);
    }
  }
  return item;
}

FriendEntry FriendAt(const json& value, const std::string& where) {
  FriendEntry entry;
  entry.friendPlayerId = RequiredText(value, "friendPlayerId", where);
  // A friend without tags gets an empty list, while a missing profile stays nullopt, distinct from
  // a profile with empty members.
  if (const json* tags = OptionalMember(value, "tags")) entry.tags = ArrayOf(*tags, where + "/tags", Text);
  if (const json* profile = OptionalMember(value, "profile")) entry.profile = ProfileAt(*profile, where + "/profile");
  return entry;
}

LeaderboardEntry LeaderboardEntryAt(const json& value, const std::string& where) {
  LeaderboardEntry entry;
  entry.position = static_cast<int>(Integer(Member(value, "position", where), where + "/position"));
  entry.statValue = Integer(Member(value, "statValue", where), where + "/statValue");
  entry.playerId = RequiredText(value, "playerId", where);
  entry.displayName = OptionalText(value, "displayName", where);
  if (const json* profile = OptionalMember(value, "profile")) entry.profile = ProfileAt(*profile, where + "/profile");
  return entry;
}

}  // namespace

std::optional<Timestamp> ParseTimestamp(const json& value) {
  if (value.is_number_integer()) return Timestamp(std::chrono::seconds(value.get<std::int64_t>()));
  if (!value.is_string()) return std::nullopt;
  const std::string text = value.get<std::string>();
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, used = 0;
  // %n stores how many characters were read and is not counted in the result, hence 6 for seven
  // targets. For "2025-03-01T12:30:00Z" used becomes 19, the index of the 'Z'.
  if (std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%n", &year, &month, &day, &hour, &minute, &second, &used) !=
      6) {
    return std::nullopt;
  }
  std::size_t rest = static_cast<std::size_t>(used);
  // Skips a fraction of any length: with "00.250Z" at the end, rest moves from the '.' at 19 to
  // the 'Z' at 23.
  if (rest < text.size() && text[rest] == '.') {
    ++rest;
    while (rest < text.size() && text[rest] >= '0' && text[rest] <= '9') ++rest;
  }
  // The 'Z' must be the last character, so text without a zone, with an offset such as "+01:00" or
  // with anything trailing is refused. Six matched fields mean the text is not empty, so size() -
  // 1 can't wrap.
  if (rest != text.size() - 1 || text[rest] != 'Z') return std::nullopt;
  const std::chrono::year_month_day date{std::chrono::year(year), std::chrono::month(static_cast<unsigned>(month)),
                                         std::chrono::day(static_cast<unsigned>(day))};
  // ok() knows month lengths and leap years, so February 30 is refused. Second 60 is let through
  // for leap seconds and rolls over in the sum: 23:59:60 becomes midnight of the next day.
  if (!date.ok() || hour > 23 || minute > 59 || second > 60) return std::nullopt;
  return std::chrono::sys_days(date) + std::chrono::hours(hour) + std::chrono::minutes(minute) +
         std::chrono::seconds(second);
}

LoginResult ParseLoginResult(const json& answer) {
  // Filled by position, and all three members are strings: reordering the struct's fields would
  // swap values without a compile error.
  return LoginResult{RequiredText(answer, "playerId", ""), RequiredText(answer, "sessionTicket", ""),
                     RequiredText(answer, "deviceToken", "")};
}

AccountInfo ParseAccountInfo(const json& answer) {
  AccountInfo info;
  info.playerId = RequiredText(answer, "playerId", "");
  info.username = RequiredText(answer, "username", "");
  info.displayName = OptionalText(answer, "displayName", "");
  info.avatarUrl = OptionalText(answer, "avatarUrl", "");
  info.created = OptionalTime(answer, "created", "");
  info.lastLogin = OptionalTime(answer, "lastLogin", "");
  // Kept optional, unlike the names above, so that an absent origination differs from an empty
  // one.
  if (const json* origination = OptionalMember(answer, "origination")) {
    info.origination = Text(*origination, "/origination");
  }
  return info;
}

PublicPlayer ParsePublicPlayer(const json& answer) {
  PublicPlayer player;
  player.playerId = RequiredText(answer, "playerId", "");
  player.displayName = OptionalText(answer, "displayName", "");
  player.avatarUrl = OptionalText(answer, "avatarUrl", "");
  player.created = OptionalTime(answer, "created", "");
  player.lastLogin = OptionalTime(answer, "lastLogin", "");
  return player;
}

ItemInstance ParseItemInstance(const json& answer) { return ItemAt(answer, ""); }

// Takes the bare array without a surrounding object, so error paths start at the index, as in
// "/0/itemId".
std::vector<ItemInstance> ParseItemInstances(const json& array) { return ArrayOf(array, "", ItemAt); }

Inventory ParseInventory(const json& answer) {
  Inventory inventory;
  // The item list must be present, even if empty; missing balances just leave the map empty.
  inventory.items = ArrayOf(Member(answer, "inventory", ""), "/inventory", ItemAt);
  if (const json* balances = OptionalMember(answer, "virtualCurrency")) {
    inventory.virtualCurrency = IntegerMap(*balances, "/virtualCurrency");
  }
  return inventory;
}

std::vector<StoreItem> ParseStore(const json& answer) {
  return ArrayOf(Member(answer, "store", ""), "/store", StoreItemAt);
}

PlayerProfile ParsePlayerProfile(const json& answer) { return ProfileAt(answer, ""); }

std::vector<FriendEntry> ParseFriends(const json& answer) {
  return ArrayOf(Member(answer, "friends", ""), "/friends", FriendAt);
}

std::vector<LeaderboardEntry> ParseLeaderboard(const json& answer) {
  return ArrayOf(Member(answer, "leaderboard", ""), "/leaderboard", LeaderboardEntryAt);
}

std::vector<MailboxMessage> ParseMailbox(const json& answer) {
  // Also filled by position, so the order here has to match MailboxMessage. Only the sending time
  // may be absent.
  return ArrayOf(Member(answer, "messages", ""), "/messages", [](const json& value, const std::string& where) {
    return MailboxMessage{RequiredText(value, "id", where), RequiredText(value, "from", where),
                          RequiredText(value, "fromName", where), RequiredText(value, "text", where),
                          OptionalTime(value, "sentAt", where)};
  });
}

std::vector<ContainerOdd> ParseContainerOdds(const json& answer) {
  return ArrayOf(Member(answer, "odds", ""), "/odds", [](const json& value, const std::string& where) {
    ContainerOdd odd;
    // Optional because an outcome may be a currency amount instead of an item; neither kind is
    // enforced here.
    odd.itemId = OptionalText(value, "itemId", where);
    const json& chance = Member(value, "chance", where);
    // The type test has to come first, since get<double>() on a non-number would throw the JSON
    // library's own error instead of InvalidAnswerError. Each chance is checked by itself; their
    // sum is not.
    if (!chance.is_number() || chance.get<double>() < 0.0 || chance.get<double>() > 1.0) {
      Fail(where + "/chance", "expected a number from 0 to 1, got " + chance.dump());
    }
    odd.chance = chance.get<double>();
    odd.currency = OptionalText(value, "currency", where);
    if (const json* amount = OptionalMember(value, "amount")) odd.amount = Integer(*amount, where + "/amount");
    return odd;
  });
}

DataMap ParseDataMap(const json& answer) {
  DataMap data;
  const json& values = Object(Member(answer, "data", ""), "/data");
  // Values must already be text: a number or a nested object under a key fails the whole answer.
  for (const auto& [key, value] : values.items()) data[key] = Text(value, "/data/" + key);
  return data;
}

}  // namespace tavro::backend
