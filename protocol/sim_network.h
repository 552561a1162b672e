#pragma once

#include "protocol/messages.h"

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <queue>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace tavro::protocol {

// How one link between two endpoints behaves, each way.
struct LinkConditions {
  double latency = 0.0;  // one-way delay, seconds
  double jitter = 0.0;   // extra delay drawn uniformly from [0, jitter), seconds
  double loss = 0.0;     // probability that one transmission is lost, 0..1
};

enum class NetEventType : std::uint8_t { Connected, Message, Disconnected };

struct NetEvent {
  NetEventType type = NetEventType::Message;
  int connection = 0;
  Channel channel = Channel::Reliable;
  Packet packet;
};

// An in-process packet network driven by explicit time, for tests and the
// embedded services. Nothing moves until Advance(now) is called; then every
// packet due by `now` lands in its endpoint's inbox, in delivery order.
//
// Reliable packets arrive exactly once and in send order: a lost transmission
// is sent again one round trip later, and a packet never overtakes an earlier
// one on the same connection and direction. Unreliable packets may be lost,
// and jitter may reorder them. Every random draw comes from one generator
// seeded at construction, so a run is reproducible.
class SimNetwork {
 public:
  explicit SimNetwork(std::uint32_t seed, LinkConditions defaults = {});

  int AddEndpoint(std::string name);
  const std::string& EndpointName(int endpoint) const;

  // Conditions of the link between two endpoints, both ways.
  void SetLink(int a, int b, LinkConditions conditions);
  LinkConditions Link(int a, int b) const;

  // Opens a connection from `from` to `to`; `to` is told after one latency,
  // `from` after the answer came back (a round trip). Returns the connection id.
  int Connect(int from, int to);

  // Queues a packet from `from` to the other end of the connection. Ignored
  // when that side has closed the connection or the connection was severed.
  void Send(int connection, int from, Channel channel, Packet packet);

  // Orderly close by `from`: the other side is told after every reliable
  // packet already sent has arrived; `from` hears nothing more on it.
  void Close(int connection, int from);

  // Abrupt loss (a cable pulled): packets in flight are lost and both sides
  // are told after one latency, as if by a timeout.
  void Sever(int connection);

  void Advance(double now);
  double Now() const { return now_; }

  // The next event of the endpoint's inbox, or none.
  std::optional<NetEvent> Poll(int endpoint);

  // The endpoint at the other end of a connection from `endpoint`.
  int PeerOf(int connection, int endpoint) const;

 private:
  struct Side {
    int endpoint = 0;
    bool open = true;                // still accepts deliveries
    double lastReliableArrival = 0;  // keeps reliable packets in order
  };
  struct Connection {
    Side sides[2];
    bool severed = false;
    LinkConditions link;  // kept in step with SetLink, so a send looks nothing up
  };
  // The heap orders small keys; the events wait in slots beside it, so
  // ordering moves no packets. Fields are all eight bytes wide: a key is
  // copied as it was written, with no padding to stall on.
  struct InFlight {
    double arrival = 0;
    std::uint64_t sequence = 0;
    std::uint64_t slot = 0;
  };
  struct Later {
    bool operator()(const InFlight& a, const InFlight& b) const {
      return a.arrival != b.arrival ? a.arrival > b.arrival : a.sequence > b.sequence;
    }
  };
  struct Pending {
    int connection = 0;
    int toSide = 0;
    NetEvent event;
  };

  int SideIndex(const Connection& connection, int endpoint) const;
  double DrawDelay(const LinkConditions& link);
  bool DrawLoss(const LinkConditions& link);
  void Schedule(int connection, int toSide, double arrival, NetEvent event);

  std::mt19937 random_;
  LinkConditions defaults_;
  double now_ = 0;
  std::uint64_t nextSequence_ = 0;
  std::vector<std::string> endpointNames_;
  std::vector<std::deque<NetEvent>> inboxes_;
  std::map<std::pair<int, int>, LinkConditions> links_;
  std::vector<Connection> connections_;
  std::priority_queue<InFlight, std::vector<InFlight>, Later> inFlight_;
  std::vector<Pending> pending_;
  std::vector<std::size_t> freeSlots_;
};

}  // namespace tavro::protocol
