#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "services/backend/backend_service.h"
#include "services/backend/clock.h"
#include "services/backend/settings.h"
#include "services/backend/storage/sql.h"

namespace tavro::backendtest {

using nlohmann::json;

struct ApiResult {
  int status = 0;
  json body;
  int code() const { return body.is_object() ? body.value("code", 0) : 0; }
  const json& result() const { return body.at("result"); }
};

// One way of reaching the service: over HTTP to a real process, or in-process.
class ApiClient {
 public:
  virtual ~ApiClient() = default;
  // Sends with exactly this Authorization header (none when empty).
  virtual ApiResult SendAuthorized(const std::string& method, const std::string& path, const std::string& body,
                                   const std::string& authorization) = 0;

  ApiResult Send(const std::string& method, const std::string& path, const std::string& body,
                 const std::string& ticket) {
    return SendAuthorized(method, path, body, ticket.empty() ? "" : "Bearer " + ticket);
  }

  ApiResult Get(const std::string& path, const std::string& ticket = "") { return Send("GET", path, "", ticket); }
  ApiResult Post(const std::string& path, const json& body, const std::string& ticket = "") {
    return Send("POST", path, body.dump(), ticket);
  }
  ApiResult Patch(const std::string& path, const json& body, const std::string& ticket = "") {
    return Send("PATCH", path, body.dump(), ticket);
  }
  ApiResult Delete(const std::string& path, const json& body, const std::string& ticket = "") {
    return Send("DELETE", path, body.dump(), ticket);
  }
  ApiResult Call(const std::string& function, const json& args, const std::string& ticket) {
    return Post("/v1/functions/" + function, args, ticket);
  }
};

class HttpApiClient final : public ApiClient {
 public:
  explicit HttpApiClient(int port);
  ~HttpApiClient() override;
  ApiResult SendAuthorized(const std::string& method, const std::string& path, const std::string& body,
                           const std::string& authorization) override;
  // Sends exactly these bytes as the body, with the given content type.
  ApiResult SendRaw(const std::string& method, const std::string& path, const std::string& body,
                    const std::string& ticket);
  // A GET whose answer is not JSON: status and body text.
  std::pair<int, std::string> GetText(const std::string& path);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

class InProcessApiClient final : public ApiClient {
 public:
  explicit InProcessApiClient(backendsvc::BackendService& service, std::string address = "10.0.0.1")
      : service_(service), address_(std::move(address)) {}
  ApiResult SendAuthorized(const std::string& method, const std::string& path, const std::string& body,
                           const std::string& authorization) override;
  void SetAddress(std::string address) { address_ = std::move(address); }

 private:
  backendsvc::BackendService& service_;
  std::string address_;
};

// A scratch database for one test: a SQLite file in a temp dir, or a fresh
// PostgreSQL database on the server TAVRO_TEST_PG_URL names.
class TestDatabase {
 public:
  explicit TestDatabase(const std::string& engine);
  ~TestDatabase();
  const std::string& url() const { return url_; }
  const std::filesystem::path& dir() const { return dir_; }
  std::unique_ptr<backendsvc::Database> Open() const;

 private:
  std::filesystem::path dir_;
  std::string url_;
  std::string pgName_;
};

// "sqlite" always, "postgres" when a server is configured; for test parameters.
std::vector<std::string> AllEngines();

std::filesystem::path FixtureContent();
std::filesystem::path ShippedContent();

// A real tavro-backend process on 127.0.0.1 with a port of its own choosing.
class BackendProcess {
 public:
  BackendProcess(const TestDatabase& db, std::vector<std::string> extraArgs = {});
  ~BackendProcess();
  int port() const { return port_; }
  int metricsPort() const { return metricsPort_; }
  void Start();
  void Kill();      // SIGKILL, no chance to finish anything
  int Terminate();  // SIGTERM and wait; the exit status
  // SIGTERM and wait at most `limit`: the exit status, or none when it had to be killed.
  std::optional<int> TerminateWithin(std::chrono::milliseconds limit);
  pid_t pid() const { return pid_; }
  HttpApiClient& api() { return *api_; }

 private:
  const TestDatabase& db_;
  std::vector<std::string> extraArgs_;
  pid_t pid_ = -1;
  int port_ = 0;
  int metricsPort_ = 0;
  std::unique_ptr<HttpApiClient> api_;
  bool seeded_ = false;
  std::string ServiceKeyFile() const;  // written with the test service key on first use
};

// A test run once per engine of AllEngines(); the PostgreSQL variant is skipped
// when no server is configured.
class EngineTest : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override;
};

// A real tavro-backend over a scratch database of the test's engine, and a
// direct connection to that database for setting up and checking state.
class BackendHttpTest : public EngineTest {
 protected:
  void SetUp() override;
  HttpApiClient& api() { return server_->api(); }
  // Flags the test's tavro-backend starts with.
  virtual std::vector<std::string> ServerArgs() const { return {}; }

  std::unique_ptr<TestDatabase> db_;
  std::unique_ptr<BackendProcess> server_;
  std::unique_ptr<backendsvc::Database> store_;
};

// Runs `tavro-backend admin ARGS...` and returns its exit status and output.
std::pair<int, std::string> RunAdmin(const std::vector<std::string>& args);

struct Player {
  std::string username;
  std::string playerId;
  std::string ticket;
  std::string deviceToken;
};
Player RegisterPlayer(ApiClient& api, const std::string& username, const std::string& password = "password1");

// Settings for in-process services: cheap password hashing, no rate limit,
// the test service key.
backendsvc::BackendSettings FastSettings();
std::unique_ptr<backendsvc::BackendService> StartInProcess(const TestDatabase& db, backendsvc::BackendSettings settings,
                                                           std::shared_ptr<const backendsvc::Clock> clock);

// The economy's books must balance: every balance equals the sum of its
// ledger rows, and no balance is negative.
void ExpectLedgerMatchesBalances(backendsvc::Database& db);
std::int64_t Balance(backendsvc::Database& db, const std::string& playerId, const std::string& currency);
void Grant(backendsvc::Database& db, const std::string& playerId, const std::string& currency, std::int64_t amount);

}  // namespace tavro::backendtest
