// A real tavro-roomd process on loopback, with two clients over ENet.
#include "platform/realtime/enet_client_transport.h"
#include "platform/realtime/realtime_client.h"
#include "protocol/session_ticket.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>
#include <vector>

namespace tavro::realtime {
namespace {

// A UDP port nobody is bound to right now.
std::uint16_t FreeUdpPort() {
  const int socket = ::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  ::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(socket);
  return ntohs(address.sin_port);
}

// Runs tavro-roomd and stops it at the end of the test.
class RoomdProcess {
 public:
  RoomdProcess(const std::string& keyFile, std::uint16_t port, std::vector<std::string> flags = {}) {
    std::vector<std::string> args = {"tavro-roomd",   "--listen", "127.0.0.1:" + std::to_string(port),
                                     "--backend-key", keyFile,    "--log-level",
                                     "warn"};
    args.insert(args.end(), flags.begin(), flags.end());
    std::vector<char*> argv;
    for (auto& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    int out[2];
    if (::pipe(out) != 0) throw std::runtime_error("pipe failed");
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(out[1], STDOUT_FILENO);
      ::close(out[0]);
      ::execv(TAVRO_ROOMD_BINARY, argv.data());
      ::_exit(127);
    }
    ::close(out[1]);
    stdout_ = out[0];
  }

  ~RoomdProcess() {
    if (pid_ > 0 && !stopped_) Stop();
    ::close(stdout_);
  }

  // True once the service says it is listening, within `timeout`.
  bool WaitUntilListening(std::chrono::milliseconds timeout) {
    std::string text;
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end) {
      pollfd fd{stdout_, POLLIN, 0};
      if (::poll(&fd, 1, 50) <= 0) continue;
      char buffer[256];
      const auto n = ::read(stdout_, buffer, sizeof buffer);
      if (n <= 0) return false;
      text.append(buffer, static_cast<std::size_t>(n));
      if (text.find("listening on") != std::string::npos) return true;
    }
    return false;
  }

  // Asks the service to stop and returns its exit status.
  int Stop() {
    stopped_ = true;
    ::kill(pid_, SIGTERM);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  pid_t pid_ = -1;
  int stdout_ = -1;
  bool stopped_ = false;
};

class Notes final : public RealtimeCallbacks {
 public:
  std::optional<DisconnectCause> disconnected;
  std::vector<std::string> roomChanges;
  std::optional<ErrorCode> createFailed;
  void OnDisconnected(DisconnectCause cause) override { disconnected = cause; }
  void OnCreateRoomFailed(ErrorCode code, const std::string&) override { createFailed = code; }
  void OnRoomPropertiesUpdate(const PropertyTable& changed) override {
    for (const auto& [key, value] : changed) roomChanges.push_back(key + "=" + protocol::ToString(value));
  }
};

// Clients of one tavro-roomd started with `flags`, holding tickets signed by the backend key it trusts.
class RoomdClients {
 public:
  explicit RoomdClients(std::vector<std::string> flags)
      : keyFile_(std::filesystem::temp_directory_path() / ("roomd-key-" + std::to_string(::getpid()))),
        port_(FreeUdpPort()) {
    std::ofstream(keyFile_) << protocol::EncodeTicketKey(keys_.publicKey) << "\n";
    roomd_ = std::make_unique<RoomdProcess>(keyFile_.string(), port_, std::move(flags));
  }
  ~RoomdClients() { std::filesystem::remove(keyFile_); }

  RoomdProcess& Roomd() { return *roomd_; }

  std::string Ticket(const std::string& name) const {
    const auto unixNow =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    return protocol::SignTicket({"id-" + name, name, unixNow + 3600}, keys_.secretKey);
  }

  std::unique_ptr<RealtimeClient> Make(const std::string& name, const std::string& version) {
    auto client = std::make_unique<RealtimeClient>(
        [port = port_] { return std::make_unique<EnetClientTransport>("127.0.0.1", port); });
    client->SetAppVersion(version);
    client->SetTicket(Ticket(name));
    return client;
  }

  // Services `clients` until `done` holds, for at most 10 seconds.
  bool PumpUntil(const std::vector<RealtimeClient*>& clients, const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done() && std::chrono::steady_clock::now() < end) {
      const double now = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
      for (auto* client : clients) client->Service(now);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return done();
  }

 private:
  protocol::TicketKeyPair keys_ = protocol::TicketKeyPairFromSeed(protocol::TicketSeed{5});
  std::filesystem::path keyFile_;
  std::uint16_t port_;
  std::unique_ptr<RoomdProcess> roomd_;
  std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

TEST(EnetLoopbackTest, TwoClientsMeetThroughARealRoomdProcess) {
  const auto keys = protocol::TicketKeyPairFromSeed(protocol::TicketSeed{3});
  const auto keyFile = std::filesystem::temp_directory_path() / ("roomd-key-" + std::to_string(::getpid()));
  std::ofstream(keyFile) << protocol::EncodeTicketKey(keys.publicKey) << "\n";
  const std::uint16_t port = FreeUdpPort();
  RoomdProcess roomd(keyFile.string(), port);
  ASSERT_TRUE(roomd.WaitUntilListening(std::chrono::seconds(10)));

  const auto unixNow =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  const auto makeClient = [&](const std::string& name, const protocol::TicketSecretKey& signer) {
    auto client =
        std::make_unique<RealtimeClient>([port] { return std::make_unique<EnetClientTransport>("127.0.0.1", port); });
    client->SetAppVersion("v1.0");
    client->SetTicket(protocol::SignTicket({"id-" + name, name, unixNow + 3600}, signer));
    return client;
  };
  auto a = makeClient("Alice", keys.secretKey);
  auto b = makeClient("Bob", keys.secretKey);
  auto forger = makeClient("Mallory", protocol::TicketKeyPairFromSeed(protocol::TicketSeed{4}).secretKey);
  Notes aNotes, bNotes, forgerNotes;
  const auto aListening = a->AddCallbackTarget(aNotes);
  const auto bListening = b->AddCallbackTarget(bNotes);
  const auto forgerListening = forger->AddCallbackTarget(forgerNotes);

  const auto start = std::chrono::steady_clock::now();
  const auto pumpUntil = [&](const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done() && std::chrono::steady_clock::now() < end) {
      const double now = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      for (auto* client : {a.get(), b.get(), forger.get()}) client->Service(now);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return done();
  };

  a->Connect();
  b->Connect();
  forger->Connect();
  ASSERT_TRUE(pumpUntil([&] { return a->IsConnectedAndReady() && b->IsConnectedAndReady(); }));
  EXPECT_EQ(a->NickName(), "Alice");
  ASSERT_TRUE(pumpUntil([&] { return forgerNotes.disconnected.has_value(); }));
  EXPECT_EQ(forgerNotes.disconnected, DisconnectCause::InvalidAuthentication);

  ASSERT_TRUE(a->CreateRoom("R1\n[info] forged", {}));
  ASSERT_TRUE(pumpUntil([&] { return aNotes.createFailed.has_value(); }));
  EXPECT_EQ(aNotes.createFailed, ErrorCode::InvalidRoomName);
  ASSERT_TRUE(a->CreateRoom("Loopback", {}));
  ASSERT_TRUE(pumpUntil([&] { return a->InRoom(); }));
  ASSERT_TRUE(b->JoinRoom("Loopback"));
  ASSERT_TRUE(pumpUntil([&] { return b->InRoom() && a->CurrentRoom()->PlayerCount() == 2; }));

  std::vector<int> calls;
  b->RegisterRpc(1, "Ping", [&](const RpcArgs& args, const RpcInfo& info) {
    if (info.sender == a->LocalPlayer().actorNumber) calls.push_back(std::get<int>(args.at(0)));
  });
  for (int i = 0; i < 5; ++i) {
    a->SetRoomProperty("Round", i);
    a->Rpc(1, "Ping", RpcTarget::Others, {i});
  }
  ASSERT_TRUE(pumpUntil([&] { return calls.size() == 5 && bNotes.roomChanges.size() == 5; }));
  EXPECT_EQ(calls, (std::vector<int>{0, 1, 2, 3, 4}));
  EXPECT_EQ(bNotes.roomChanges.back(), "Round=4");
  EXPECT_EQ(b->GetPlayer(1)->nickName, "Alice");
  EXPECT_LT(std::abs(a->ServerTime() - b->ServerTime()), 0.05);

  a->Disconnect();
  ASSERT_TRUE(pumpUntil([&] { return b->IsMasterClient(); })) << "the service saw Alice go";
  // Bob leaves with writes still on their way and his client gone at once:
  // the service must hear the goodbye, end the room and free its name.
  for (int i = 0; i < 20; ++i) b->SetRoomProperty("Round", 100 + i);
  b->Disconnect();
  b.reset();
  auto carol = makeClient("Carol", keys.secretKey);
  carol->Connect();
  const auto pumpCarol = [&](const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (!done() && std::chrono::steady_clock::now() < end) {
      carol->Service(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return done();
  };
  ASSERT_TRUE(pumpCarol([&] { return carol->IsConnectedAndReady(); }));
  ASSERT_TRUE(carol->CreateRoom("Loopback", {}));
  EXPECT_TRUE(pumpCarol([&] { return carol->InRoom(); })) << "the room of the departed players still stands";
  carol->Disconnect();
  EXPECT_EQ(roomd.Stop(), 0);
  std::filesystem::remove(keyFile);
}

TEST(EnetLoopbackTest, TheProcessRefusesLongVersionsAndVersionsPastItsLimit) {
  RoomdClients roomd({"--max-app-versions", "1"});
  ASSERT_TRUE(roomd.Roomd().WaitUntilListening(std::chrono::seconds(10)));
  auto current = roomd.Make("Alice", "v1.0");
  current->Connect();
  ASSERT_TRUE(roomd.PumpUntil({current.get()}, [&] { return current->IsConnectedAndReady(); }));

  for (const std::string& version : {std::string("v2.0"), std::string(65, 'v')}) {
    SCOPED_TRACE(version);
    Notes notes;
    auto refused = roomd.Make("Bob", version);
    const auto listening = refused->AddCallbackTarget(notes);
    refused->Connect();
    ASSERT_TRUE(roomd.PumpUntil({current.get(), refused.get()}, [&] { return notes.disconnected.has_value(); }));
    EXPECT_EQ(notes.disconnected, DisconnectCause::VersionRefused);
  }

  current->Disconnect();  // waits for the service's acknowledgement: v1.0 has ended and freed its place
  auto next = roomd.Make("Carol", "v2.0");
  next->Connect();
  EXPECT_TRUE(roomd.PumpUntil({next.get()}, [&] { return next->IsConnectedAndReady() || !next->IsConnected(); }));
  EXPECT_TRUE(next->IsConnectedAndReady()) << "the departed version still holds its place";
  next->Disconnect();
  EXPECT_EQ(roomd.Roomd().Stop(), 0);
}

TEST(EnetLoopbackTest, OneTicketHoldsOneConnection) {
  RoomdClients roomd({});
  ASSERT_TRUE(roomd.Roomd().WaitUntilListening(std::chrono::seconds(10)));
  const std::string ticket = roomd.Ticket("Alice");
  Notes firstNotes;
  auto first = roomd.Make("Alice", "v1.0");
  first->SetTicket(ticket);
  const auto listening = first->AddCallbackTarget(firstNotes);
  first->Connect();
  ASSERT_TRUE(roomd.PumpUntil({first.get()}, [&] { return first->IsConnectedAndReady(); }));

  auto second = roomd.Make("Alice", "v1.0");
  second->SetTicket(ticket);
  second->Connect();
  ASSERT_TRUE(roomd.PumpUntil({first.get(), second.get()},
                              [&] { return firstNotes.disconnected.has_value() && second->IsConnectedAndReady(); }));
  EXPECT_EQ(firstNotes.disconnected, DisconnectCause::DuplicateSession);
  ASSERT_TRUE(second->CreateRoom("Solo", {}));
  EXPECT_TRUE(roomd.PumpUntil({second.get()}, [&] { return second->InRoom(); }));

  std::vector<std::unique_ptr<RealtimeClient>> extra;
  std::vector<Notes> extraNotes(40);
  std::vector<engine::Subscription> subscriptions;
  std::vector<RealtimeClient*> all = {second.get()};
  for (auto& notes : extraNotes) {
    extra.push_back(roomd.Make("Alice", "v1.0"));
    extra.back()->SetTicket(ticket);
    subscriptions.push_back(extra.back()->AddCallbackTarget(notes));
    extra.back()->Connect();
    all.push_back(extra.back().get());
  }
  const auto live = [&] {
    return std::count_if(all.begin(), all.end(), [](RealtimeClient* c) { return c->IsConnected(); });
  };
  const auto settled = [&] {
    return std::all_of(all.begin(), all.end(),
                       [](RealtimeClient* c) { return c->IsConnectedAndReady() || !c->IsConnected(); }) &&
           live() == 1;
  };
  EXPECT_TRUE(roomd.PumpUntil(all, settled)) << live() << " connections of one user are still open";
  for (auto* client : all) client->Disconnect();
  EXPECT_EQ(roomd.Roomd().Stop(), 0);
}

}  // namespace
}  // namespace tavro::realtime
