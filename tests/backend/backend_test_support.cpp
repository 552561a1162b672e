/*
 * Provides the backend tests with scratch databases, a server to talk to and clients to drive it.
 * A test creates a TestDatabase first and then either forks the server binary through
 * BackendProcess, which learns the port from the child's stdout, or builds a service in its own
 * process with StartInProcess. Requests on both routes end in a SendAuthorized implementation, and
 * their answers pass through the same Parse, so tests read one ApiResult shape. The database has
 * to outlive the process, which keeps a reference to it and puts its log and key file in its
 * directory. The closing helpers go straight to the database to set up or check balances.
 */
#include "backend_test_support.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <random>
#include <stdexcept>
#include <thread>

#include <gtest/gtest.h>
#include <httplib.h>
#include <spdlog/spdlog.h>
#include <pqxx/pqxx>

#include "play_records_support.h"
#include "services/backend/admin.h"
#include "services/backend/content_store.h"
#include "services/backend/request_target.h"
#include "services/backend/server_content.h"
#include "services/backend/storage/open_database.h"

namespace tavro::backendtest {

namespace {

// Yields a number from 0 to 999,999,999,999 without padding. The generator is shared and the mutex
// guards it across threads. The result is digits only, so it fits into a file name or an unquoted
// database name.
std::string RandomSuffix() {
  static std::mt19937_64 rng{std::random_device{}()};
  static std::mutex mutex;
  std::lock_guard lock(mutex);
  return std::to_string(rng() % 1'000'000'000'000ULL);
}

// TAVRO_TEST_PG_URL from the environment names a server the PostgreSQL
// variants must use. Otherwise the URL of the build's test server (a CTest
// fixture starts it) is used when that server answers, so running the test
// binary on its own skips those variants instead of failing them.
const char* PgBaseUrl() {
  const char* url = std::getenv("TAVRO_TEST_PG_URL");
  // An empty variable counts as unset. A URL given here is returned without a probe, so a server
  // that does not answer makes the tests fail instead of skipping them.
  if (url && *url) return url;
#ifdef TAVRO_TEST_PG_URL_DEFAULT
  // Being static, the probe runs once per test binary and later calls reuse its answer.
  static const bool reachable = [] {
    try {
      pqxx::connection probe(TAVRO_TEST_PG_URL_DEFAULT);
      return probe.is_open();
    } catch (const std::exception&) {
      return false;
    }
  }();
  if (reachable) return TAVRO_TEST_PG_URL_DEFAULT;
#endif
  return nullptr;
}

std::string WithDatabase(const std::string& url, const std::string& name) {
  auto query = url.find('?');
  std::string base = url.substr(0, query);
  std::string rest = query == std::string::npos ? "" : url.substr(query);
  auto slash = base.rfind('/');
  if (slash == std::string::npos || slash < base.find("://") + 3) return base + "/" + name + rest;
  return base.substr(0, slash + 1) + name + rest;
}

ApiResult Parse(int status, const std::string& body) {
  ApiResult result;
  result.status = status;
  // The false turns exceptions off: a body that is not JSON becomes a discarded value, for which
  // ApiResult::code() returns 0.
  result.body = json::parse(body, nullptr, false);
  return result;
}

}  // namespace

// Keeps httplib out of the shared header. One connection is reused between requests, small writes
// go out without delay, and a read gives up after 30 seconds.
struct HttpApiClient::Impl {
  httplib::Client client;
  explicit Impl(int port) : client("127.0.0.1", port) {
    client.set_keep_alive(true);
    client.set_tcp_nodelay(true);
    client.set_read_timeout(30, 0);
  }
};

HttpApiClient::HttpApiClient(int port) : impl_(std::make_unique<Impl>(port)) {}
// Defined here because unique_ptr needs the complete Impl to delete it.
HttpApiClient::~HttpApiClient() = default;

// The body goes out byte for byte, without the JSON dump that Post and Patch do. The content type
// is still application/json, set in SendAuthorized.
ApiResult HttpApiClient::SendRaw(const std::string& method, const std::string& path, const std::string& body,
                                 const std::string& ticket) {
  return Send(method, path, body, ticket);
}

ApiResult HttpApiClient::SendAuthorized(const std::string& method, const std::string& path, const std::string& body,
                                        const std::string& authorization) {
  httplib::Headers headers;
  if (!authorization.empty()) headers.emplace("Authorization", authorization);
  // GET drops the body. An unsupported method throws before anything is sent, so a typo in a test
  // cannot pass for a server answer.
  auto send = [&]() -> httplib::Result {
    if (method == "GET") return impl_->client.Get(path, headers);
    if (method == "POST") return impl_->client.Post(path, headers, body, "application/json");
    if (method == "PATCH") return impl_->client.Patch(path, headers, body, "application/json");
    if (method == "DELETE") return impl_->client.Delete(path, headers, body, "application/json");
    if (method == "PUT") return impl_->client.Put(path, headers, body, "application/json");
    throw std::invalid_argument("unsupported method " + method);
  };
  httplib::Result response = send();
  // Status 0 marks a request that got no HTTP answer. The body is then a JSON string with the
  // transport error, so dumping it in a failure message shows the reason.
  if (!response) return ApiResult{0, json(httplib::to_string(response.error()))};
  return Parse(response->status, response->body);
}

std::pair<int, std::string> HttpApiClient::GetText(const std::string& path) {
  auto response = impl_->client.Get(path);
  if (!response) return {0, httplib::to_string(response.error())};
  return {response->status, response->body};
}

ApiResult InProcessApiClient::SendAuthorized(const std::string& method, const std::string& path,
                                             const std::string& body, const std::string& authorization) {
  backendsvc::HttpRequest request;
  request.method = method;
  const auto question = path.find('?');
  // Splits at the first question mark: /v1/title-data?keys=Version gives that path and the query
  // keys=Version. Without one, substr up to npos takes the whole path and the query is empty.
  backendsvc::DecodeRequestTarget(path.substr(0, question),
                                  question == std::string::npos ? std::string() : path.substr(question + 1), request);
  if (!authorization.empty()) request.headers["Authorization"] = authorization;
  request.body = body;
  request.remoteAddress = address_;
  backendsvc::HttpResponse response = service_.Handle(request);
  return Parse(response.status, response.body);
}

std::vector<std::string> AllEngines() { return {"sqlite", "postgres"}; }

// GTEST_SKIP returns from this function only, so a derived SetUp that calls it must check
// IsSkipped() before going on.
void EngineTest::SetUp() {
  if (GetParam() == "postgres" && !PgBaseUrl())
    GTEST_SKIP() << "no PostgreSQL server (set TAVRO_TEST_PG_URL or run through ctest); PostgreSQL variant skipped";
}

void BackendHttpTest::SetUp() {
  EngineTest::SetUp();
  // Without this return the skipped PostgreSQL variant would reach the TestDatabase constructor,
  // which throws when there is no server.
  if (IsSkipped()) return;
  // The order matters: the server needs the database's URL, and it has started and seeded the
  // content before the direct connection opens. The members are destroyed in reverse, so the
  // database goes last.
  db_ = std::make_unique<TestDatabase>(GetParam());
  server_ = std::make_unique<BackendProcess>(*db_, ServerArgs());
  store_ = db_->Open();
}

TestDatabase::TestDatabase(const std::string& engine) {
  dir_ = std::filesystem::temp_directory_path() / ("tavro-backend-test-" + RandomSuffix());
  std::filesystem::create_directories(dir_);
  if (engine == "sqlite") {
    url_ = "sqlite:" + (dir_ / "backend.sqlite").string();
    return;
  }
  if (!PgBaseUrl()) throw std::runtime_error("no PostgreSQL server for the tests (TAVRO_TEST_PG_URL)");
  pgName_ = "tavro_test_" + RandomSuffix();
  pqxx::connection admin(PgBaseUrl());
  // PostgreSQL refuses CREATE DATABASE inside a transaction block, hence the nontransaction. The
  // name holds only lowercase letters, digits and underscores, so it needs no quoting.
  pqxx::nontransaction tx(admin);
  tx.exec("CREATE DATABASE " + pgName_);
  url_ = WithDatabase(PgBaseUrl(), pgName_);
}

// FORCE ends sessions still connected, which would otherwise make the drop fail. Errors are
// printed and not thrown, because an exception leaving a destructor would end the whole test run.
// For SQLite pgName_ is empty and removing the directory is enough.
TestDatabase::~TestDatabase() {
  if (!pgName_.empty()) {
    try {
      pqxx::connection admin(PgBaseUrl());
      pqxx::nontransaction tx(admin);
      tx.exec("DROP DATABASE IF EXISTS " + pgName_ + " WITH (FORCE)");
    } catch (const std::exception& error) {
      std::fprintf(stderr, "could not drop test database %s: %s\n", pgName_.c_str(), error.what());
    }
  }
  std::error_code ignored;
  std::filesystem::remove_all(dir_, ignored);
}

std::unique_ptr<backendsvc::Database> TestDatabase::Open() const { return backendsvc::OpenDatabase(url_); }

// TAVRO_SOURCE_DIR from the environment wins over the path compiled in, so a moved source tree can
// still be found.
std::filesystem::path FixtureContent() {
  const char* source = std::getenv("TAVRO_SOURCE_DIR");
  std::filesystem::path root = source ? source : TAVRO_SOURCE_DIR_FALLBACK;
  return root / "tests/backend/fixtures/content";
}

std::filesystem::path ShippedContent() {
  const char* source = std::getenv("TAVRO_SOURCE_DIR");
  std::filesystem::path root = source ? source : TAVRO_SOURCE_DIR_FALLBACK;
  return root / "content/server";
}

// The key is written with spaces before it and a newline after it, so it equals kServiceKey only
// once the reader strips whitespace. A restart finds the file and reuses it.
std::string BackendProcess::ServiceKeyFile() const {
  const auto file = db_.dir() / "service.key";
  if (!std::filesystem::exists(file)) {
    std::ofstream out(file);
    out << "  " << kServiceKey << "\n";
  }
  return file.string();
}

BackendProcess::BackendProcess(const TestDatabase& db, std::vector<std::string> extraArgs)
    : db_(db), extraArgs_(std::move(extraArgs)) {
  Start();
}

BackendProcess::~BackendProcess() {
  if (pid_ > 0) Terminate();
}

// May be called again after Kill or Terminate to restart on the same database and signing key
// path. The port can differ each time and api_ is replaced, so a reference taken from api()
// earlier must not be kept.
void BackendProcess::Start() {
  std::vector<std::string> args = {TAVRO_BACKEND_BINARY,
                                   "--listen",
                                   "127.0.0.1:0",
                                   "--db",
                                   db_.url(),
                                   "--key",
                                   (db_.dir() / "signing.key").string(),
                                   "--pwhash-memory",
                                   "8192",
                                   "--pwhash-ops",
                                   "1",
                                   "--rate-limit",
                                   "0",
                                   "--service-key-file",
                                   ServiceKeyFile()};
  if (std::find(extraArgs_.begin(), extraArgs_.end(), "--log-level") == extraArgs_.end()) {
    args.insert(args.end(), {"--log-level", "warn"});
  }
  // Only the first start seeds. A restarted server therefore works with the content already in the
  // database.
  if (!seeded_) {
    args.push_back("--seed");
    args.push_back(FixtureContent().string());
    seeded_ = true;
  }
  args.insert(args.end(), extraArgs_.begin(), extraArgs_.end());
  // Everything the child needs is prepared before fork: only async-signal-safe calls after it.
  std::vector<char*> argv;
  // The pointers refer into the strings of args, so args must stay unchanged until execv. The
  // array has to end with a null pointer.
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  const std::string logPath = (db_.dir() / "backend.log").string();
  int out[2];
  // O_CLOEXEC closes both pipe ends when the child executes the server. The copy dup2 puts on
  // stdout does not inherit the flag and stays open.
  if (pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);  // never outlive a test run that dies
    dup2(out[1], STDOUT_FILENO);
    // Opened for appending, so the output of earlier starts survives a restart.
    int log = open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (log >= 0) dup2(log, STDERR_FILENO);
    execv(argv[0], argv.data());
    // Reached only when execv fails. _exit skips the exit handlers and stdio buffers copied from
    // the parent, and the closed pipe sends the parent into its failure branch below.
    _exit(127);
  }
  // The parent must give up its write end. Otherwise read would never report end of file after the
  // child died, and the loop would hang.
  close(out[1]);
  std::string line;
  char c = 0;
  while (read(out[0], &c, 1) == 1) {
    if (c != '\n') {
      line.push_back(c);
      continue;
    }
    // Leaves the loop with the line intact for the port parsing below. A metrics line is noticed
    // only if it comes before this one.
    if (line.starts_with("listening on ")) break;
    if (line.starts_with("metrics on ")) metricsPort_ = std::stoi(line.substr(line.rfind(':') + 1));
    line.clear();
  }
  close(out[0]);
  auto colon = line.rfind(':');
  // Also reached when the pipe closed before the expected line came. The child is reaped and pid_
  // reset, so no later call signals a stale process id.
  if (!line.starts_with("listening on ") || colon == std::string::npos) {
    int status = 0;
    waitpid(pid_, &status, 0);
    pid_ = -1;
    throw std::runtime_error("tavro-backend did not start; see " + (db_.dir() / "backend.log").string());
  }
  port_ = std::stoi(line.substr(colon + 1));
  api_ = std::make_unique<HttpApiClient>(port_);
}

// Waiting after the signal reaps the child, so the process is really gone on return. With pid_ at
// -1, a second call or the destructor does nothing.
void BackendProcess::Kill() {
  if (pid_ <= 0) return;
  api_.reset();
  kill(pid_, SIGKILL);
  int status = 0;
  waitpid(pid_, &status, 0);
  pid_ = -1;
}

// Returns the raw status from waitpid, to be read with WIFEXITED and WEXITSTATUS: on Linux an exit
// code of 1 arrives as 256. It is -1 when no process was running. The wait has no time limit.
int BackendProcess::Terminate() {
  if (pid_ <= 0) return -1;
  api_.reset();  // close the idle keep-alive connection
  kill(pid_, SIGTERM);
  int status = 0;
  waitpid(pid_, &status, 0);
  pid_ = -1;
  return status;
}

std::optional<int> BackendProcess::TerminateWithin(std::chrono::milliseconds limit) {
  if (pid_ <= 0) return std::nullopt;
  api_.reset();
  kill(pid_, SIGTERM);
  const auto deadline = std::chrono::steady_clock::now() + limit;
  int status = 0;
  // With WNOHANG, waitpid returns 0 while the child still runs, so this polls every 10 ms. At the
  // deadline Kill() takes over, which needs pid_ still set. No value is also returned when there
  // was no process to stop.
  while (waitpid(pid_, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() >= deadline) {
      Kill();
      return std::nullopt;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  pid_ = -1;
  return status;
}

std::pair<int, std::string> RunAdmin(const std::vector<std::string>& args) {
  std::string command = std::string(TAVRO_BACKEND_BINARY) + " admin";
  for (const auto& arg : args) {
    std::string quoted = "'";
    // Each argument is put in single quotes for the shell, and a quote inside it closes, escapes
    // and reopens them: it's becomes 'it'\''s'.
    for (char c : arg) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    command += " " + quoted + "'";
  }
  command += " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) throw std::runtime_error("popen failed");
  std::string output;
  char buffer[4096];
  while (std::size_t n = fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
  int status = pclose(pipe);
  // -1 stands for a command that did not exit normally. The output includes stderr, merged by the
  // redirection above.
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

// Throws on any status but 200, so a test stops here and does not go on with missing ids. The
// tickets come straight from the registration answer, without a separate login.
Player RegisterPlayer(ApiClient& api, const std::string& username, const std::string& password) {
  ApiResult result =
      api.Post("/v1/accounts", {{"username", username}, {"password", password}, {"email", username + "@example.com"}});
  if (result.status != 200) throw std::runtime_error("registering " + username + " failed: " + result.body.dump());
  return Player{username, result.body["playerId"], result.body["sessionTicket"], result.body["deviceToken"]};
}

// Uses the same hash cost, rate limit and service key as the flags BackendProcess passes, so both
// ways of running the service behave alike in these respects.
backendsvc::BackendSettings FastSettings() {
  backendsvc::BackendSettings settings;
  settings.hashCost = backendsvc::PasswordHashCost{8192, 1};
  settings.rateLimitPerSecond = 0;
  settings.hashParallel = 4;
  settings.hashQueue = 64;
  settings.serviceKey = kServiceKey;
  return settings;
}

std::unique_ptr<backendsvc::BackendService> StartInProcess(const TestDatabase& db, backendsvc::BackendSettings settings,
                                                           std::shared_ptr<const backendsvc::Clock> clock) {
  spdlog::set_level(spdlog::level::warn);  // request lines would drown the test output
  // A fixed seed gives every in-process service the same key pair, so tickets stay verifiable when
  // a test starts a second service on the same database.
  protocol::TicketSeed seed{};
  seed.fill(7);
  auto service = std::make_unique<backendsvc::BackendService>(db.Open(), protocol::TicketKeyPairFromSeed(seed),
                                                              settings, std::move(clock));
  // Seeds on every call, unlike BackendProcess, which seeds only on its first start.
  service->Seed(backendsvc::ReadContentDirectory(FixtureContent()));
  return service;
}

void ExpectLedgerMatchesBalances(backendsvc::Database& db) {
  backendsvc::ReadTx(db, [](backendsvc::SqlTransaction& tx) {
    // The left join keeps balances that have no ledger rows, and COALESCE counts their sum as 0. A
    // balance of 40 with entries 50 and -10 passes, while a balance of 5 with no entries is
    // reported.
    auto mismatches = tx.Query(
        "SELECT b.player_id, b.currency, b.amount, COALESCE(SUM(l.delta), 0) FROM balances b "
        "LEFT JOIN ledger l ON l.player_id = b.player_id AND l.currency = b.currency "
        "GROUP BY b.player_id, b.currency, b.amount HAVING b.amount <> COALESCE(SUM(l.delta), 0)");
    for (const auto& row : mismatches) {
      ADD_FAILURE() << "balance " << row.Text(1) << " of " << row.Text(0) << " is " << row.Text(2)
                    << " but its ledger sums to " << row.Text(3);
    }
    // The first query starts from balances and cannot see ledger rows whose balance is missing, so
    // they are counted separately.
    auto orphans = tx.Query(
        "SELECT COUNT(*) FROM ledger l WHERE NOT EXISTS (SELECT 1 FROM balances b "
        "WHERE b.player_id = l.player_id AND b.currency = l.currency)");
    EXPECT_EQ(orphans.front().Int(0), 0) << "ledger rows without a balance";
    EXPECT_EQ(tx.Query("SELECT COUNT(*) FROM balances WHERE amount < 0").front().Int(0), 0);
  });
}

std::int64_t Balance(backendsvc::Database& db, const std::string& playerId, const std::string& currency) {
  return backendsvc::ReadTx(db, [&](backendsvc::SqlTransaction& tx) -> std::int64_t {
    auto rows = tx.Query("SELECT amount FROM balances WHERE player_id = $1 AND currency = $2", {playerId, currency});
    // A player without a row for this currency reads as 0, which looks the same as an emptied
    // balance.
    return rows.empty() ? 0 : rows.front().Int(0);
  });
}

// Reads the content from the database, so the database must have been seeded before. Going through
// the admin grant and not a bare UPDATE matters to tests that check the ledger afterwards.
void Grant(backendsvc::Database& db, const std::string& playerId, const std::string& currency, std::int64_t amount) {
  auto content = backendsvc::LoadStoredContent(db);
  backendsvc::AdminGrant(db, *content, playerId, currency, amount, "test grant", 0);
}

}  // namespace tavro::backendtest
