/*
 * Handles player accounts: registration, sign-in by password or device token, logout, password
 * recovery, and reading and changing profiles. A sign-in answers with a signed session ticket and
 * a device token. Later requests pass through Authenticate, which checks the ticket itself, and
 * then CheckSession, which checks the account and revocations in the database inside the
 * transaction that does the work. Tokens and reset codes are stored and looked up by hash. Names
 * and addresses are compared through separate key columns, so what the player typed is kept for
 * display.
 */
#include "services/backend/accounts.h"

#include <algorithm>
#include <cctype>
#include <variant>

#include <spdlog/spdlog.h>
#include <nlohmann/json.hpp>

#include "services/backend/display_name.h"
#include "services/backend/economy.h"
#include "services/backend/errors.h"
#include "services/backend/json_args.h"
#include "services/backend/log_text.h"
#include "services/backend/secrets.h"
#include "services/backend/time_format.h"

namespace tavro::backendsvc {

using nlohmann::json;

namespace {

// Rows read with this list are accessed by position (0 is id, 2 display_name, 7 banned_until), so
// a new column belongs at the end, and a reordering must be followed in GetMe, PublicAccount and
// ProfileOf.
constexpr const char* kPlayerColumns =
    "id, username, display_name, avatar_url, created, last_login, origination, banned_until, deleted";

// Makes the keys under which usernames and e-mail addresses are stored and looked up; a change
// here would leave existing rows unreachable. The lambda takes unsigned char because std::tolower
// is undefined for negative values.
std::string LowerAscii(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// size() counts bytes, which equals characters here because the accepted ones take one byte each
// in the "C" locale.
void ValidateUsername(const std::string& username) {
  bool charactersOk = std::all_of(username.begin(), username.end(),
                                  [](unsigned char c) { return std::isalnum(c) || c == '_' || c == '-'; });
  if (username.size() < 4 || username.size() > 15 || !charactersOk) {
    throw ApiError(ErrorCode::InvalidUsername, "username must be 4 to 15 characters of letters, digits, _ and -");
  }
}

void ValidateEmail(const std::string& email) {
  auto fail = [] { throw ApiError(ErrorCode::InvalidEmailAddress, "e-mail address is malformed"); };
  // The index of the first @ is also the length of the part before it, hence the comparison with
  // 64.
  auto at = email.find('@');
  if (email.size() > 254 || at == std::string::npos || at == 0 || at > 64 ||
      email.find('@', at + 1) != std::string::npos)
    fail();
  std::string_view local(email.data(), at);
  std::string_view domain(email.data() + at + 1, email.size() - at - 1);
  static constexpr std::string_view kLocalExtra = ".!#$%&'*+/=?^_`{|}~-";
  for (unsigned char c : local) {
    if (!std::isalnum(c) && kLocalExtra.find(static_cast<char>(c)) == std::string_view::npos) fail();
  }
  if (domain.empty() || domain.find('.') == std::string_view::npos || domain.front() == '.' || domain.back() == '.' ||
      domain.find("..") != std::string_view::npos) {
    fail();
  }
  for (unsigned char c : domain) {
    if (!std::isalnum(c) && c != '.' && c != '-') fail();
  }
}

// Counts code points rather than bytes: 34 characters can take up to 136 bytes in UTF-8, and
// size() would refuse such a password.
void ValidatePassword(const std::string& password) {
  std::size_t length = CodePointCount(password);
  if (length < 7 || length > 34) throw ApiError(ErrorCode::InvalidPassword, "password must be 7 to 34 characters");
}

// Returns the name as stored: in NFC.
std::string ValidateDisplayName(const ServerContent& content, const std::string& name) {
  const std::optional<std::string> normalized = NormalizeDisplayName(name);
  // A name that cannot be normalised counts as length 0, so the test below throws before it looks
  // into the empty optional.
  const std::size_t length = normalized ? CodePointCount(*normalized) : 0;
  if (length < 3 || length > 25 || normalized->front() == ' ' || normalized->back() == ' ') {
    throw ApiError(ErrorCode::InvalidParams, "display name must be 3 to 25 printable characters");
  }
  // The blocklist is searched as substrings of the key form, so its words must be in that form
  // too. A word also matches inside a longer name, and an empty entry would refuse every name.
  std::string lowered = DisplayNameKey(*normalized);
  for (const auto& word : content.blocklist) {
    if (lowered.find(word) != std::string::npos) {
      throw ApiError(ErrorCode::ProfaneDisplayName, "display name is not allowed");
    }
  }
  return *normalized;
}

// An empty address is accepted and clears the avatar. Control characters and spaces are refused
// anywhere in the text, while bytes above 0x7f pass.
void ValidateAvatarUrl(const std::string& url) {
  if (url.empty()) return;
  bool scheme = url.starts_with("https://") || url.starts_with("http://");
  bool clean = std::none_of(url.begin(), url.end(), [](unsigned char c) { return c <= 0x20 || c == 0x7f; });
  if (!scheme || !clean || url.size() > 512) {
    throw ApiError(ErrorCode::InvalidParams, "avatarUrl must be an http(s) address without spaces");
  }
}

// Whether a display name is free for `playerId` (empty: a new account). A name
// given up by a rename stays with its former owner for a ticket's lifetime:
// tickets issued before the rename still carry it, and the room service must
// never see two players under one name.
bool DisplayNameAvailable(SqlTransaction& tx, const std::string& key, const std::string& playerId, std::int64_t now) {
  // The current holder decides before any reservation is looked at. The query does not leave out
  // deleted players, so a name still stored in such a row stays taken.
  auto holder = tx.Query("SELECT id FROM players WHERE display_name_key = $1", {key});
  if (!holder.empty()) return holder.front().Text(0) == playerId;
  auto reserved =
      tx.Query("SELECT player_id FROM released_names WHERE display_name_key = $1 AND reserved_until > $2", {key, now});
  return reserved.empty() || reserved.front().Text(0) == playerId;
}

// The display name is fixed in the signed ticket, so a ticket issued before a rename goes on
// carrying the old name until it expires.
std::string IssueTicket(ServiceContext& ctx, const std::string& playerId, const std::string& displayName,
                        std::int64_t now) {
  protocol::SessionTicket ticket{playerId, displayName, now + ctx.settings.ticketLifetimeSeconds};
  return protocol::SignTicket(ticket, ctx.keys.secretKey);
}

// Stores the hash and returns the token itself, which cannot be read back from the table later.
// Tokens exchanged one for another share a chain id, so that they can be revoked together. Each
// gets the full lifetime from `now`, so a device that signs in regularly keeps its chain alive.
std::string IssueDeviceToken(SqlTransaction& tx, ServiceContext& ctx, const std::string& playerId,
                             const std::string& chainId, std::int64_t now) {
  std::string token = RandomSecretToken();
  tx.Execute(
      "INSERT INTO device_tokens (token_hash, player_id, chain_id, state, expires, created) "
      "VALUES ($1, $2, $3, 'active', $4, $5)",
      {Sha256Hex(token), playerId, chainId, now + ctx.settings.deviceTokenLifetimeSeconds, now});
  return token;
}

json Credentials(ServiceContext& ctx, const std::string& playerId, const std::string& displayName,
                 const std::string& deviceToken, std::int64_t now) {
  return json{{"playerId", playerId},
              {"sessionTicket", IssueTicket(ctx, playerId, displayName, now)},
              {"deviceToken", deviceToken}};
}

// An address without a row has no failures on record and is not locked. The lock ends at the
// second locked_until names.
bool AddressLocked(SqlTransaction& tx, const std::string& address, std::int64_t now) {
  auto rows = tx.Query("SELECT locked_until FROM address_lockouts WHERE address = $1", {address});
  return !rows.empty() && rows.front().Int(0) > now;
}

// Counts a failed password sign-in from an address, whichever account it named;
// enough of them within the window lock the address for password sign-ins.
void RecordAddressFailure(SqlTransaction& tx, ServiceContext& ctx, const std::string& address, std::int64_t now) {
  const auto& s = ctx.settings;
  auto rows = tx.Query(std::string("SELECT failures, window_start FROM address_lockouts WHERE address = $1") +
                           std::string(LockRowsClause(tx.engine())),
                       {address});
  std::int64_t failures = 1;
  std::int64_t windowStart = now;
  // The window starts at its first failure and does not slide. With a window of 600 s, failures at
  // 0, 100 and 200 count 1, 2 and 3, and one at 700 starts again at 1.
  if (!rows.empty() && now - rows.front().Int(1) < s.addressWindowSeconds) {
    failures = rows.front().Int(0) + 1;
    windowStart = rows.front().Int(1);
  }
  std::int64_t lockedUntil = 0;
  if (failures >= s.addressLockAttempts) {
    lockedUntil = now + s.addressLockSeconds;
    // Counting restarts with the lock, so a full set of new failures is needed for the next one.
    failures = 0;
    windowStart = now;
    spdlog::warn(R"({{"event":"address_locked","address":{}}})", LogText(address));
  }
  if (rows.empty()) {
    tx.Execute("INSERT INTO address_lockouts (address, failures, window_start, locked_until) VALUES ($1, $2, $3, $4)",
               {address, failures, windowStart, lockedUntil});
  } else {
    // lockedUntil is 0 for a failure that does not lock, so the CASE keeps the later time. A plain
    // UPDATE would let such a failure, from a sign-in already under way, lift a lock that has just
    // been set.
    tx.Execute(
        "UPDATE address_lockouts SET failures = $2, window_start = $3, locked_until = "
        "CASE WHEN $4 > locked_until THEN $4 ELSE locked_until END WHERE address = $1",
        {address, failures, windowStart, lockedUntil});
  }
}

// Counts a wrong password for an account; enough of them lock it, each lock
// longer than the one before, up to the last step. The steps start over after
// a password sign-in, a password reset, or a day without a lock.
void RecordAccountFailure(SqlTransaction& tx, ServiceContext& ctx, const std::string& playerId, std::int64_t now) {
  constexpr std::int64_t kLockMemorySeconds = 24 * 3600;
  const auto& steps = ctx.settings.accountLockSteps;
  // Increments and reads in one statement, so simultaneous wrong passwords each count. The
  // returned failed_logins already includes this failure.
  auto rows = tx.Query(
      "UPDATE players SET failed_logins = failed_logins + 1 WHERE id = $1 RETURNING failed_logins, lockouts, "
      "locked_until",
      {playerId});
  // With no lock steps configured, failures are counted but never lock the account.
  if (rows.empty() || steps.empty() || rows.front().Int(0) < ctx.settings.accountLockAttempts) return;
  // The day is measured from the end of the last lock, not from its start.
  std::int64_t lockouts = rows.front().Int(2) + kLockMemorySeconds < now ? 0 : rows.front().Int(1);
  // With three steps, the first three locks use steps 0, 1 and 2, and later ones stay at step 2.
  // The index stops there while the stored count goes on rising.
  const std::size_t step = std::min(static_cast<std::size_t>(lockouts), steps.size() - 1);
  tx.Execute("UPDATE players SET failed_logins = 0, lockouts = $2, locked_until = $3 WHERE id = $1",
             {playerId, lockouts + 1, now + steps[step]});
  spdlog::warn(R"({{"event":"account_locked","player":{},"seconds":{}}})", LogText(playerId), steps[step]);
}

[[noreturn]] void ThrowAddressLocked() {
  throw ApiError(ErrorCode::TooManyRequests, "too many failed sign-ins from this address, try again later");
}

// A missing time becomes an empty string, unlike in BannedUntil, where no ban is a JSON null.
std::string OptionalIsoTime(const std::optional<std::int64_t>& seconds) {
  return seconds ? IsoTime(*seconds) : std::string();
}

// A ban that has run out is reported as none, by the same comparison that CheckSessionState uses.
json BannedUntil(std::int64_t bannedUntil, std::int64_t now) {
  if (bannedUntil <= now) return nullptr;
  return IsoTime(bannedUntil);
}

}  // namespace

// Checks the input from cheap to costly: the form of the fields, then availability, then the
// password hash. The account, its balances and its first device token are written in one
// transaction, and the ticket is signed after it.
json Register(ServiceContext& ctx, const json& body, const std::string& address) {
  const std::string username = RequireString(body, "username", 64);
  const std::string email = RequireString(body, "email", 320);
  const std::string password = RequireString(body, "password", 256);
  ValidateUsername(username);
  ValidateEmail(email);
  ValidatePassword(password);
  // Fetched once and used both for the blocklist and for the balances below, so one registration
  // works with one set of content.
  auto content = ctx.content.Get();
  // Without a display name the username takes its place and goes through the same checks, so a
  // valid username can still be refused here for a blocked word.
  const std::string displayName =
      ValidateDisplayName(*content, OptionalString(body, "displayName", 128).value_or(username));

  const std::string usernameKey = LowerAscii(username);
  const std::string emailKey = LowerAscii(email);
  const std::string displayNameKey = DisplayNameKey(displayName);
  // Throws at the first conflict, in the order username, e-mail address, display name, so a
  // request with several conflicts reports one. The empty player id matches no holder, so a
  // reserved name is refused to a new account.
  auto checkAvailable = [&](SqlTransaction& tx) {
    if (!tx.Query("SELECT 1 FROM players WHERE username_key = $1", {usernameKey}).empty()) {
      throw ApiError(ErrorCode::UsernameNotAvailable, "username is taken");
    }
    if (!tx.Query("SELECT 1 FROM players WHERE email_key = $1", {emailKey}).empty()) {
      throw ApiError(ErrorCode::EmailAddressNotAvailable, "e-mail address is already registered");
    }
    if (!DisplayNameAvailable(tx, displayNameKey, "", ctx.clock.NowSeconds())) {
      throw ApiError(ErrorCode::NameNotAvailable, "display name is taken");
    }
  };
  ReadTx(ctx.db, checkAvailable);  // before the costly hash; checked again when writing
  // Hashed between the two transactions, so that neither stays open for as long as the hash takes.
  const std::string passwordHash = ctx.hasher.Hash(password);

  const std::int64_t now = ctx.clock.NowSeconds();
  auto [playerId, token] = WriteTx(ctx.db, [&](SqlTransaction& tx) {
    checkAvailable(tx);
    std::string id = RandomHexId();
    // $9 is bound twice: registering also counts as the first sign-in.
    tx.Execute(
        "INSERT INTO players (id, username, username_key, email, email_key, display_name, display_name_key, "
        "password_hash, created, last_login) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $9)",
        {id, username, usernameKey, email, emailKey, displayName, displayNameKey, passwordHash, now});
    // Gives the player a zero row for each currency before ChangeBalances is called with the
    // initial amounts.
    for (const auto& code : content->currencies) {
      tx.Execute("INSERT INTO balances (player_id, currency, amount) VALUES ($1, $2, 0)", {id, code});
    }
    ChangeBalances(tx, id, content->initialBalances, "initial balance", "register:" + id, now);
    // A fresh chain id, since this token replaces no earlier one.
    return std::make_pair(id, IssueDeviceToken(tx, ctx, id, RandomHexId(), now));
  });
  spdlog::info(R"({{"event":"registered","player":{},"address":{}}})", LogText(playerId), LogText(address));
  return Credentials(ctx, playerId, displayName, token, now);
}

// Reads the address and account state first, verifies the password outside any transaction, then
// checks the account again while writing. Locks are tested before the hash is computed, so a
// locked address or account is turned away cheaply, even with the right password.
json Login(ServiceContext& ctx, const json& body, const std::string& address) {
  const std::string username = RequireString(body, "username", 64);
  const std::string password = RequireString(body, "password", 256);
  const std::int64_t now = ctx.clock.NowSeconds();

  struct Account {
    std::string id, displayName, passwordHash;
    std::int64_t bannedUntil = 0, lockedUntil = 0;
    bool deleted = false;
  };
  struct Lookup {
    bool addressLocked = false;
    std::optional<Account> account;
  };
  Lookup lookup = ReadTx(ctx.db, [&](SqlTransaction& tx) {
    Lookup result;
    result.addressLocked = AddressLocked(tx, address, now);
    auto rows = tx.Query(
        "SELECT id, display_name, password_hash, banned_until, locked_until, deleted FROM players "
        "WHERE username_key = $1",
        {LowerAscii(username)});
    if (!rows.empty()) {
      const auto& row = rows.front();
      result.account = Account{row.Text(0), row.Text(1), row.Text(2), row.Int(3), row.Int(4), row.Int(5) != 0};
    }
    return result;
  });
  if (lookup.addressLocked) ThrowAddressLocked();
  if (!lookup.account) {
    // An unknown username counts against the address only, as there is no account to count it for.
    // The transaction ends before the throw.
    WriteTx(ctx.db, [&](SqlTransaction& tx) { RecordAddressFailure(tx, ctx, address, now); });
    throw ApiError(ErrorCode::AccountNotFound, "no account with this username");
  }
  const Account& account = *lookup.account;
  if (account.deleted) throw ApiError(ErrorCode::AccountDeleted, "this account was deleted");
  if (account.lockedUntil > now) {
    // Adding 59 rounds up to whole minutes: 61 s left gives 120 / 60 = 2, and 1 s gives 60 / 60 =
    // 1, never 0.
    throw ApiError(ErrorCode::TooManyRequests, "too many failed sign-ins for this account, try again in " +
                                                   std::to_string((account.lockedUntil - now + 59) / 60) +
                                                   " min or sign in with a remembered device");
  }
  if (!ctx.hasher.Verify(account.passwordHash, password)) {
    // A wrong password counts twice, once for the address and once for the account, so either
    // limit can be the first to lock.
    WriteTx(ctx.db, [&](SqlTransaction& tx) {
      RecordAddressFailure(tx, ctx, address, now);
      RecordAccountFailure(tx, ctx, account.id, now);
    });
    throw ApiError(ErrorCode::InvalidUsernameOrPassword, "wrong username or password");
  }
  // Tested after the password, so this sign-in reveals a ban only to someone who knows the
  // password.
  if (account.bannedUntil > now) throw ApiError(ErrorCode::AccountBanned, "this account is banned");

  // The account may have been banned or deleted while the password was being verified, so both are
  // read again in the transaction that issues the token.
  std::string token = WriteTx(ctx.db, [&](SqlTransaction& tx) {
    auto rows = tx.Query(std::string("SELECT banned_until, deleted FROM players WHERE id = $1") +
                             std::string(LockRowsClause(tx.engine())),
                         {account.id});
    if (rows.empty() || rows.front().Int(1) != 0) throw ApiError(ErrorCode::AccountDeleted, "this account was deleted");
    if (rows.front().Int(0) > now) throw ApiError(ErrorCode::AccountBanned, "this account is banned");
    // Clears the account's count but not the address's, so one good sign-in does not wipe out the
    // failures that address made on other accounts.
    tx.Execute("UPDATE players SET failed_logins = 0, lockouts = 0, last_login = $2 WHERE id = $1", {account.id, now});
    // Each password sign-in starts a chain of its own, so devices can be signed out separately.
    return IssueDeviceToken(tx, ctx, account.id, RandomHexId(), now);
  });
  return Credentials(ctx, account.id, account.displayName, token, now);
}

// Exchanges a device token for a new one of the same chain, each being good for one sign-in. If T1
// was exchanged for T2, T1 is rotated and T2 active; presenting T1 again revokes both, and the
// device needs the password.
json LoginWithDevice(ServiceContext& ctx, const json& body, const std::string& address) {
  const std::string username = RequireString(body, "username", 64);
  const std::string deviceToken = RequireString(body, "deviceToken", 128);
  const std::int64_t now = ctx.clock.NowSeconds();

  // Password lockouts never apply here: a device token cannot be guessed, and
  // players sharing an address or a targeted account keep signing in this way.
  enum class Outcome { Ok, Invalid, Reused, Banned, Deleted };
  // Carries the outcome out of the transaction, which is turned into an error only afterwards.
  // Throwing inside would put the revocation of a reused chain into a transaction that ends with
  // an exception.
  struct Result {
    Outcome outcome = Outcome::Invalid;
    std::string playerId, displayName, token;
  };
  Result result = WriteTx(ctx.db, [&](SqlTransaction& tx) {
    Result r;
    auto rows = tx.Query(std::string("SELECT t.player_id, t.chain_id, t.state, t.expires, p.username_key, "
                                     "p.display_name, p.banned_until, p.deleted FROM device_tokens t "
                                     "JOIN players p ON p.id = t.player_id WHERE t.token_hash = $1") +
                             std::string(LockRowsClause(tx.engine())),
                         {Sha256Hex(deviceToken)});
    // The username must match before the state is looked at, so a token sent under another name
    // changes nothing and cannot end a chain.
    if (rows.empty() || rows.front().Text(4) != LowerAscii(username)) return r;
    const auto& row = rows.front();
    const std::string& state = row.Text(2);
    if (state == "rotated") {
      // A token that was already exchanged is being replayed: end the whole chain.
      tx.Execute("UPDATE device_tokens SET state = 'revoked' WHERE chain_id = $1", {row.Text(1)});
      spdlog::warn(R"({{"event":"device_token_reused","player":{},"address":{}}})", LogText(row.Text(0)),
                   LogText(address));
      r.outcome = Outcome::Reused;
      return r;
    }
    // Covers revoked tokens as well as expired ones; a token is no longer good at the second its
    // expiry names.
    if (state != "active" || row.Int(3) <= now) return r;
    // Deleted and banned accounts return before the exchange, so the token stays active and can be
    // used once a ban has ended, if it has not expired by then.
    if (row.Int(7) != 0) {
      r.outcome = Outcome::Deleted;
      return r;
    }
    if (row.Int(6) > now) {
      r.outcome = Outcome::Banned;
      return r;
    }
    tx.Execute("UPDATE device_tokens SET state = 'rotated' WHERE token_hash = $1", {Sha256Hex(deviceToken)});
    tx.Execute("UPDATE players SET last_login = $2 WHERE id = $1", {row.Text(0), now});
    r.outcome = Outcome::Ok;
    r.playerId = row.Text(0);
    r.displayName = row.Text(5);
    // Takes over the chain id of the old token; a new one would break the link by which a replay
    // revokes its successors.
    r.token = IssueDeviceToken(tx, ctx, r.playerId, row.Text(1), now);
    return r;
  });
  switch (result.outcome) {
    case Outcome::Ok: return Credentials(ctx, result.playerId, result.displayName, result.token, now);
    case Outcome::Banned: throw ApiError(ErrorCode::AccountBanned, "this account is banned");
    case Outcome::Deleted: throw ApiError(ErrorCode::AccountDeleted, "this account was deleted");
    // Both end in the same error as an unknown token, so the answer does not tell that a replay
    // was noticed.
    case Outcome::Reused:
    case Outcome::Invalid: break;
  }
  throw ApiError(ErrorCode::InvalidUsernameOrPassword, "device token is not valid, sign in with the password");
}

// Revokes the ticket used for this call and, with a device token, the chain of that device.
// Without one, all device tokens of the player are revoked. Other session tickets are left alone
// and run until they expire.
json Logout(ServiceContext& ctx, const Session& session, const json& body) {
  const std::optional<std::string> deviceToken = OptionalString(body, "deviceToken", 128);
  const std::int64_t now = ctx.clock.NowSeconds();
  WriteTx(ctx.db, [&](SqlTransaction& tx) {
    // Refuses a ticket that is already revoked, so repeating a logout fails here and does not
    // reach the insert below.
    CheckSession(tx, session, now);
    // Rows of expired tickets can go because Authenticate turns those tickets away by their
    // expiry.
    tx.Execute("DELETE FROM revoked_tickets WHERE expires < $1", {now});
    tx.Execute("INSERT INTO revoked_tickets (ticket_hash, expires) VALUES ($1, $2)",
               {session.ticketHash, session.expires});
    if (deviceToken) {
      // The player id in the condition keeps a player from ending someone else's chain. A token
      // that is not theirs is ignored, and the logout still succeeds.
      auto rows = tx.Query("SELECT chain_id FROM device_tokens WHERE token_hash = $1 AND player_id = $2",
                           {Sha256Hex(*deviceToken), session.playerId});
      if (!rows.empty()) {
        tx.Execute("UPDATE device_tokens SET state = 'revoked' WHERE chain_id = $1", {rows.front().Text(0)});
      }
    } else {
      tx.Execute("UPDATE device_tokens SET state = 'revoked' WHERE player_id = $1", {session.playerId});
    }
  });
  return json::object();
}

// Answers with the same empty object whether or not the address belongs to an account, so the
// answer does not show which addresses are registered.
json RequestRecovery(ServiceContext& ctx, const json& body) {
  const std::string email = RequireString(body, "email", 320);
  const std::int64_t now = ctx.clock.NowSeconds();
  std::optional<std::string> code = WriteTx(ctx.db, [&](SqlTransaction& tx) -> std::optional<std::string> {
    auto rows = tx.Query("SELECT id, username FROM players WHERE email_key = $1 AND deleted = 0", {LowerAscii(email)});
    if (rows.empty()) return std::nullopt;
    std::string secret = RandomSecretToken();
    // The code's hash and the mail that carries the code are written in one transaction. Earlier
    // codes stay usable until they expire or one of them is redeemed.
    tx.Execute("INSERT INTO password_resets (code_hash, player_id, expires) VALUES ($1, $2, $3)",
               {Sha256Hex(secret), rows.front().Text(0), now + ctx.settings.resetCodeLifetimeSeconds});
    std::string text = "Hello " + rows.front().Text(1) +
                       ",\n\nsomeone asked to reset the password of your Tavro account. "
                       "If it was you, enter this code in the game within an hour:\n\n" +
                       secret + "\n\nIf it was not you, ignore this mail.\n";
    tx.Execute("INSERT INTO outbox (recipient, subject, body, created) VALUES ($1, $2, $3, $4)",
               {email, std::string("Reset your Tavro password"), text, now});
    return secret;
  });
  if (code && ctx.settings.logMails) spdlog::info("development mail to {}: reset code {}", LogText(email), *code);
  return json::object();
}

// The new password is checked and hashed before the code is looked up, which keeps the hash out of
// the transaction but spends it on invalid codes too.
json ResetPassword(ServiceContext& ctx, const json& body) {
  const std::string code = RequireString(body, "code", 128);
  const std::string password = RequireString(body, "password", 256);
  ValidatePassword(password);
  const std::string passwordHash = ctx.hasher.Hash(password);
  const std::int64_t now = ctx.clock.NowSeconds();
  WriteTx(ctx.db, [&](SqlTransaction& tx) {
    auto rows = tx.Query("SELECT player_id, expires FROM password_resets WHERE code_hash = $1", {Sha256Hex(code)});
    if (rows.empty() || rows.front().Int(1) <= now) {
      throw ApiError(ErrorCode::InvalidParams, "reset code is not valid or has expired");
    }
    const std::string playerId = rows.front().Text(0);
    // Deletes all of the player's codes, not just this one, so a code works once and older mails
    // stop working with it.
    tx.Execute("DELETE FROM password_resets WHERE player_id = $1", {playerId});
    // Also lifts a lock that is still running, so the player can sign in with the new password at
    // once.
    tx.Execute("UPDATE players SET password_hash = $2, failed_logins = 0, lockouts = 0, locked_until = 0 WHERE id = $1",
               {playerId, passwordHash});
    // Devices that were remembered under the old password have to sign in again.
    tx.Execute("UPDATE device_tokens SET state = 'revoked' WHERE player_id = $1", {playerId});
  });
  return json::object();
}

// Turns the Authorization header into a session without touching the database. It therefore knows
// nothing of bans, deletions or revocations, and whoever uses the session must call CheckSession
// in their own transaction.
Session Authenticate(ServiceContext& ctx, const std::optional<std::string>& authorization) {
  constexpr std::string_view kPrefix = "Bearer ";
  // The prefix must match exactly, including case and the single space. The length limit comes
  // before the hashing and signature work.
  if (!authorization || !authorization->starts_with(kPrefix) || authorization->size() > 4096) {
    throw ApiError(ErrorCode::NotAuthenticated, "a session ticket is required (Authorization: Bearer <ticket>)");
  }
  std::string_view text = std::string_view(*authorization).substr(kPrefix.size());
  const std::int64_t now = ctx.clock.NowSeconds();
  const std::string hash = Sha256Hex(text);
  // Tickets verified before are found by hash, which saves the signature check on repeated
  // requests.
  auto ticket = ctx.tickets.Find(hash);
  if (!ticket) {
    ticket = protocol::VerifyTicket(text, ctx.keys.publicKey, now);
    if (ticket) ctx.tickets.Remember(hash, *ticket);
  }
  // The expiry is tested again because a remembered ticket may have run out since it was verified.
  if (!ticket || now >= ticket->expires) {
    throw ApiError(ErrorCode::NotAuthenticated, "session ticket is not valid or has expired");
  }
  // The hash goes along so that CheckSession can look for a revocation and Logout can record one.
  return Session{ticket->playerId, ticket->displayName, hash, ticket->expires};
}

// Reads the account and the number of revocations of this ticket in one query and leaves the
// verdict to CheckSessionState. A missing player row is passed on as not found.
void CheckSession(SqlTransaction& tx, const Session& session, std::int64_t now) {
  auto rows = tx.Query(
      "SELECT banned_until, deleted, (SELECT COUNT(*) FROM revoked_tickets WHERE ticket_hash = $2) "
      "FROM players WHERE id = $1",
      {session.playerId, session.ticketHash});
  if (rows.empty()) return CheckSessionState(false, 0, false, 0, now);
  CheckSessionState(true, rows.front().Int(0), rows.front().Int(1) != 0, rows.front().Int(2), now);
}

// Applies the session rules to values already read, with no query of its own. The order decides
// the error: a missing or deleted account comes first, then a revoked ticket, then a ban, so a
// banned player with a revoked ticket is told about the ticket.
void CheckSessionState(bool found, std::int64_t bannedUntil, bool deleted, std::int64_t revocations, std::int64_t now) {
  if (!found || deleted) throw ApiError(ErrorCode::NotAuthenticated, "the ticket's account no longer exists");
  if (revocations != 0) throw ApiError(ErrorCode::NotAuthenticated, "session ticket was revoked");
  if (bannedUntil > now) throw ApiError(ErrorCode::AccountBanned, "this account is banned");
}

json GetMe(ServiceContext& ctx, const Session& session) {
  return ReadTx(ctx.db, [&](SqlTransaction& tx) {
    CheckSession(tx, session, ctx.clock.NowSeconds());
    auto rows = tx.Query(std::string("SELECT ") + kPlayerColumns + " FROM players WHERE id = $1", {session.playerId});
    // front() relies on CheckSession above, which throws when the player has no row.
    const auto& row = rows.front();
    return json{{"playerId", row.Text(0)},        {"username", row.Text(1)},
                {"displayName", row.Text(2)},     {"avatarUrl", row.Text(3)},
                {"created", IsoTime(row.Int(4))}, {"lastLogin", OptionalIsoTime(row.OptionalInt(5))},
                {"origination", row.Text(6)}};
  });
}

// The view of an account that other players get: it leaves out the username and origination that
// GetMe shows. Deleted accounts give none, as if they did not exist.
std::optional<json> PublicAccount(SqlTransaction& tx, const std::string& playerId) {
  auto rows =
      tx.Query(std::string("SELECT ") + kPlayerColumns + " FROM players WHERE id = $1 AND deleted = 0", {playerId});
  if (rows.empty()) return std::nullopt;
  const auto& row = rows.front();
  return json{{"playerId", row.Text(0)},
              {"displayName", row.Text(2)},
              {"avatarUrl", row.Text(3)},
              {"created", IsoTime(row.Int(4))},
              {"lastLogin", OptionalIsoTime(row.OptionalInt(5))}};
}

// Checks no session and does not leave out deleted players, so both are up to the caller. An
// unknown id gives a JSON null rather than an error, and a player without statistics gets an empty
// object.
json ProfileOf(SqlTransaction& tx, const std::string& playerId, std::int64_t now) {
  auto rows = tx.Query(std::string("SELECT ") + kPlayerColumns + " FROM players WHERE id = $1", {playerId});
  if (rows.empty()) return nullptr;
  const auto& row = rows.front();
  json statistics = json::object();
  for (const auto& stat : tx.Query("SELECT name, value FROM statistics WHERE player_id = $1", {playerId})) {
    statistics[stat.Text(0)] = stat.Int(1);
  }
  return json{{"playerId", row.Text(0)},
              {"displayName", row.Text(2)},
              {"avatarUrl", row.Text(3)},
              {"created", IsoTime(row.Int(4))},
              {"lastLogin", OptionalIsoTime(row.OptionalInt(5))},
              {"bannedUntil", BannedUntil(row.Int(7), now)},
              {"statistics", statistics},
              {"locations", json::array()}};
}

json GetPlayer(ServiceContext& ctx, const Session& session, const std::string& playerId) {
  return ReadTx(ctx.db, [&](SqlTransaction& tx) {
    CheckSession(tx, session, ctx.clock.NowSeconds());
    auto account = PublicAccount(tx, playerId);
    if (!account) throw ApiError(ErrorCode::AccountNotFound, "no player \"" + playerId + "\"");
    return *account;
  });
}

json FindPlayer(ServiceContext& ctx, const Session& session, const std::string& displayName) {
  return ReadTx(ctx.db, [&](SqlTransaction& tx) {
    CheckSession(tx, session, ctx.clock.NowSeconds());
    const std::optional<std::string> normalized = NormalizeDisplayName(displayName);
    SqlRows rows;
    // A name that cannot be normalised skips the query and ends in the same not-found error as a
    // name nobody has.
    if (normalized) {
      rows =
          tx.Query("SELECT id FROM players WHERE display_name_key = $1 AND deleted = 0", {DisplayNameKey(*normalized)});
    }
    if (rows.empty()) throw ApiError(ErrorCode::AccountNotFound, "no player named \"" + displayName + "\"");
    // The dereference relies on the query above having just found this id with deleted = 0 in the
    // same transaction.
    return *PublicAccount(tx, rows.front().Text(0));
  });
}

// Changes whichever of the two fields is given and leaves the other as it is. Both are validated
// before the transaction, so an invalid avatar address also stops a valid rename.
json UpdateMe(ServiceContext& ctx, const Session& session, const json& body) {
  std::optional<std::string> displayName = OptionalString(body, "displayName", 128);
  const std::optional<std::string> avatarUrl = OptionalString(body, "avatarUrl", 1024);
  if (!displayName && !avatarUrl)
    throw ApiError(ErrorCode::InvalidParams, "nothing to change: give displayName or avatarUrl");
  auto content = ctx.content.Get();
  // From here on the variable holds the normalised name, which is what gets stored and put into
  // the ticket.
  if (displayName) displayName = ValidateDisplayName(*content, *displayName);
  if (avatarUrl) ValidateAvatarUrl(*avatarUrl);
  const std::int64_t now = ctx.clock.NowSeconds();
  json answer = WriteTx(ctx.db, [&](SqlTransaction& tx) {
    CheckSession(tx, session, now);
    if (displayName) {
      const std::string key = DisplayNameKey(*displayName);
      if (!DisplayNameAvailable(tx, key, session.playerId, now)) {
        throw ApiError(ErrorCode::NameNotAvailable, "display name is taken");
      }
      // The old key has to be read before the UPDATE overwrites it, as it is the one to be
      // reserved.
      auto previous = tx.Query("SELECT display_name_key FROM players WHERE id = $1", {session.playerId});
      const std::string previousKey = previous.front().Text(0);
      tx.Execute("UPDATE players SET display_name = $2, display_name_key = $3 WHERE id = $1",
                 {session.playerId, *displayName, key});
      // A change that leaves the key as it was gives up no name, so nothing is reserved.
      if (previousKey != key) {
        tx.Execute("DELETE FROM released_names WHERE reserved_until <= $1", {now});
        // A ticket issued under the old name this very second expires just when the reservation
        // does. The conflict clause covers a player who took a name back and gives it up again:
        // the existing row gets a new end time.
        tx.Execute(
            "INSERT INTO released_names (display_name_key, player_id, reserved_until) VALUES ($1, $2, $3) "
            "ON CONFLICT (display_name_key) DO UPDATE SET player_id = excluded.player_id, "
            "reserved_until = excluded.reserved_until",
            {previousKey, session.playerId, now + ctx.settings.ticketLifetimeSeconds});
      }
    }
    if (avatarUrl) tx.Execute("UPDATE players SET avatar_url = $2 WHERE id = $1", {session.playerId, *avatarUrl});
    // Read back after the updates, so the answer also holds the current value of a field that was
    // not changed.
    auto rows = tx.Query("SELECT display_name, avatar_url FROM players WHERE id = $1", {session.playerId});
    return json{{"displayName", rows.front().Text(0)}, {"avatarUrl", rows.front().Text(1)}};
  });
  if (displayName) {
    // The room service takes the nick name from the ticket, so a rename comes with a fresh one.
    answer["sessionTicket"] = IssueTicket(ctx, session.playerId, answer["displayName"].get<std::string>(), now);
  }
  return answer;
}

}  // namespace tavro::backendsvc
