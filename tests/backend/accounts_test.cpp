// Sign-up, sign-in, sessions and profiles over HTTP against a real tavro-backend.
#include <cctype>
#include <chrono>
#include <optional>
#include <thread>

#include <gtest/gtest.h>

#include "backend_test_support.h"
#include "protocol/session_ticket.h"

namespace tavro::backendtest {
namespace {

// Adds nothing to the fixture; a name of its own lets the suite below run each test here once per
// engine.
class AccountsHttp : public BackendHttpTest {};

INSTANTIATE_TEST_SUITE_P(Engines, AccountsHttp, ::testing::ValuesIn(AllEngines()));

// Checks both sides of each length limit: usernames take 4 to 15 characters, passwords 7 to 34. A
// row breaks one rule at most, so the code in the answer points to that rule. Accepted rows create
// real accounts, so usernames and addresses must differ from row to row.
TEST_P(AccountsHttp, RegistrationBoundsAndCodes) {
  // Must come first: the rows for taken names and the taken address clash with this player,
  // differing only in case.
  RegisterPlayer(api(), "Taken_1");
  struct Case {
    const char* label;
    std::string username, password, email;
    std::optional<std::string> displayName;
    int code;  // 0: accepted
  };
  const std::vector<Case> cases = {
      {"3-character name", "abc", "password1", "n3@example.com", {}, 1007},
      {"4-character name", "abcd", "password1", "n4@example.com", {}, 0},
      {"15-character name", "abcdefghij_-123", "password1", "n15@example.com", {}, 0},
      {"16-character name", "abcdefghij_-1234", "password1", "n16@example.com", {}, 1007},
      {"space in name", "bad name", "password1", "sp@example.com", {}, 1007},
      {"SQL-looking name", "a'--OR", "password1", "sq@example.com", {}, 1007},
      {"6-character password", "sixpass", "abcdef", "p6@example.com", {}, 1008},
      {"7-character password", "sevenpass", "abcdefg", "p7@example.com", {}, 0},
      {"34-character password", "longpass", std::string(34, 'x'), "p34@example.com", {}, 0},
      {"35-character password", "toolongpass", std::string(35, 'x'), "p35@example.com", {}, 1008},
      {"malformed e-mail", "mailuser", "password1", "not-an-address", {}, 1005},
      {"e-mail with two @", "mailuser2", "password1", "a@b@example.com", {}, 1005},
      {"username taken in other case", "TAKEN_1", "password1", "t1@example.com", {}, 1009},
      {"e-mail taken in other case", "freshuser", "password1", "TAKEN_1@Example.com", {}, 1006},
      {"display name taken in other case", "other_2", "password1", "o2@example.com", "taken_1", 1058},
      {"display name on the blocklist", "clean_1", "password1", "c1@example.com", "xBadWordx", 1234},
  };
  for (const auto& c : cases) {
    json body = {{"username", c.username}, {"password", c.password}, {"email", c.email}};
    // An unset display name is left out of the body rather than sent as null.
    if (c.displayName) body["displayName"] = *c.displayName;
    ApiResult result = api().Post("/v1/accounts", body);
    if (c.code == 0) {
      EXPECT_EQ(result.status, 200) << c.label << ": " << result.body.dump();
      EXPECT_TRUE(result.body.contains("sessionTicket") && result.body.contains("deviceToken")) << c.label;
    } else {
      EXPECT_EQ(result.code(), c.code) << c.label << ": " << result.body.dump();
      EXPECT_GE(result.status, 400) << c.label;
    }
  }
}

// One rule for display names wherever they come in: stored in NFC, and
// refused (1000) with characters that hide, reorder or break the text shown.
TEST_P(AccountsHttp, DisplayNamesAreStoredInNfcAndPrintable) {
  // One player tries every rename, and no row expects it to succeed: good names are already held
  // by the account registered just before, bad ones are refused. The player's name and ticket
  // therefore stay as they are.
  Player renamer = RegisterPlayer(api(), "renamer_n");
  struct Case {
    const char* label;
    std::string name;
    std::string stored;  // empty: refused with 1000
  };
  // The two Zoe rows end in different words because both are stored with the composed letter and
  // would otherwise clash. In the Hangul row six jamo compose in pairs to three syllables, such as
  // U+1102 and U+1161 to U+B098.
  const std::vector<Case> cases = {
      {"precomposed", "Zo\u00EB One", "Zo\u00EB One"},
      {"decomposed, stored composed", "Zoe\u0308 Two", "Zo\u00EB Two"},
      {"Hangul jamo, stored as syllables", "\u1100\u1161\u1102\u1161\u1103\u1161", "\uAC00\uB098\uB2E4"},
      {"letters beyond Latin", "\u540D\u524D\u3067\u3059", "\u540D\u524D\u3067\u3059"},
      {"zero-width space", "Zero\u200BWidth", ""},
      {"right-to-left override", "Evil\u202Egnp.exe", ""},
      {"byte order mark", "\uFEFFMarked", ""},
      {"soft hyphen", "Soft\u00ADHyphen", ""},
      {"line separator", "Line\u2028Sep", ""},
      {"paragraph separator", "Para\u2029Sep", ""},
      {"next line", "Next\u0085Line", ""},
      {"tab", "Tab\\tName", ""},
      {"delete", "Del\u007FName", ""},
  };
  int n = 0;
  for (const auto& c : cases) {
    // Parsing as JSON turns the tab row's written-out backslash and t into a real tab, since a raw
    // one inside a JSON string is a parse error. The other rows already hold their characters and
    // pass unchanged.
    const std::string name = json::parse("\"" + c.name + "\"").get<std::string>();
    // Counts up even for refused rows, so no row can fail on a username already taken.
    const std::string username = "name_" + std::to_string(++n);
    ApiResult registered = api().Post("/v1/accounts", {{"username", username},
                                                       {"password", "password1"},
                                                       {"email", username + "@example.com"},
                                                       {"displayName", name}});
    ApiResult renamed = api().Patch("/v1/players/me", {{"displayName", name}}, renamer.ticket);
    if (c.stored.empty()) {
      EXPECT_EQ(registered.code(), 1000) << c.label << ": " << registered.body.dump();
      EXPECT_EQ(renamed.code(), 1000) << c.label << ": " << renamed.body.dump();
      continue;
    }
    const std::string stored = json::parse("\"" + c.stored + "\"").get<std::string>();
    ASSERT_EQ(registered.status, 200) << c.label << ": " << registered.body.dump();
    EXPECT_EQ(api().Get("/v1/players/me", registered.body["sessionTicket"]).body["displayName"], stored) << c.label;
    // Getting 1058 for the decomposed row shows that a rename composes the name before looking for
    // a holder; compared as sent, it would look like a new name.
    EXPECT_EQ(renamed.code(), 1058) << c.label << ": held by the player just registered, whichever form";
  }

  // Searching by the decomposed form finds the player stored composed.
  std::string query;
  for (unsigned char c : json::parse(R"("ZOe\u0308 TWO")").get<std::string>()) {
    constexpr const char* kHex = "0123456789ABCDEF";
    query += std::isalnum(c) ? std::string(1, static_cast<char>(c)) : std::string{'%', kHex[c >> 4], kHex[c & 15]};
  }
  // The query differs from the stored name in both case and form, yet must find it.
  ApiResult found = api().Get("/v1/players?displayName=" + query, renamer.ticket);
  EXPECT_EQ(found.status, 200) << found.body.dump();
  EXPECT_EQ(found.body["displayName"], json::parse(R"("Zo\u00EB Two")").get<std::string>());
}

TEST_P(AccountsHttp, LoginErrorsAndBans) {
  RegisterPlayer(api(), "alice_l");
  Player bob = RegisterPlayer(api(), "bob_l");
  Player carol = RegisterPlayer(api(), "carol_l");
  // The admin commands change the database while the server runs, so the logins below also check
  // that a ban or deletion takes effect without a restart.
  ASSERT_EQ(RunAdmin({"ban", "--db", db_->url(), "--player", bob.playerId}).first, 0);
  ASSERT_EQ(RunAdmin({"delete", "--db", db_->url(), "--player", carol.playerId}).first, 0);

  struct Case {
    const char* label;
    std::string username, password;
    int code;
  };
  // The banned and deleted rows give the right password, so the refusal comes from the state of
  // the account.
  const std::vector<Case> cases = {
      {"unknown username", "nobody_here", "password1", 1001},
      {"wrong password", "alice_l", "password2", 1003},
      {"banned account", "bob_l", "password1", 1002},
      {"deleted account", "carol_l", "password1", 1322},
      {"right password, name in other case", "ALICE_L", "password1", 0},
  };
  for (const auto& c : cases) {
    ApiResult result = api().Post("/v1/sessions", {{"username", c.username}, {"password", c.password}});
    if (c.code == 0) {
      EXPECT_EQ(result.status, 200) << c.label << ": " << result.body.dump();
    } else {
      EXPECT_EQ(result.code(), c.code) << c.label << ": " << result.body.dump();
    }
  }
  // A ban also ends the sessions the player already has; lifting it lets them back in.
  EXPECT_EQ(api().Get("/v1/players/me", bob.ticket).code(), 1002);
  ASSERT_EQ(RunAdmin({"unban", "--db", db_->url(), "--player", bob.playerId}).first, 0);
  EXPECT_EQ(api().Get("/v1/players/me", bob.ticket).status, 200);
  // A deleted player's ticket gets 1074, as a logged-out one does, while a login by name answers
  // 1322.
  EXPECT_EQ(api().Get("/v1/players/me", carol.ticket).code(), 1074);
}

// The order matters: the first login exchanges the registration token for a new one, and sending
// the old one again must end both. The rotated token is tried on its own account only after the
// replay, because a successful login would have exchanged it too.
TEST_P(AccountsHttp, DeviceTokensRotateAndAReplayEndsTheChain) {
  Player alice = RegisterPlayer(api(), "alice_d");
  auto deviceLogin = [&](const std::string& username, const std::string& token) {
    return api().Post("/v1/sessions/device", {{"username", username}, {"deviceToken", token}});
  };
  ApiResult first = deviceLogin("alice_d", alice.deviceToken);
  ASSERT_EQ(first.status, 200) << first.body.dump();
  const std::string rotated = first.body["deviceToken"];
  EXPECT_NE(rotated, alice.deviceToken);
  EXPECT_EQ(first.body["playerId"], alice.playerId);

  EXPECT_EQ(deviceLogin("someone_else", rotated).code(), 1003) << "a token only works for its own account";
  EXPECT_EQ(deviceLogin("alice_d", alice.deviceToken).code(), 1003) << "an exchanged token is replayed";
  EXPECT_EQ(deviceLogin("alice_d", rotated).code(), 1003) << "the replay revoked the whole chain";

  // Logging out revokes the device token and the ticket it was sent with. Tickets
  // carry no more than player, name and expiry, so two issued to one player in the
  // same second are the same ticket: wait for the next second to get a distinct one.
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  ApiResult login = api().Post("/v1/sessions", {{"username", "alice_d"}, {"password", "password1"}});
  ASSERT_EQ(login.status, 200);
  const std::string ticket = login.body["sessionTicket"];
  const std::string token = login.body["deviceToken"];
  EXPECT_EQ(api().Delete("/v1/sessions/device", {{"deviceToken", token}}, ticket).status, 200);
  EXPECT_EQ(api().Get("/v1/players/me", ticket).code(), 1074);
  EXPECT_EQ(deviceLogin("alice_d", token).code(), 1003);
  // This ticket dates from registration, more than a second earlier, so it differs from the one
  // logged out.
  EXPECT_EQ(api().Get("/v1/players/me", alice.ticket).status, 200) << "other sessions keep working";
}

// Follows a reset from request to mail to new password. An unregistered address must get the same
// status and body as a known one, so the answer cannot tell whether an account exists.
TEST_P(AccountsHttp, RecoveryRevealsNothingAndItsCodeResetsThePassword) {
  Player alice = RegisterPlayer(api(), "alice_r");
  ApiResult known = api().Post("/v1/accounts/recovery", {{"email", "ALICE_R@example.com"}});
  ApiResult unknown = api().Post("/v1/accounts/recovery", {{"email", "nobody@example.com"}});
  EXPECT_EQ(known.status, 200);
  EXPECT_EQ(unknown.status, known.status);
  EXPECT_EQ(unknown.body, known.body);

  auto store = db_->Open();
  auto mails = backendsvc::ReadTx(*store, [](backendsvc::SqlTransaction& tx) {
    return tx.Query("SELECT recipient, body FROM outbox ORDER BY id");
  });
  // Two requests must leave one mail, as nothing is queued for the unknown address. The check also
  // keeps front() from being called on an empty result.
  ASSERT_EQ(mails.size(), 1u);
  EXPECT_EQ(mails.front().Text(0), "ALICE_R@example.com");
  const std::string& text = mails.front().Text(1);
  const std::string marker = "within an hour:\n\n";
  auto at = text.find(marker);
  ASSERT_NE(at, std::string::npos);
  // The code is the rest of the line after the marker. With the marker at 100 and its 17
  // characters, it starts at 117; a line break at 149 gives 149 - 100 - 17 = 32 characters. With
  // no line break the count is huge and substr stops at the end of the text.
  const std::string code = text.substr(at + marker.size(), text.find('\n', at + marker.size()) - at - marker.size());

  // A wrong code must not use up the real one, which the next request still spends.
  EXPECT_EQ(api().Post("/v1/accounts/recovery/reset", {{"code", "wrong"}, {"password", "newpassword"}}).code(), 1000);
  EXPECT_EQ(api().Post("/v1/accounts/recovery/reset", {{"code", code}, {"password", "newpassword"}}).status, 200);
  // The password here is within the length limits, so the refusal is about the spent code.
  EXPECT_EQ(api().Post("/v1/accounts/recovery/reset", {{"code", code}, {"password", "another1"}}).code(), 1000)
      << "a reset code works once";
  EXPECT_EQ(api().Post("/v1/sessions", {{"username", "alice_r"}, {"password", "password1"}}).code(), 1003);
  EXPECT_EQ(api().Post("/v1/sessions", {{"username", "alice_r"}, {"password", "newpassword"}}).status, 200);
  EXPECT_EQ(api().Post("/v1/sessions/device", {{"username", "alice_r"}, {"deviceToken", alice.deviceToken}}).code(),
            1003)
      << "a password reset revokes remembered logins";
}

TEST_P(AccountsHttp, ProfilesRenameAndTicketKey) {
  Player alice = RegisterPlayer(api(), "alice_p");
  Player bob = RegisterPlayer(api(), "bob_p");

  ApiResult me = api().Get("/v1/players/me", alice.ticket);
  ASSERT_EQ(me.status, 200);
  EXPECT_EQ(me.body["playerId"], alice.playerId);
  EXPECT_EQ(me.body["username"], "alice_p");
  EXPECT_EQ(me.body["displayName"], "alice_p");
  EXPECT_EQ(me.body["origination"], "Organic");

  ApiResult byId = api().Get("/v1/players/" + bob.playerId, alice.ticket);
  ASSERT_EQ(byId.status, 200);
  EXPECT_EQ(byId.body["displayName"], "bob_p");
  EXPECT_FALSE(byId.body.contains("username")) << "the public part leaves out the login name";
  EXPECT_EQ(api().Get("/v1/players?displayName=BOB_P", alice.ticket).body["playerId"], bob.playerId);
  EXPECT_EQ(api().Get("/v1/players?displayName=nobody", alice.ticket).code(), 1001);
  EXPECT_EQ(api().Get("/v1/players/0000000000000000", alice.ticket).code(), 1001);

  // Differs from bob_p only in case, which counts as taken here just as at registration.
  EXPECT_EQ(api().Patch("/v1/players/me", {{"displayName", "Bob_P"}}, alice.ticket).code(), 1058);
  EXPECT_EQ(api().Patch("/v1/players/me", {{"avatarUrl", "javascript:alert(1)"}}, alice.ticket).code(), 1000);
  ApiResult renamed = api().Patch("/v1/players/me", {{"displayName", "Alice Cooper"}}, alice.ticket);
  ASSERT_EQ(renamed.status, 200) << renamed.body.dump();
  EXPECT_EQ(renamed.body["displayName"], "Alice Cooper");
  // Sent with the ticket from before the rename, which must go on working although the rename
  // returned a new one.
  ApiResult avatar = api().Patch("/v1/players/me", {{"avatarUrl", "https://img.example.com/a.png"}}, alice.ticket);
  EXPECT_EQ(avatar.body["avatarUrl"], "https://img.example.com/a.png");

  // The room service checks tickets offline with the published key.
  ApiResult key = api().Get("/v1/keys/session");
  ASSERT_EQ(key.status, 200);
  auto publicKey = protocol::DecodeTicketPublicKey(key.body["publicKey"].get<std::string>());
  auto ticket = protocol::VerifyTicket(renamed.body["sessionTicket"].get<std::string>(), publicKey, 0);
  // VerifyTicket returns an optional, so this must hold before the fields are read.
  ASSERT_TRUE(ticket.has_value());
  EXPECT_EQ(ticket->playerId, alice.playerId);
  EXPECT_EQ(ticket->displayName, "Alice Cooper") << "a rename comes with a ticket carrying the new name";
}

TEST_P(AccountsHttp, AnAddressLockoutSparesRememberedDevices) {
  // Everyone here signs in from 127.0.0.1, like players behind one shared address.
  server_->Terminate();
  // The new process starts before the assignment destroys the old object, so the old server is
  // ended by hand first. The lock of 600 seconds is meant to outlast the test, and the database
  // stays the same.
  server_ = std::make_unique<BackendProcess>(
      *db_, std::vector<std::string>{"--address-lock-attempts", "2", "--address-lock-seconds", "600"});
  Player dana = RegisterPlayer(api(), "dana_s");
  Player eric = RegisterPlayer(api(), "eric_s");
  auto login = [&](const std::string& username, const std::string& password) {
    return api().Post("/v1/sessions", {{"username", username}, {"password", password}});
  };
  // One failure on each account: neither reaches two alone, so only a count across accounts can
  // trigger the lock.
  EXPECT_EQ(login("dana_s", "wrong-guess").code(), 1003);
  EXPECT_EQ(login("eric_s", "wrong-guess").code(), 1003);
  EXPECT_EQ(login("eric_s", "password1").code(), 1199) << "two failures across accounts lock the address";
  // Runs while the address is still locked: a device token must get both players in without a
  // password.
  for (const Player& p : {dana, eric}) {
    ApiResult device = api().Post("/v1/sessions/device", {{"username", p.username}, {"deviceToken", p.deviceToken}});
    EXPECT_EQ(device.status, 200) << p.username << ": " << device.body.dump();
  }
}

TEST_P(AccountsHttp, HealthMetricsAndCleanShutdown) {
  EXPECT_EQ(api().Get("/healthz").body["status"], "ok");
  // The one registration on this server, which the exact counts of 1 below depend on.
  RegisterPlayer(api(), "metric_1");
  ApiResult publicMetrics = api().Get("/metrics");
  EXPECT_EQ(publicMetrics.status, 404) << "the public listener does not serve metrics";
  EXPECT_EQ(publicMetrics.code(), 1000) << publicMetrics.body.dump();

  // A port of 0, or one shared with the public listener, would make the checks below meaningless.
  ASSERT_NE(server_->metricsPort(), 0);
  ASSERT_NE(server_->metricsPort(), server_->port());
  HttpApiClient metricsListener(server_->metricsPort());
  EXPECT_EQ(metricsListener.Get("/v1/keys/session").status, 404) << "the metrics listener serves nothing else";
  auto [status, text] = metricsListener.GetText("/metrics");
  EXPECT_EQ(status, 200);
  EXPECT_NE(text.find(R"(tavro_backend_requests_total{method="POST",route="/v1/accounts",status="200"} 1)"),
            std::string::npos)
      << text;
  // The +Inf bucket counts requests of any duration, so the expected 1 does not depend on how fast
  // the server answered.
  EXPECT_NE(
      text.find(R"(tavro_backend_request_duration_seconds_bucket{method="POST",route="/v1/accounts",le="+Inf"} 1)"),
      std::string::npos)
      << text;
  EXPECT_EQ(server_->Terminate(), 0) << "SIGTERM ends the server with exit status 0";
}

}  // namespace
}  // namespace tavro::backendtest
