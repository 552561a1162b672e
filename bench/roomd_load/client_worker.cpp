/*
 * Plays a batch of game clients against a room service from one thread and times how long probes
 * take to come back. `RunWorker` fixes the order: `Settle` gets the clients into rooms,
 * `AwaitStart` holds them there until a start time arrives, `Play` sends scheduled traffic, and
 * `Leave` disconnects. The clients share one ENet host, and `Serve` turns its events into stage
 * changes through the `On` overloads. Each service probe is paired with a UDP probe to a local
 * echo server, which gives a round trip without the service to compare with. Counts and round
 * trips gather in `figures_`, limited mostly by the measuring window.
 */
#include "bench/roomd_load/client_worker.h"

#include "bench/roomd_load/figures.h"
#include "protocol/codec.h"
#include "protocol/connect_cookie.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <enet/enet.h>
#include <fmt/format.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <queue>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace tavro::roomd_load {
namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
using namespace protocol;

// Only calls of this method are timed when they come back; `On` for `RpcCall` drops calls of any
// other name, `kCallMethod` included.
constexpr const char* kProbeMethod = "LoadProbe";
constexpr const char* kCallMethod = "LoadCall";
constexpr const char* kAppVersion = "load";
// Handshake datagrams go out beside ENet's protocol, so nothing retransmits a lost one unless
// `Settle` sends it again.
constexpr auto kHandshakeResend = 250ms;
constexpr auto kCookieTimeout = 3s;
// A cookie is good for one to two of the service's slots (10 s by default);
// a fresh one is fetched well before that for connections started later.
constexpr auto kCookieRefresh = 5s;
constexpr auto kLateReplies = 300ms;  // replies to the last probes of the window still count
constexpr auto kGoodbyeWait = 1s;
// Caps each sleep in `Settle` and `Play`, so ENet's acknowledgements and resends are seen to about
// every millisecond even when no traffic is due.
constexpr auto kLongestWait = 1ms;
constexpr int kSocketBufferBytes = 4 << 20;
// Only the first five reasons are kept as text; `figures_.failed` still counts the rest.
constexpr std::size_t kFailureNotes = 5;

// Seat 0 goes from Introducing through Creating to InRoom. The other seats go from Introducing
// through AwaitingCreator and Joining to InRoom, because they can't join before the creator has
// made the room.
enum class Stage { Waiting, Connecting, Introducing, Creating, AwaitingCreator, Joining, InRoom, Failed };

struct Client {
  // Counts across the whole run, not within `clients_`, so that nicknames built from it differ
  // between workers with different rooms.
  int index = 0;  // within the run
  int room = 0;
  int seat = 0;  // 0 creates the room
  Stage stage = Stage::Waiting;
  // Belongs to the ENet host; null until `StartConnect`.
  ENetPeer* peer = nullptr;
  // Known only once `JoinedRoom` arrives. View ids and the probe check are derived from it, so
  // nothing that uses them may be sent earlier.
  int actor = 0;
  // Also the position on the circle: each update turns by 0.1 rad, so about 63 updates make one
  // lap.
  int transformsSent = 0;
  int callsSent = 0;
  int kills = 0;
};

enum class Action { Transform, Call, Property, Probe };

// One planned send. After it is performed, `Play` moves `at` on by one period and queues it again,
// so each client has at most one entry per action.
struct Due {
  Clock::time_point at;
  // Position in `clients_`, not `Client::index`.
  int client = 0;
  Action action = Action::Transform;
  // With `std::greater` this puts the earliest entry on top of the priority queue, which would
  // otherwise yield the latest.
  bool operator>(const Due& other) const { return at > other.at; }
};

double Milliseconds(Clock::duration span) { return std::chrono::duration<double, std::milli>(span).count(); }

// 20 per second gives 50 ms. The rate must be above zero, which `Play` ensures by never scheduling
// other rates.
Clock::duration Period(double perSecond) {
  return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / perSecond));
}

// Owns the ENet host and the echo socket, and ENet peers hold pointers to its clients, hence no
// copying. It must be used from a single thread, since nothing here is locked.
class Worker {
 public:
  explicit Worker(const WorkerPlan& plan) : plan_(plan), random_(plan.seed) {
    if (enet_initialize() != 0) throw std::runtime_error("ENet failed to initialise");
    const int count = plan.rooms * plan.traffic.clientsPerRoom;
    // One host, and so one UDP socket, carries all clients, with one peer slot for each. The two
    // channels are the reliable one (0) and the unreliable one (1); the zeros leave bandwidth
    // unlimited.
    host_ = enet_host_create(nullptr, static_cast<std::size_t>(count), 2, 0, 0);
    if (host_ == nullptr || enet_address_set_host(&server_, plan.host.c_str()) != 0) {
      throw std::runtime_error("cannot open a socket towards the room service at " + plan.host);
    }
    server_.port = plan.port;
    // Must be in place before the first service call, or cookie replies would be parsed as ENet
    // packets and never reach `cookie_`.
    host_->intercept = &Worker::InterceptDatagram;
    enet_socket_set_option(host_->socket, ENET_SOCKOPT_RCVBUF, kSocketBufferBytes);
    enet_socket_set_option(host_->socket, ENET_SOCKOPT_SNDBUF, kSocketBufferBytes);
    OpenEchoSocket();
    // Sized once and never resized afterwards, because `peer->data` points at the elements.
    clients_.resize(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
      Client& client = clients_[static_cast<std::size_t>(i)];
      // With `firstRoom` 4 and 10 clients per room, i = 23 gives room 6, seat 3 and index 63.
      client.room = plan.firstRoom + i / plan.traffic.clientsPerRoom;
      client.seat = i % plan.traffic.clientsPerRoom;
      client.index = client.room * plan.traffic.clientsPerRoom + client.seat;
    }
    figures_.clients = count;
  }

  ~Worker() {
    if (echo_ >= 0) ::close(echo_);
    if (host_ != nullptr) enet_host_destroy(host_);
    enet_deinitialize();
  }

  Worker(const Worker&) = delete;
  Worker& operator=(const Worker&) = delete;

  // Connects every client and puts it in its room, or gives up on it.
  void Settle() {
    const auto begin = Clock::now();
    const auto deadline =
        begin + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(plan_.connectTimeoutSeconds));
    // Clients start in array order, so the creator of a room, seat 0, starts connecting before its
    // joiners.
    std::size_t next = 0;
    RequestCookie();
    while (Clock::now() < deadline && Unsettled() > 0) {
      const auto now = Clock::now();
      if (cookie_ && now - cookieAt_ > kCookieRefresh) {
        cookie_.reset();
        RequestCookie();
      }
      if (!cookie_) {
        // Measured from `RequestCookie`; the resends below don't move `cookieRequestedAt_`, so the
        // three seconds cover all attempts for one cookie together.
        if (now - cookieRequestedAt_ > kCookieTimeout) {
          for (auto& client : clients_) Fail(client, "the service did not answer the connect handshake");
          break;
        }
        if (now - lastHandshake_ >= kHandshakeResend) SendHandshake(EncodeCookieRequest());
      } else {
        // A lost presentation would keep ENet's connect attempts out.
        if (Pending() > 0 && now - lastHandshake_ >= kHandshakeResend) Present();
        while (next < clients_.size() && Pending() < plan_.maxPendingConnects) StartConnect(clients_[next++]);
      }
      enet_host_flush(host_);
      Serve(now);
      Wait(kLongestWait, -1);
    }
    for (auto& client : clients_) {
      // Clients that failed earlier pass through here too, but `Fail` returns at once for them and
      // they are not counted twice.
      if (client.stage != Stage::InRoom) {
        Fail(client, fmt::format("not in a room after {} s", plan_.connectTimeoutSeconds));
      }
    }
    for (const auto& client : clients_) figures_.inRooms += client.stage == Stage::InRoom ? 1 : 0;
  }

  // Keeps the connections served until the parent's start time arrives on `controlFd`.
  Clock::time_point AwaitStart(int controlFd) {
    std::string line;
    for (;;) {
      Serve(Clock::now());
      enet_host_flush(host_);
      // Waking every 5 ms keeps ENet answering the service while the parent gets its other workers
      // ready.
      if (Wait(5ms, controlFd)) {
        // Reading byte by byte stops right behind the newline and leaves anything after it in the
        // pipe.
        char c = 0;
        while (::read(controlFd, &c, 1) == 1 && c != '\n') line.push_back(c);
        // The number is nanoseconds on the steady clock, so the parent has to take it from the
        // same clock on the same machine. If the parent closes the pipe without sending a line,
        // `std::stoll` throws on the empty string.
        return Clock::time_point(std::chrono::nanoseconds(std::stoll(line)));
      }
    }
  }

  // Sends the players' traffic from `start` through the warm-up and the window.
  void Play(Clock::time_point start) {
    const Traffic& traffic = plan_.traffic;
    windowFrom_ =
        start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(traffic.warmupSeconds));
    windowTo_ =
        windowFrom_ + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(traffic.seconds));
    // Property changes are configured as an interval, the others as rates: a `propertySeconds` of
    // 5 becomes 0.2 per second. `RateOf` must apply the same conversion.
    const std::pair<Action, double> rates[] = {{Action::Transform, traffic.transformsPerSecond},
                                               {Action::Call, traffic.callsPerSecond},
                                               {Action::Property, 1.0 / traffic.propertySeconds},
                                               {Action::Probe, traffic.probesPerSecond}};
    for (int i = 0; i < static_cast<int>(clients_.size()); ++i) {
      if (clients_[static_cast<std::size_t>(i)].stage != Stage::InRoom) continue;
      for (const auto& [action, rate] : rates) {
        // Written as a negation so that NaN is skipped as well as zero; the division below needs a
        // positive rate.
        if (!(rate > 0)) continue;
        // A random first send within one period, 0 to 50 ms at 20 per second, keeps the clients
        // from all sending at the same instant. The plan's seed drives the draw.
        std::uniform_real_distribution<double> phase(0.0, 1.0 / rate);
        schedule_.push(
            Due{start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(phase(random_))), i,
                action});
      }
    }
    bool opened = false;
    bool closed = false;
    const auto stopAt = windowTo_ + kLateReplies;
    for (auto now = Clock::now(); now < stopAt; now = Clock::now()) {
      // ENet's totals have been running since the first connection, so they are cleared when the
      // window opens and read when it closes, before the wait for late replies adds to them.
      if (!opened && now >= windowFrom_) {
        opened = true;
        host_->totalReceivedData = 0;
        host_->totalReceivedPackets = 0;
      }
      if (opened && !closed && now >= windowTo_) {
        closed = true;
        figures_.bytesReceived = host_->totalReceivedData;
        figures_.datagramsReceived = host_->totalReceivedPackets;
      }
      // `now` stays fixed during this loop, so it ends once every entry has moved past it.
      while (!schedule_.empty() && schedule_.top().at <= now && now < windowTo_) {
        Due due = schedule_.top();
        schedule_.pop();
        Client& client = clients_[static_cast<std::size_t>(due.client)];
        // Not queued again, so a client that failed drops out of the schedule for good.
        if (client.stage != Stage::InRoom) continue;
        Perform(client, due.action, now);
        // Counts from the planned time, not from `now`, which holds the rate after a delay: at 100
        // per second, a pass that comes 25 ms late sends the planned message and the two that fell
        // due since.
        due.at += Period(RateOf(due.action));
        schedule_.push(due);
      }
      enet_host_flush(host_);
      DrainEcho(Clock::now());
      Serve(Clock::now());
      // Sleeps until the next window edge or send, whichever is first. Once the window has closed,
      // the edge lies in the past and the clamp gives 0, so late replies are polled for without
      // sleeping.
      auto wake = opened ? windowTo_ : windowFrom_;
      if (!schedule_.empty() && now < windowTo_) wake = std::min(wake, schedule_.top().at);
      Wait(std::clamp<Clock::duration>(wake - Clock::now(), 0ns, kLongestWait), -1);
    }
    figures_.windowSeconds = traffic.seconds;
  }

  // Closes every connection, waiting briefly for the service to let them go.
  void Leave() {
    for (auto& client : clients_) {
      if (client.peer != nullptr && client.peer->state == ENET_PEER_STATE_CONNECTED) {
        enet_peer_disconnect(client.peer, 0);
      }
    }
    const auto end = Clock::now() + kGoodbyeWait;
    ENetEvent event;
    const Servicing scope(this);
    // Events are handled here rather than in `Serve`, so the disconnects that end a run are not
    // recorded as failures. A peer leaves the count once ENet has reported its disconnect, and
    // `kGoodbyeWait` bounds the wait for those that never answer.
    while (Clock::now() < end && Connected() > 0) {
      while (enet_host_service(host_, &event, 1) > 0) {
        if (event.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(event.packet);
      }
    }
  }

  const WorkerFigures& Figures() const { return figures_; }

 private:
  double RateOf(Action action) const {
    switch (action) {
      case Action::Transform: return plan_.traffic.transformsPerSecond;
      case Action::Call: return plan_.traffic.callsPerSecond;
      case Action::Property: return 1.0 / plan_.traffic.propertySeconds;
      case Action::Probe: return plan_.traffic.probesPerSecond;
    }
    return 1;
  }

  // Half open: a moment equal to `windowFrom_` counts, one equal to `windowTo_` does not.
  bool InWindow(Clock::time_point at) const { return at >= windowFrom_ && at < windowTo_; }

  std::string NickName(const Client& client) const { return fmt::format("load{}-{}", plan_.runTag, client.index); }
  std::string RoomName(int room) const { return fmt::format("load{}-room{}", plan_.runTag, room); }
  // Undoes the constructor's numbering: with `firstRoom` 4 and 10 per room, room 6 and seat 3 give
  // element 23. The room must be one of this worker's own.
  Client& Member(int room, int seat) {
    return clients_[static_cast<std::size_t>((room - plan_.firstRoom) * plan_.traffic.clientsPerRoom + seat)];
  }
  static int ViewIdOf(const Client& client) { return client.actor * kViewIdsPerActor + 1; }

  // ---- sockets ----

  void OpenEchoSocket() {
    // Non-blocking, because `DrainEcho` reads until the socket has nothing left.
    echo_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(plan_.echoPort);
    // Connecting a UDP socket sends nothing; it fixes the destination for `send` and makes the
    // kernel drop datagrams from other addresses.
    if (echo_ < 0 || ::connect(echo_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      throw std::runtime_error("cannot open the socket towards the echo server");
    }
    ::setsockopt(echo_, SOL_SOCKET, SO_RCVBUF, &kSocketBufferBytes, sizeof kSocketBufferBytes);
  }

  // Waits up to `timeout` for the service, the echo server or `extraFd`
  // (when not -1); true when `extraFd` is readable.
  bool Wait(Clock::duration timeout, int extraFd) {
    // `extraFd` stays last so that passing a count of 2 leaves it out.
    pollfd fds[3] = {{host_->socket, POLLIN, 0}, {echo_, POLLIN, 0}, {extraFd, POLLIN, 0}};
    const auto nanoseconds = std::chrono::duration_cast<std::chrono::nanoseconds>(timeout).count();
    // `ppoll` takes a `timespec`, so waits shorter than a millisecond are not rounded as they
    // would be with `poll`.
    const timespec limit{static_cast<time_t>(nanoseconds / 1'000'000'000),
                         static_cast<long>(nanoseconds % 1'000'000'000)};
    ::ppoll(fds, extraFd >= 0 ? 3 : 2, &limit, nullptr);
    // A hang-up counts as readable, so a parent that closes its end wakes `AwaitStart`.
    return extraFd >= 0 && (fds[2].revents & (POLLIN | POLLHUP)) != 0;
  }

  // ---- handshake ----

  void SendHandshake(const std::vector<std::uint8_t>& datagram) {
    ENetBuffer buffer{const_cast<std::uint8_t*>(datagram.data()), datagram.size()};
    // Uses ENet's own socket, so the service sees the handshake coming from the same address and
    // port as the connections that follow.
    enet_socket_send(host_->socket, &server_, &buffer, 1);
    lastHandshake_ = Clock::now();
  }

  void RequestCookie() {
    cookieRequestedAt_ = Clock::now();
    SendHandshake(EncodeCookieRequest());
  }

  // Needs a cookie in hand; `Settle` calls this, directly or through `StartConnect`, only while
  // `cookie_` is set.
  void Present() { SendHandshake(EncodeCookie(HandshakeKind::CookiePresentation, *cookie_)); }

  // Returning 1 tells ENet the datagram is dealt with, 0 lets ENet parse it. Handshake datagrams
  // are always kept from ENet, and so is everything from an address other than the server's.
  int Intercept() {
    const std::span<const std::uint8_t> datagram(host_->receivedData, host_->receivedDataLength);
    const bool fromServer = host_->receivedAddress.host == server_.host && host_->receivedAddress.port == server_.port;
    if (!HandshakeKindOf(datagram)) return fromServer ? 0 : 1;
    // A reply that comes while a cookie is held is dropped. One that does not decode leaves
    // `cookie_` empty, so `Settle` goes on asking.
    if (fromServer && !cookie_) {
      cookie_ = DecodeCookie(HandshakeKind::CookieReply, datagram);
      if (cookie_) cookieAt_ = Clock::now();
    }
    return 1;
  }

  // ENet's intercept hook carries no user pointer; the worker being served
  // on this thread is set around every enet_host_service call.
  static thread_local Worker* servicing;
  // Must be alive around each service call, since `InterceptDatagram` dereferences the pointer
  // unchecked. Scopes can't be nested: the inner one would clear the pointer for the outer.
  struct Servicing {
    explicit Servicing(Worker* worker) { servicing = worker; }
    ~Servicing() { servicing = nullptr; }
    Servicing(const Servicing&) = delete;
    Servicing& operator=(const Servicing&) = delete;
  };
  static int ENET_CALLBACK InterceptDatagram(ENetHost*, ENetEvent*) { return servicing->Intercept(); }

  // ---- connection stages ----

  int Pending() const {
    // Counts clients between the connect and the service's `Welcome`; `Settle` starts new ones
    // only while this is below `maxPendingConnects`.
    int count = 0;
    for (const auto& client : clients_) {
      count += client.stage == Stage::Connecting || client.stage == Stage::Introducing ? 1 : 0;
    }
    return count;
  }

  std::size_t Unsettled() const {
    std::size_t count = 0;
    for (const auto& client : clients_) count += client.stage != Stage::InRoom && client.stage != Stage::Failed ? 1 : 0;
    return count;
  }

  std::size_t Connected() const {
    std::size_t count = 0;
    for (const auto& client : clients_) {
      count += client.peer != nullptr && client.peer->state != ENET_PEER_STATE_DISCONNECTED ? 1 : 0;
    }
    return count;
  }

  void StartConnect(Client& client) {
    // The presentation leaves at once, while `enet_host_connect` only queues its command for the
    // next flush or service call, so the cookie goes out first.
    Present();
    client.peer = enet_host_connect(host_, &server_, 2, 0);
    if (client.peer == nullptr) {
      Fail(client, "ENet could not start a connection");
      return;
    }
    // This is how `Serve` finds the client an event belongs to.
    client.peer->data = &client;
    client.stage = Stage::Connecting;
  }

  void Fail(Client& client, const std::string& reason) {
    // Makes repeated failures harmless: the disconnect requested below later arrives as an event
    // and calls `Fail` again.
    if (client.stage == Stage::Failed) return;
    // Has to be read before the stage is overwritten on the next line.
    const bool creatorBeforeRoom = client.seat == 0 && client.stage != Stage::InRoom;
    client.stage = Stage::Failed;
    ++figures_.failed;
    if (figures_.failures.size() < kFailureNotes) {
      figures_.failures.push_back(fmt::format("{}: {}", NickName(client), reason));
    }
    if (client.peer != nullptr && client.peer->state == ENET_PEER_STATE_CONNECTED) enet_peer_disconnect(client.peer, 0);
    if (!creatorBeforeRoom) return;
    // Without a creator the room never comes to exist, so its joiners are failed now instead of
    // holding `Settle` until the deadline. The recursion is one level deep, as these seats are
    // never 0.
    for (int seat = 1; seat < plan_.traffic.clientsPerRoom; ++seat) {
      Fail(Member(client.room, seat), "the room's creator failed");
    }
  }

  // ---- sending ----

  void Send(Client& client, const Message& message, Channel channel = Channel::Reliable) {
    // `buffer_` keeps the encoded message after the call; the probe code reads its size to match
    // the echo datagram.
    Encode(message, buffer_);
    const bool reliable = channel == Channel::Reliable;
    ENetPacket* packet = enet_packet_create(buffer_.data(), buffer_.size(),
                                            reliable ? ENET_PACKET_FLAG_RELIABLE : ENET_PACKET_FLAG_UNSEQUENCED);
    // ENet takes over the packet only when the send succeeds; after a failure it still belongs to
    // the caller.
    if (packet != nullptr && enet_peer_send(client.peer, reliable ? 0 : 1, packet) != 0) enet_packet_destroy(packet);
    if (InWindow(Clock::now())) ++figures_.messagesSent;
  }

  void Join(Client& client) {
    client.stage = Stage::Joining;
    Send(client, JoinRoom{RoomName(client.room), {}, ""});
  }

  void Perform(Client& client, Action action, Clock::time_point now) {
    switch (action) {
      case Action::Transform: {
        // Walks a circle, so that no two updates are the same.
        const float angle = static_cast<float>(client.transformsSent++) * 0.1f;
        Send(client,
             ViewState{0,
                       0.0,
                       ViewIdOf(client),
                       {glm::vec3(std::cos(angle), 0.0f, std::sin(angle)), glm::quat(1.0f, 0.0f, 0.0f, 0.0f)}},
             Channel::Unreliable);
        break;
      }
      case Action::Call: {
        // Even-numbered calls go to All and odd ones to Others, so the two targets get equal
        // shares.
        const auto target = client.callsSent % 2 == 0 ? RpcTarget::All : RpcTarget::Others;
        Send(client, RpcCall{0,
                             0.0,
                             target,
                             0,
                             ViewIdOf(client),
                             kCallMethod,
                             {client.callsSent, 1.5f, glm::vec3(1.0f, 2.0f, 3.0f)}});
        ++client.callsSent;
        break;
      }
      case Action::Property: Send(client, PlayerPropertyChange{0, client.actor, "Kills", ++client.kills}); break;
      case Action::Probe: {
        // Taken from the pass's `now`, not from the moment of sending, so time spent earlier in
        // the pass is part of the round trip. Both probes share the stamp and so the same offset.
        const auto sent = std::chrono::duration_cast<std::chrono::nanoseconds>(now.time_since_epoch()).count();
        // Addressed to the sender's own actor so that it comes back to this client. The stamp is
        // split because it does not fit one int: 12345678901 ns travels as 12 and 345678901.
        Send(client, RpcCall{0,
                             0.0,
                             RpcTarget::Player,
                             client.actor,
                             ViewIdOf(client),
                             kProbeMethod,
                             {static_cast<int>(sent / 1'000'000'000), static_cast<int>(sent % 1'000'000'000)}});
        // The echo probe carries the same stamp in a datagram of the same size.
        std::vector<std::uint8_t> echo(std::max(buffer_.size(), sizeof sent), 0);
        std::memcpy(echo.data(), &sent, sizeof sent);
        ::send(echo_, echo.data(), echo.size(), 0);
        // Replies are judged by this same stamp, so probes sent and round trips recorded refer to
        // the same set, and their difference is the number that got no timely answer.
        if (InWindow(now)) {
          ++figures_.serviceProbesSent;
          ++figures_.echoProbesSent;
        }
        break;
      }
    }
  }

  // ---- receiving ----

  void Serve(Clock::time_point now) {
    ENetEvent event;
    const Servicing scope(this);
    // A timeout of 0 handles what is already there and returns; sleeping is left to `Wait`.
    while (enet_host_service(host_, &event, 0) > 0) {
      auto* client = static_cast<Client*>(event.peer->data);
      switch (event.type) {
        case ENET_EVENT_TYPE_CONNECT:
          if (client != nullptr) Introduce(*client);
          break;
        case ENET_EVENT_TYPE_RECEIVE:
          if (client != nullptr) Receive(*client, {event.packet->data, event.packet->dataLength}, now);
          // Only after `Receive`, whose span points into the packet.
          enet_packet_destroy(event.packet);
          break;
        case ENET_EVENT_TYPE_DISCONNECT:
          if (client != nullptr) Fail(*client, "the connection ended");
          break;
        case ENET_EVENT_TYPE_NONE: break;
      }
    }
  }

  void Introduce(Client& client) {
    client.stage = Stage::Introducing;
    const std::string nick = NickName(client);
    std::string ticket;
    if (plan_.ticketKey) {
      // The ticket's time is in Unix seconds, one hour ahead, so it needs the system clock rather
      // than the steady one used elsewhere.
      const auto unixNow =
          std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
      ticket = SignTicket({"id-" + nick, nick, unixNow + 3600}, *plan_.ticketKey);
    }
    Send(client, Hello{ticket, nick, nick, kAppVersion});
  }

  void Receive(Client& client, std::span<const std::uint8_t> bytes, Clock::time_point now) {
    // Counted before the early return below, so object states are included.
    if (InWindow(now)) ++figures_.messagesReceived;
    // Object states are most of the traffic and need no reading: the type
    // code follows the message's array header.
    if (bytes.size() >= 2 && bytes[1] == ViewState::kTypeCode) return;
    try {
      Decode(bytes, received_);
    } catch (const DecodeError& error) {
      Fail(client, std::string("undecodable message: ") + error.what());
      return;
    }
    // Handlers may send from inside the visit: `Send` encodes into `buffer_` and leaves
    // `received_` alone.
    std::visit([&](const auto& message) { On(client, message, now); }, received_);
  }

  void On(Client& client, const Welcome&, Clock::time_point) {
    if (client.seat == 0) {
      client.stage = Stage::Creating;
      Send(client, CreateRoom{RoomName(client.room), plan_.traffic.clientsPerRoom, true, true, {}, {}, {}, ""});
      return;
    }
    client.stage = Stage::AwaitingCreator;
    // Covers a joiner welcomed after the creator got in. One welcomed before waits, and the
    // creator's `JoinedRoom` handler sends it in.
    if (Member(client.room, 0).stage == Stage::InRoom) Join(client);
  }

  void On(Client& client, const JoinedRoom& joined, Clock::time_point) {
    client.stage = Stage::InRoom;
    client.actor = joined.localActor;
    if (client.seat != 0) return;
    for (int seat = 1; seat < plan_.traffic.clientsPerRoom; ++seat) {
      Client& joiner = Member(client.room, seat);
      if (joiner.stage == Stage::AwaitingCreator) Join(joiner);
    }
  }

  void On(Client& client, const OperationFailed& failed, Clock::time_point) {
    Fail(client, fmt::format("room refused ({}): {}", static_cast<int>(failed.code), failed.message));
  }

  void On(Client& client, const Goodbye& goodbye, Clock::time_point) {
    Fail(client, "closed by the service: " + goodbye.message);
  }

  void On(Client& client, const RpcCall& call, Clock::time_point now) {
    // Calls from other players reach this client too; only its own probe, with both halves of the
    // stamp, may be timed.
    if (call.method != kProbeMethod || call.sender != client.actor || call.args.size() != 2) return;
    const auto* seconds = std::get_if<int>(&call.args[0]);
    const auto* nanoseconds = std::get_if<int>(&call.args[1]);
    if (seconds == nullptr || nanoseconds == nullptr) return;
    // Widened to 64 bits before multiplying, as three seconds in nanoseconds already overflow an
    // int.
    const Clock::time_point sent(std::chrono::nanoseconds(std::int64_t{*seconds} * 1'000'000'000 + *nanoseconds));
    // Judged by when the probe was sent: a reply after the window's end still counts, while one to
    // a warm-up probe does not.
    if (InWindow(sent)) figures_.serviceRoundTripsMs.push_back(Milliseconds(now - sent));
  }

  // Takes the message types without a handler of their own. The ordinary overloads win on an exact
  // match, so a new handler must keep the same parameter list or it is passed over silently.
  template <typename Other>
  void On(Client&, const Other&, Clock::time_point) {}

  void DrainEcho(Clock::time_point now) {
    std::uint8_t datagram[2048];
    for (;;) {
      const auto length = ::recv(echo_, datagram, sizeof datagram, 0);
      // An empty socket gives -1, which ends the loop here; so does a datagram too short to hold a
      // stamp.
      if (length < static_cast<ssize_t>(sizeof(std::int64_t))) return;
      std::int64_t stamp = 0;
      std::memcpy(&stamp, datagram, sizeof stamp);
      const Clock::time_point sent{std::chrono::nanoseconds(stamp)};
      if (InWindow(sent)) figures_.echoRoundTripsMs.push_back(Milliseconds(now - sent));
    }
  }

  // A reference, so the plan must outlive the worker.
  const WorkerPlan& plan_;
  std::mt19937_64 random_;
  ENetHost* host_ = nullptr;
  ENetAddress server_{};
  int echo_ = -1;
  std::vector<Client> clients_;
  // Empty means a request is outstanding; this decides in `Settle` between asking again and
  // connecting.
  std::optional<ConnectCookie> cookie_;
  Clock::time_point cookieAt_{};
  Clock::time_point cookieRequestedAt_{};
  Clock::time_point lastHandshake_{};
  // Until `Play` sets the window, the maximum keeps `InWindow` false, so traffic from settling is
  // not counted.
  Clock::time_point windowFrom_ = Clock::time_point::max();
  Clock::time_point windowTo_ = Clock::time_point::max();
  std::priority_queue<Due, std::vector<Due>, std::greater<>> schedule_;
  Bytes buffer_;
  Message received_;
  WorkerFigures figures_;
};

thread_local Worker* Worker::servicing = nullptr;

void WriteLine(int fd, const std::string& text) {
  const std::string line = text + "\n";
  std::size_t written = 0;
  // A pipe may take only part of the line, so the rest is written in further rounds.
  while (written < line.size()) {
    const auto n = ::write(fd, line.data() + written, line.size() - written);
    if (n <= 0) throw std::runtime_error("the load tool's parent stopped listening");
    written += static_cast<std::size_t>(n);
  }
}

}  // namespace

// The parent reads two lines from `reportFd`, one when the clients have settled and one with the
// results, and between them must write the start time to `controlFd`. Errors leave as exceptions.
void RunWorker(const WorkerPlan& plan, int controlFd, int reportFd) {
  Worker worker(plan);
  worker.Settle();
  WriteLine(reportFd, ReadinessJson(worker.Figures()));
  worker.Play(worker.AwaitStart(controlFd));
  worker.Leave();
  WriteLine(reportFd, ToJson(worker.Figures()));
}

}  // namespace tavro::roomd_load
