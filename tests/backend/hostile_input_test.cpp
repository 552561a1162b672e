// Malformed, mistyped, oversized and injection-shaped requests get a JSON error
// with the right code, change nothing, and never take the server down.
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>
#include <spdlog/sinks/ostream_sink.h>
#include <spdlog/spdlog.h>

#include "backend_test_support.h"
#include "services/backend/log_text.h"

namespace tavro::backendtest {
namespace {

// A table of bad requests goes to a running server process, and the code in each JSON answer is
// compared with the expected one before the player's balance, password and display name are read
// back. Client text is then sent towards the log by two routes, over HTTP and straight into an
// in-process service, and both logs pass through the same line scanner. The last test calls the
// escaping function directly. The HostileInput tests run for each engine in AllEngines(), the two
// plain tests once. A log is read only after its server has ended or its logger has been swapped
// back.
class HostileInput : public BackendHttpTest {};

INSTANTIATE_TEST_SUITE_P(Engines, HostileInput, ::testing::ValuesIn(AllEngines()));

// One player and one database serve the whole table, so damage done by an early case still shows
// in the checks after the loop.
TEST_P(HostileInput, BadRequestsGetTheirErrorCode) {
  Player p = RegisterPlayer(api(), "victim");
  auto store = db_->Open();
  // 100 GC more than covers the price of 10 in the purchase cases, so a refusal there is not for
  // lack of money and a purchase that slipped through would show in the final balance.
  Grant(*store, p.playerId, "GC", 100);
  std::string tampered = p.ticket;
  // The sixth character becomes 'A', or 'B' if it was 'A' already, so the ticket always differs
  // from the real one while keeping its length.
  tampered[5] = tampered[5] == 'A' ? 'B' : 'A';
  const std::string huge(70 * 1024, 'x');
  const std::string longName(300, 'n');
  std::string keys;
  // Builds "k0,k1,...,k149,", which is 150 names with a comma left at the end.
  for (int i = 0; i < 150; ++i) keys += "k" + std::to_string(i) + ",";

  struct Case {
    const char* label;
    std::string method, path, body;
    // A word, not a ticket: the loop swaps it for the real text, because the table is written
    // before the ticket is put to use.
    std::string ticket;  // "valid", "garbage" or none
    // The code expected in the JSON answer; 0 stands for the one case that is no error.
    int code;
  };
  const std::vector<Case> cases = {
      {"not JSON", "POST", "/v1/accounts", "{username: alice", "", 1000},
      {"JSON but not an object", "POST", "/v1/accounts", "[1,2,3]", "", 1000},
      {"empty body", "POST", "/v1/sessions", "", "", 1000},
      {"number for username", "POST", "/v1/accounts", R"({"username":5,"password":"password1","email":"a@b.io"})", "",
       1000},
      {"null password", "POST", "/v1/sessions", R"({"username":"victim","password":null})", "", 1000},
      {"over-long username", "POST", "/v1/sessions", R"({"username":")" + longName + R"(","password":"x"})", "", 1000},
      {"body beyond the size limit", "POST", "/v1/accounts", R"({"username":")" + huge + R"("})", "", 1000},
      {"NUL in username", "POST", "/v1/accounts",
       R"({"username":"ab\u0000cd","password":"password1","email":"n@b.io"})", "", 1000},
      {"SQL in login name", "POST", "/v1/sessions", R"({"username":"x' OR '1'='1","password":"x' OR '1'='1"})", "",
       1001},
      {"SQL in e-mail", "POST", "/v1/accounts/recovery", R"({"email":"'; DELETE FROM players; --"})", "", 0},
      {"price as text", "POST", "/v1/purchases",
       R"({"storeId":"Main Shop","itemId":"skin_ind","price":"10","currency":"GC"})", "valid", 1000},
      {"price beyond 64 bits", "POST", "/v1/purchases",
       R"({"storeId":"Main Shop","itemId":"skin_ind","price":1e300,"currency":"GC"})", "valid", 1000},
      {"price as fraction", "POST", "/v1/purchases",
       R"({"storeId":"Main Shop","itemId":"skin_ind","price":9.5,"currency":"GC"})", "valid", 1000},
      {"SQL in item id", "POST", "/v1/purchases",
       R"({"storeId":"Main Shop","itemId":"x'; DROP TABLE inventory; --","price":10,"currency":"GC"})", "valid", 1071},
      {"SQL in currency", "POST", "/v1/purchases",
       R"({"storeId":"Main Shop","itemId":"skin_ind","price":10,"currency":"GC' OR 1=1 --"})", "valid", 1080},
      {"items as numbers", "POST", "/v1/functions/craftItems", R"({"items":[1,2,3],"bundle":["00000"]})", "valid",
       1000},
      {"items far too many", "POST", "/v1/functions/craftItems",
       R"({"items":[)" +
           [] {
             // This lambda runs on the spot and yields 101 quoted strings. The first gets no
             // comma, so the array is valid JSON and only its length can be refused.
             std::string list;
             for (int i = 0; i < 101; ++i) list += std::string(i ? "," : "") + "\"x\"";
             return list;
           }() +
           R"(],"bundle":["00000"]})",
       "valid", 1000},
      {"tag as object", "POST", "/v1/functions/SetFriendStatus", R"({"id":"a","friendId":"b","tag":{}})", "valid",
       1000},
      {"over-long promo code", "POST", "/v1/functions/RedeemPromoCode", R"({"promoCode":")" + longName + R"("})",
       "valid", 1000},
      {"arguments not an object", "POST", "/v1/functions/AddPlayedTime", R"("Murder")", "valid", 1000},
      {"unknown function", "POST", "/v1/functions/DropEverything", "{}", "valid", 1123},
      {"no ticket", "GET", "/v1/players/me", "", "", 1074},
      {"garbage ticket", "GET", "/v1/players/me/inventory", "", "garbage", 1074},
      {"leaderboard page too large", "GET", "/v1/leaderboards/Wins?max=100000", "", "valid", 1000},
      {"leaderboard start not a number", "GET", "/v1/leaderboards/Wins?start=abc", "", "valid", 1000},
      {"too many data keys", "GET", "/v1/players/me/readonly-data?keys=" + keys, "", "valid", 1000},
      {"unlock without a body reaches the unlock", "POST", "/v1/containers/nosuch/unlock", "", "valid", 1071},
      {"unlock body not an object", "POST", "/v1/containers/nosuch/unlock", "[1]", "valid", 1000},
      {"sign-out body not JSON", "DELETE", "/v1/sessions/device", "{deviceToken", "valid", 1000},
      {"bytes that are not UTF-8 in the path", "POST", "/v1/containers/%FF%FE'--/unlock", "", "valid", 1000},
      {"NUL in a member", "POST", "/v1/purchases",
       R"({"storeId":"Main Shop","itemId":"skin_ind","price":10,"currency":"GC","requestId":"a\u0000b"})", "valid",
       1000},
      {"NUL in a query value", "GET", "/v1/players?displayName=a%00b", "", "valid", 1000},
      {"deeply nested body", "POST", "/v1/functions/AddPlayedTime",
       "{\"game\":" + std::string(20000, '[') + std::string(20000, ']') + "}", "valid", 1000},
      {"unknown endpoint", "GET", "/v1/nowhere", "", "", 1000},
      {"wrong method", "PUT", "/v1/players/me", "{}", "valid", 1000},
  };
  for (const auto& c : cases) {
    // Words other than "valid" and "garbage" fall through to an empty ticket, so a misspelt word
    // in the table would quietly test a request without one.
    std::string ticket = c.ticket == "valid" ? p.ticket : c.ticket == "garbage" ? "not.a-ticket" : "";
    ApiResult result = api().SendRaw(c.method, c.path, c.body, ticket);
    // Fatal, unlike the checks below it: once the server is gone the remaining cases would fail
    // too and hide which request did it.
    ASSERT_NE(result.status, 0) << c.label << ": the server stopped answering";
    EXPECT_TRUE(result.body.is_object()) << c.label << ": not a JSON answer";
    EXPECT_EQ(result.code(), c.code) << c.label << ": " << result.body.dump();
  }
  // Unlike "not.a-ticket", this one has the shape of a real ticket and is wrong in a single
  // character.
  EXPECT_EQ(api().Get("/v1/players/me", tampered).code(), 1074) << "a tampered ticket";

  // Nothing was lost or changed along the way.
  EXPECT_EQ(Balance(*store, p.playerId, "GC"), 100);
  // The account must still exist with its first password, although one of the cases tried to sign
  // in to it with a null one.
  EXPECT_EQ(api().Post("/v1/sessions", {{"username", "victim"}, {"password", "password1"}}).status, 200);

  // Injection-shaped text is only ever data.
  const std::string bobby = "Rob'); DROP TABLE x;--";
  // The rename has to succeed: the quote and the semicolon are legal in a name and must be stored
  // as they are.
  ApiResult renamed = api().Patch("/v1/players/me", {{"displayName", bobby}}, p.ticket);
  ASSERT_EQ(renamed.status, 200) << renamed.body.dump();
  // The query decodes to exactly the text in `bobby` (%27 is the quote, %29 the bracket, %3B the
  // semicolon), so finding the player shows that the name survived both the write and the lookup
  // unchanged.
  ApiResult found = api().Get("/v1/players?displayName=Rob%27%29%3B%20DROP%20TABLE%20x%3B--", p.ticket);
  EXPECT_EQ(found.body["playerId"], p.playerId) << found.body.dump();
  EXPECT_EQ(api().Get("/healthz").status, 200);
}

// Shaped like a complete log line, with time, level and JSON event. The scanner below depends on
// two parts of it: the date at the start and the word "forged".
const std::string kForged = R"(2026-01-01T00:00:00.000Z warn {"event":"account_locked","player":"forged"})";

// The lines of `log` that mention the forged entry; none may begin like a log line of its own.
std::vector<std::string> LinesCarryingTheForgery(std::istream& log) {
  std::vector<std::string> carrying;
  // getline splits at a line feed only, so U+0085 or U+2028 left raw would not show up here; the
  // callers look for their escaped forms instead.
  for (std::string line; std::getline(log, line);) {
    EXPECT_FALSE(line.starts_with("2026-01-01T")) << "a forged line: " << line;
    if (line.find("forged") != std::string::npos) carrying.push_back(line);
  }
  return carrying;
}

// Over HTTP a raw line feed never gets past the router, but the other line
// breaks of log viewers and terminals (U+0085, U+2028, escape sequences) do.
TEST_P(HostileInput, ClientTextCannotForgeALogLine) {
  // The fixture's server ends first, so that its replacement has the database and the log to
  // itself.
  server_->Terminate();
  server_ = std::make_unique<BackendProcess>(*db_, std::vector<std::string>{"--log-level", "info"});
  std::string encoded;
  // Only the space and the double quote are encoded. A raw space would end the request target
  // early and cut the forged text off.
  for (char c : kForged) encoded += c == ' ' ? std::string("%20") : c == '"' ? std::string("%22") : std::string(1, c);
  // %C2%85 and %E2%80%A8 are the UTF-8 bytes of U+0085 and U+2028, and %1B[2J is the terminal
  // sequence that clears the screen. The 404 shows that the path was decoded and routed, not
  // refused as malformed.
  EXPECT_EQ(api().Get("/v1/nowhere%C2%85" + encoded + "%E2%80%A8%1B[2J").status, 404);
  // Ending the process before the file is opened means that no log line is still to be written.
  server_->Terminate();

  std::ifstream file(db_->dir() / "backend.log");
  std::vector<std::string> carrying = LinesCarryingTheForgery(file);
  ASSERT_EQ(carrying.size(), 1u) << "the path is logged on the request's own line";
  EXPECT_NE(carrying[0].find(R"("path":"/v1/nowhere\u00852026-01-01T)"), std::string::npos) << carrying[0];
  EXPECT_NE(carrying[0].find(R"(\"forged\"})"), std::string::npos) << carrying[0];
  EXPECT_NE(carrying[0].find(R"(\u2028\u001b[2J")"), std::string::npos) << carrying[0];
}

// A transport that hands the service a path with a line feed in it: still one line.
TEST(RequestLog, ALineFeedInThePathStaysOnTheRequestsLine) {
  TestDatabase db("sqlite");
  auto service = StartInProcess(db, FastSettings(), nullptr);
  std::ostringstream log;
  // The default logger belongs to the whole process. It is kept here and put back before the
  // checks, because `capture` writes into the local `log`, which is gone once the test returns.
  auto previous = spdlog::default_logger();
  auto capture = std::make_shared<spdlog::logger>("capture", std::make_shared<spdlog::sinks::ostream_sink_mt>(log));
  capture->set_level(spdlog::level::info);
  spdlog::set_default_logger(capture);
  InProcessApiClient api(*service);
  // Calling the service directly skips the HTTP parsing that would stop a raw line feed.
  const int status = api.Get("/v1/nowhere\n" + kForged + "\r\n").status;
  spdlog::set_default_logger(previous);
  EXPECT_EQ(status, 404);

  std::istringstream lines(log.str());
  std::vector<std::string> carrying = LinesCarryingTheForgery(lines);
  ASSERT_EQ(carrying.size(), 1u) << log.str();
  EXPECT_NE(carrying[0].find(R"("path":"/v1/nowhere\n2026-01-01T)"), std::string::npos) << carrying[0];
  EXPECT_NE(carrying[0].find(R"(\r\n")"), std::string::npos) << carrying[0];
}

TEST(LogText, EscapesWhatCouldBreakALine) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"plain name", R"("plain name")"},
      {"Zo\xc3\xab \xe5\x90\x8d", "\"Zo\xc3\xab \xe5\x90\x8d\""},
      {"a\nb\rc\td", R"("a\nb\rc\td")"},
      {"quote \" and \\", R"("quote \" and \\")"},
      {std::string("nul\0esc\x1b del\x7f", 13), R"("nul\u0000esc\u001b del\u007f")"},
      {"next\xc2\x85line\xe2\x80\xa8para\xe2\x80\xa9", R"("next\u0085line\u2028para\u2029")"},
      {"bad \xff\xc3 byte", R"("bad \u00ff\u00c3 byte")"},
  };
  for (const auto& [text, escaped] : cases) EXPECT_EQ(backendsvc::LogText(text), escaped) << escaped;
}

}  // namespace
}  // namespace tavro::backendtest
