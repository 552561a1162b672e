// libFuzzer target for the backend's request handling: any method, path, query
// and body reaches BackendService::Handle, in-process on a scratch SQLite file,
// and always gets a JSON answer with a sane status, the code of a refusal, and
// never an internal error. Input layout: one byte picks the method, then the
// path (with query) up to the first newline, then the body. A signed-in
// player's ticket is attached when the second byte is odd.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "protocol/session_ticket.h"
#include "services/backend/backend_service.h"
#include "services/backend/server_content.h"
#include "services/backend/storage/sqlite_database.h"

namespace {

using namespace tavro::backendsvc;

struct Target {
  std::unique_ptr<BackendService> service;
  std::string ticket;
};

Target& Fixture() {
  static Target target = [] {
    const auto dir = std::filesystem::temp_directory_path() / ("tavro-backend-fuzz-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    BackendSettings settings;
    settings.hashCost = PasswordHashCost{8192, 1};
    settings.rateLimitPerSecond = 0;
    Target t;
    t.service = std::make_unique<BackendService>(std::make_unique<SqliteDatabase>(dir / "fuzz.sqlite"),
                                                 tavro::protocol::GenerateTicketKeyPair(), settings);
    const auto content = std::filesystem::path(__FILE__).parent_path().parent_path() / "tests/backend/fixtures/content";
    t.service->Seed(ReadContentDirectory(content));
    HttpRequest reg{
        "POST",     "/v1/accounts", {}, {}, R"({"username":"fuzzer","password":"password1","email":"f@example.com"})",
        "127.0.0.1"};
    t.ticket = nlohmann::json::parse(t.service->Handle(reg).body).at("sessionTicket");
    return t;
  }();
  return target;
}

void Fail(const std::string& what, const HttpRequest& request, const HttpResponse& response) {
  std::fprintf(stderr, "%s: %s %s -> %d %s\n", what.c_str(), request.method.c_str(), request.path.c_str(),
               response.status, response.body.c_str());
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const char* kMethods[] = {"GET", "POST", "PATCH", "DELETE", "PUT"};
  if (size < 2) return 0;
  Target& target = Fixture();
  const std::string input(reinterpret_cast<const char*>(data + 2), size - 2);
  const auto newline = input.find('\n');
  std::string target_path = input.substr(0, newline);

  HttpRequest request;
  request.method = kMethods[data[0] % 5];
  request.remoteAddress = "127.0.0.1";
  if (data[1] & 1) request.headers["Authorization"] = "Bearer " + target.ticket;
  const auto question = target_path.find('?');
  request.path = target_path.substr(0, question);
  if (question != std::string::npos) {
    std::string query = target_path.substr(question + 1);
    const auto eq = query.find('=');
    request.query[query.substr(0, eq)] = eq == std::string::npos ? "" : query.substr(eq + 1);
  }
  if (newline != std::string::npos) request.body = input.substr(newline + 1);

  const HttpResponse response = target.service->Handle(request);
  if (response.status < 200 || response.status > 599) Fail("status out of range", request, response);
  if (response.contentType != "application/json") return 0;  // /metrics
  const auto answer = nlohmann::json::parse(response.body, nullptr, false);
  if (answer.is_discarded()) Fail("answer is not JSON", request, response);
  if (response.status >= 400 && (!answer.is_object() || !answer.contains("code")))
    Fail("refusal without a code", request, response);
  if (response.status >= 500) Fail("internal error", request, response);
  return 0;
}
