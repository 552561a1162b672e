/*
 * Runs the backend service behind a real HTTP server on the loopback interface and checks that
 * HttpTransport behaves like the in-process transport. LoopbackServer binds a free port, serves on
 * its own thread and is stopped by its destructor, so a test only needs its Url. One test takes a
 * phone through sign-up, a finished round and a device sign-in over the wire. The others cover a
 * port with no listener, the decoding of paths and queries by both transports, and the URLs that
 * HttpTransport refuses.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include "apps/tavro/sim/in_process_backend_transport.h"
#include "game/account/backend.h"
#include "game/account/settings.h"
#include "platform/backend/http_transport.h"
#include "platform/engine/messages.h"
#include "services/backend/http_server.h"
#include "test_support.h"

namespace tavro::test {
namespace {

using game::Backend;

// The service's HTTP server on an ephemeral loopback port, for one test.
class LoopbackServer {
 public:
  // Port 0 lets the system choose a free one, and Bind returns the number chosen. Binding happens
  // before the thread starts, so port_ is already set when the probe asks for the Url.
  explicit LoopbackServer(backendsvc::BackendService& service)
      : server_(service, backendsvc::HttpServerOptions{"127.0.0.1", 0, 8}) {
    port_ = server_.Bind();
    thread_ = std::thread([this] { server_.Run(); });
    // Serving before the test starts, so that Stop never races Run.
    backend::HttpTransport probe(Url());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (;;) {
      // A refused connection only means that the server is not accepting yet, so the exception is
      // ignored and the probe repeats every 5 milliseconds, for up to 5 seconds.
      try {
        if (probe.Send(backend::TransportRequest{"GET", "/healthz", "", "", ""}).status == 200) break;
      } catch (const backend::TransportError&) {
      }
      if (std::chrono::steady_clock::now() > deadline) {
        // Records a failure instead of throwing. An exception leaving the constructor would
        // destroy a thread that is still joinable, and that ends the whole process.
        ADD_FAILURE() << "the loopback server did not come up";
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
  // Stop has to come first, since join waits for Run to return. The join must happen before the
  // members are destroyed, because the thread uses server_.
  ~LoopbackServer() {
    server_.Stop();
    thread_.join();
  }
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_); }

 private:
  backendsvc::HttpServer server_;
  int port_ = 0;
  std::thread thread_;
};

TEST(HttpTest, APlayerSignsUpAndTheLauncherDataLoadsOverHttp) {
  TestBackend backend;
  LoopbackServer server(*backend.service);
  // Declared after the server, so the phone and its transport are gone before the server stops.
  Phone phone(backend, "A", {}, "en", std::make_shared<backend::HttpTransport>(server.Url()));
  const std::string user = UniqueName("wire");
  int inventoryLoads = 0;
  auto watch = phone.device().messages().Subscribe("OnCompleteLoadInventory", [&] { ++inventoryLoads; });

  phone.Do([&] { Backend::RegisterNewAccount(user, "password1", user + "@example.com"); });
  // The inventory message and the account info come from separate answers, so the wait asks for
  // both.
  phone.StepUntil([&] { return inventoryLoads == 1 && Backend::playerAccountInfo().has_value(); }, "the launcher data");
  phone.Settle();
  phone.Do([&] {
    EXPECT_EQ(Backend::GetUserName(), user);
    EXPECT_EQ(Backend::GetSC(), 500);
    EXPECT_TRUE(Backend::GetStoreItem("starter_pack").has_value()) << "store \"Main Shop\" reached by its path";
    EXPECT_EQ(Backend::deals().size(), 6u);
    EXPECT_TRUE(Backend::playedTime().has_value());
  });

  // A finished round reaches the backend and shows after the next inventory load.
  std::string playerId;
  phone.Do([&] { playerId = Backend::GetPlayerId(); });
  // The end of the round is recorded on the service before the phone reports the result. The
  // experience is read only after a second inventory load, since the phone's balances come from
  // there.
  backend.RecordRoundEnd(playerId, "Murder");
  phone.Do([] { Backend::FinishGame("Murder", "Won"); });
  phone.Settle();
  phone.Do([] { Backend::LoadInventory(); });
  phone.StepUntil([&] { return inventoryLoads == 2; }, "the second inventory");
  phone.Do([] { EXPECT_EQ(Backend::GetXP(), 100); });

  // The remembered login works over the wire too.
  std::optional<bool> signedIn;
  phone.Do([&] {
    // What Settings keeps as the pass after a sign-up is the device token, not the password that
    // was typed, so it goes to LoginWithDevice.
    phone.client().LoginWithDevice(
        user, *game::Settings::GetPass(), [&](backend::LoginResult) { signedIn = true; },
        [&](const backend::BackendError& error) {
          ADD_FAILURE() << error.code << " " << error.message;
          signedIn = false;
        });
  });
  phone.StepUntil([&] { return signedIn.has_value(); }, "the device sign-in");
  EXPECT_EQ(signedIn, true);
}

TEST(HttpTest, AnUnreachableServiceFailsWithAConnectionError) {
  // A port nobody listens on: bind one, then let it go.
  const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(socket, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  // An in-out argument: it gives getsockname the size of the buffer and receives the size of the
  // address written.
  socklen_t length = sizeof(address);
  ASSERT_EQ(::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length), 0);
  // The port is stored in network byte order and must be converted before it goes into the URL.
  const int port = ntohs(address.sin_port);
  ::close(socket);
  TestBackend backend;
  backend::HttpTransport::Options options;
  // Limits how long the test can hang if the connection attempt is not refused at once.
  options.connectTimeout = std::chrono::milliseconds(500);
  Phone phone(backend, "A", {}, "en",
              std::make_shared<backend::HttpTransport>("http://127.0.0.1:" + std::to_string(port), options));
  std::optional<int> code;
  phone.Do([&] {
    auto watch = Backend::OnLoginError().Subscribe([&](int error) { code = error; });
    Backend::LoginWithUsername("someone", "password1", true);
    // Waits inside Do because the subscription ends with the lambda; an error that arrived later
    // would not be seen.
    phone.StepUntil([&] { return code.has_value(); }, "the failure");
  });
  EXPECT_EQ(code, backend::error_code::kConnectionError);
}

TEST(HttpTest, PathsAndQueriesDecodeTheSameInProcessAndOverHttp) {
  TestBackend backend;
  LoopbackServer server(*backend.service);
  sim::InProcessBackendTransport inProcess(backend.service);
  backend::HttpTransport http(server.Url());
  const std::string user = UniqueName("decoder");
  // Signing up once is enough, since both transports reach the same service and the ticket is
  // valid for either.
  const backend::TransportResponse signUp = inProcess.Send(
      {"POST", "/v1/accounts", "",
       nlohmann::json{{"username", user}, {"password", "password1"}, {"email", user + "@example.com"}}.dump(), ""});
  ASSERT_EQ(signUp.status, 200) << signUp.body;
  const std::string ticket = nlohmann::json::parse(signUp.body).at("sessionTicket");

  // The decoded path or query value shows in the answer's message; "" where
  // only the agreement of the two ways is checked.
  struct Case {
    std::string path;
    std::string query;
    std::string message;
  };
  // In a path a plus sign stays as it is, while in a query it becomes a space:
  // "Main%20Shop+plus%2B" reads "Main Shop plus+". Broken escapes such as "%zz" stay as written.
  // Keys are decoded too, so "display%4Eame" is displayName, and the first of two equal keys wins.
  // A path whose bytes are not UTF-8 is refused.
  const std::vector<Case> cases = {
      {"/nowhere/Main%20Shop+plus%2Fslash%C3%A9", "", "no such endpoint: GET /nowhere/Main Shop+plus/slash\xC3\xA9"},
      {"/nowhere/bad%zz%4%", "", "no such endpoint: GET /nowhere/bad%zz%4%"},
      {"/nowhere/%u00E9", "", ""},
      {"/v1/players", "displayName=Main%20Shop+plus%2B", "no player named \"Main Shop plus+\""},
      {"/v1/players", "display%4Eame=bad%zz%4&displayName=second", "no player named \"bad%zz%4\""},
      {"/v1/players", "=skipped&&displayName=a%3Db&", "no player named \"a=b\""},
      {"/v1/stores/Main%20Shop", "", ""},
      {"/v1/stores/%FF", "", "the path is not valid UTF-8 text"},
  };
  for (const auto& c : cases) {
    const backend::TransportRequest request{"GET", c.path, c.query, "", ticket};
    const backend::TransportResponse overHttp = http.Send(request);
    const backend::TransportResponse direct = inProcess.Send(request);
    const std::string target = c.path + (c.query.empty() ? "" : "?" + c.query);
    EXPECT_EQ(direct.status, overHttp.status) << target;
    EXPECT_EQ(direct.body, overHttp.body) << target;
    if (!c.message.empty()) {
      // Only the HTTP answer is parsed, because the body was compared with the in-process one just
      // above.
      EXPECT_EQ(nlohmann::json::parse(overHttp.body).value("message", ""), c.message) << target;
    }
  }
}

// One fault per URL: the wrong scheme, no scheme, port 0, an empty host, and a path after the
// port. The constructor refuses them, before any request is made.
TEST(HttpTest, MalformedUrlsAreRefused) {
  for (const char* url :
       {"https://127.0.0.1:8080", "127.0.0.1:8080", "http://127.0.0.1:0", "http://:80", "http://host:80/path"}) {
    EXPECT_THROW(backend::HttpTransport{url}, std::invalid_argument) << url;
  }
}

}  // namespace
}  // namespace tavro::test
