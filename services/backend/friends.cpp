/*
 * Keeps a friendship as two rows, one for each player's view of the other, and lets a caller list
 * their own rows, change one row or delete both. A change reads both rows in one write transaction
 * and decides from their tags and the caller's side whether it is allowed. As a call writes a
 * single row, sending a request takes two calls, and so does accepting on both sides.
 */
#include "services/backend/friends.h"

#include <array>

#include <nlohmann/json.hpp>

#include "services/backend/accounts.h"
#include "services/backend/errors.h"
#include "services/backend/json_args.h"

namespace tavro::backendsvc {

using nlohmann::json;

namespace {

// Indexed by the numeric value of FriendStatus, so the order must match the enum: 2 is
// "requested". The tag column stores these names.
constexpr std::array<const char*, 6> kStatusNames = {"friend",   "request",    "requested",
                                                     "response", "subscriber", "none"};

std::optional<FriendStatus> Entry(SqlTransaction& tx, const std::string& holder, const std::string& other) {
  auto rows = tx.Query(std::string("SELECT tag FROM friends WHERE player_id = $1 AND friend_id = $2") +
                           std::string(LockRowsClause(tx.engine())),
                       {holder, other});
  if (rows.empty()) return std::nullopt;
  // The text becomes a JSON string here, so stored tags are parsed by the same rules as client
  // input. A tag that does not parse looks like a missing row to the callers.
  return ParseFriendStatus(rows.front().Text(0));
}

bool Is(const std::optional<FriendStatus>& entry, FriendStatus status) { return entry && *entry == status; }

}  // namespace

std::string FriendStatusName(FriendStatus status) { return kStatusNames.at(static_cast<std::size_t>(status)); }

std::optional<FriendStatus> ParseFriendStatus(const json& value) {
  if (value.is_number_integer()) {
    // An unsigned number too large for int64 turns negative here (2^64 - 1 becomes -1) and fails
    // the range check below.
    auto number = value.get<std::int64_t>();
    if (number >= 0 && number < static_cast<std::int64_t>(kStatusNames.size()))
      return static_cast<FriendStatus>(number);
    return std::nullopt;
  }
  if (!value.is_string()) return std::nullopt;
  const auto& text = value.get_ref<const std::string&>();
  for (std::size_t i = 0; i < kStatusNames.size(); ++i) {
    // Digits must match exactly: "2" gives Requested, while "02" gives nothing.
    if (text == kStatusNames[i] || text == std::to_string(i)) return static_cast<FriendStatus>(i);
  }
  return std::nullopt;
}

json GetFriends(ServiceContext& ctx, const Session& session) {
  const std::int64_t now = ctx.clock.NowSeconds();
  return ReadTx(ctx.db, [&](SqlTransaction& tx) {
    CheckSession(tx, session, now);
    json friends = json::array();
    // Rows for deleted players stay in the table but are left out here. friend_id breaks ties, so
    // entries made in the same second keep a stable order.
    for (const auto& row : tx.Query("SELECT f.friend_id, f.tag FROM friends f JOIN players p ON p.id = f.friend_id "
                                    "WHERE f.player_id = $1 AND p.deleted = 0 ORDER BY f.created, f.friend_id",
                                    {session.playerId})) {
      json profile = ProfileOf(tx, row.Text(0), now);
      friends.push_back(json{{"friendPlayerId", row.Text(0)},
                             {"tags", json::array({row.Text(1)})},
                             {"profile",
                              {{"displayName", profile["displayName"]},
                               {"avatarUrl", profile["avatarUrl"]},
                               {"created", profile["created"]},
                               {"bannedUntil", profile["bannedUntil"]},
                               {"statistics", profile["statistics"]}}}});
    }
    return json{{"friends", friends}};
  });
}

json SetFriendStatus(ServiceContext& ctx, const Session& session, const json& args) {
  const std::string holder = RequireString(args, "id", 64);
  const std::string target = RequireString(args, "friendId", 64);
  if (!args.contains("tag")) throw ApiError(ErrorCode::InvalidParams, "missing member \"tag\"");
  const std::optional<FriendStatus> tag = ParseFriendStatus(args["tag"]);
  if (!tag) throw ApiError(ErrorCode::InvalidParams, "member \"tag\" is not a friend status");
  if (holder == target) throw ApiError(ErrorCode::InvalidParams, "a player cannot be their own friend");
  const std::string& me = session.playerId;
  if (holder != me && target != me) {
    throw ApiError(ErrorCode::NotAuthorized, "you may only change friend entries between you and another player");
  }
  const std::string other = holder == me ? target : holder;
  const std::int64_t now = ctx.clock.NowSeconds();
  WriteTx(ctx.db, [&](SqlTransaction& tx) {
    CheckSession(tx, session, now);
    if (!PublicAccount(tx, other)) throw ApiError(ErrorCode::AccountNotFound, "no player \"" + other + "\"");
    const auto mine = Entry(tx, me, other);
    const auto theirs = Entry(tx, other, me);
    const auto& written = holder == me ? mine : theirs;
    // Makes a repeated call succeed without a write, and comes before the permission check, so
    // repeating the current tag is not refused.
    if (Is(written, *tag)) return;  // already so: nothing to change

    // Lets the two rows of a request be written in either order. After the first call mine is
    // "requested" and theirs is missing, which still passes for the second call; a "friend" tag on
    // either row blocks both.
    const bool noRelationOrMyRequest =
        (!mine || Is(mine, FriendStatus::Requested)) && (!theirs || Is(theirs, FriendStatus::Request));
    // Only the other player writes "request" on my entry or "requested" on theirs;
    // a "friend" entry exists only once both agreed.
    const bool otherAgreed = Is(mine, FriendStatus::Request) || Is(theirs, FriendStatus::Requested) ||
                             Is(mine, FriendStatus::Friend) || Is(theirs, FriendStatus::Friend);
    bool allowed = false;
    switch (*tag) {
      case FriendStatus::Requested: allowed = holder == me && noRelationOrMyRequest; break;
      case FriendStatus::Request: allowed = holder == other && noRelationOrMyRequest; break;
      // If A asked B, B's own row is "request", so B may write "friend" on either row. A sees
      // "requested" on their own row and "request" on B's, so A is refused until B has accepted.
      case FriendStatus::Friend: allowed = otherAgreed; break;
      default: allowed = false; break;
    }
    if (!allowed) {
      throw ApiError(ErrorCode::NotAuthorized,
                     "setting \"" + FriendStatusName(*tag) + "\" on that entry is not a change you may make");
    }
    // A conflict updates the tag alone and keeps the first created time, so accepting a request
    // does not move the entry in the list.
    tx.Execute(
        "INSERT INTO friends (player_id, friend_id, tag, created) VALUES ($1, $2, $3, $4) "
        "ON CONFLICT (player_id, friend_id) DO UPDATE SET tag = excluded.tag",
        {holder, target, FriendStatusName(*tag), now});
  });
  return json::object();
}

json RemoveFriend(ServiceContext& ctx, const Session& session, const json& args) {
  const std::string other = RequireString(args, "friendId", 64);
  if (other == session.playerId) throw ApiError(ErrorCode::InvalidParams, "a player cannot be their own friend");
  WriteTx(ctx.db, [&](SqlTransaction& tx) {
    CheckSession(tx, session, ctx.clock.NowSeconds());
    // Matches both directions in one statement; when neither row exists, the call still succeeds.
    tx.Execute("DELETE FROM friends WHERE (player_id = $1 AND friend_id = $2) OR (player_id = $2 AND friend_id = $1)",
               {session.playerId, other});
  });
  return json::object();
}

}  // namespace tavro::backendsvc
