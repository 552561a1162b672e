/*
 * Simulates connections between endpoints with latency, jitter and loss. Sending, connecting and
 * closing compute an arrival time and put an event into a heap; Advance moves the due ones to the
 * inboxes, from which Poll takes them. The random draws share one generator, so adding, removing
 * or reordering a draw changes the rest of a seeded run.
 */
#include "protocol/sim_network.h"

#include <algorithm>
#include <stdexcept>

namespace tavro::protocol {
namespace {

// A reliable packet that keeps getting lost is delivered after this many tries,
// so that a link with loss close to 1 still terminates.
constexpr int kMaxTransmissions = 32;

// Orders the pair, so that (2, 1) and (1, 2) name the same link.
std::pair<int, int> LinkKey(int a, int b) { return {std::min(a, b), std::max(a, b)}; }

}  // namespace

SimNetwork::SimNetwork(std::uint32_t seed, LinkConditions defaults) : random_(seed), defaults_(defaults) {}

// The returned id indexes both endpointNames_ and inboxes_, so the two must grow together.
int SimNetwork::AddEndpoint(std::string name) {
  endpointNames_.push_back(std::move(name));
  inboxes_.emplace_back();
  return static_cast<int>(endpointNames_.size()) - 1;
}

const std::string& SimNetwork::EndpointName(int endpoint) const { return endpointNames_.at(endpoint); }

// Open connections carry their own copy of the conditions and are updated too. Events already
// scheduled keep their arrival times.
void SimNetwork::SetLink(int a, int b, LinkConditions conditions) {
  links_[LinkKey(a, b)] = conditions;
  for (Connection& connection : connections_) {
    if (LinkKey(connection.sides[0].endpoint, connection.sides[1].endpoint) == LinkKey(a, b)) {
      connection.link = conditions;
    }
  }
}

LinkConditions SimNetwork::Link(int a, int b) const {
  const auto it = links_.find(LinkKey(a, b));
  return it == links_.end() ? defaults_ : it->second;
}

// Side 0 is the caller and side 1 the called endpoint. With a latency of 0.1 and no jitter, side 1
// hears after 0.1 s and side 0 after 0.2 s.
int SimNetwork::Connect(int from, int to) {
  if (from < 0 || to < 0 || from >= static_cast<int>(inboxes_.size()) || to >= static_cast<int>(inboxes_.size())) {
    throw std::out_of_range("SimNetwork::Connect: unknown endpoint");
  }
  Connection connection;
  connection.sides[0].endpoint = from;
  connection.sides[1].endpoint = to;
  connection.link = Link(from, to);
  connections_.push_back(connection);
  const int id = static_cast<int>(connections_.size()) - 1;
  const LinkConditions link = connection.link;
  const double there = now_ + DrawDelay(link);
  const double back = there + DrawDelay(link);
  Schedule(id, 1, there, NetEvent{NetEventType::Connected, id, Channel::Reliable, nullptr});
  Schedule(id, 0, back, NetEvent{NetEventType::Connected, id, Channel::Reliable, nullptr});
  // Keeps a reliable packet sent during the handshake from arriving before the Connected event of
  // its side.
  connections_[id].sides[0].lastReliableArrival = back;
  connections_[id].sides[1].lastReliableArrival = there;
  return id;
}

int SimNetwork::SideIndex(const Connection& connection, int endpoint) const {
  if (connection.sides[0].endpoint == endpoint) return 0;
  if (connection.sides[1].endpoint == endpoint) return 1;
  throw std::invalid_argument("SimNetwork: endpoint " + std::to_string(endpoint) + " is not on that connection");
}

int SimNetwork::PeerOf(int connection, int endpoint) const {
  const Connection& c = connections_.at(connection);
  return c.sides[1 - SideIndex(c, endpoint)].endpoint;
}

double SimNetwork::DrawDelay(const LinkConditions& link) {
  double delay = link.latency;
  // Without jitter no number is drawn, so the setting also shifts the later draws.
  if (link.jitter > 0) delay += std::uniform_real_distribution<double>(0.0, link.jitter)(random_);
  return delay;
}

bool SimNetwork::DrawLoss(const LinkConditions& link) {
  return link.loss > 0 && std::uniform_real_distribution<double>(0.0, 1.0)(random_) < link.loss;
}

// Stores the event in a free slot, or a new one, and puts its key on the heap. The sequence number
// lets events with equal arrival times come out in the order they were scheduled.
void SimNetwork::Schedule(int connection, int toSide, double arrival, NetEvent event) {
  std::size_t slot = 0;
  if (freeSlots_.empty()) {
    slot = pending_.size();
    pending_.push_back(Pending{connection, toSide, std::move(event)});
  } else {
    slot = freeSlots_.back();
    freeSlots_.pop_back();
    pending_[slot] = Pending{connection, toSide, std::move(event)};
  }
  inFlight_.push(InFlight{arrival, nextSequence_++, slot});
}

void SimNetwork::Send(int connection, int from, Channel channel, Packet packet) {
  Connection& c = connections_.at(connection);
  const int fromSide = SideIndex(c, from);
  const int toSide = 1 - fromSide;
  if (c.severed || !c.sides[fromSide].open) return;
  const LinkConditions& link = c.link;
  NetEvent event{NetEventType::Message, connection, channel, std::move(packet)};
  if (channel == Channel::Unreliable) {
    if (DrawLoss(link)) return;
    Schedule(connection, toSide, now_ + DrawDelay(link), std::move(event));
    return;
  }
  double sentAt = now_;
  // At most 31 losses are drawn. With latency 0.05 and jitter 0.01, each one delays the sending by
  // 0.11 s.
  for (int attempt = 1; attempt < kMaxTransmissions && DrawLoss(link); ++attempt) {
    sentAt += 2 * link.latency + link.jitter;  // the sender notices the missing ack and resends
  }
  Side& to = c.sides[toSide];
  // Never earlier than the previous reliable arrival; at a tie the sequence number keeps the
  // order.
  const double arrival = std::max(sentAt + DrawDelay(link), to.lastReliableArrival);
  to.lastReliableArrival = arrival;
  Schedule(connection, toSide, arrival, std::move(event));
}

void SimNetwork::Close(int connection, int from) {
  Connection& c = connections_.at(connection);
  const int fromSide = SideIndex(c, from);
  if (c.severed || !c.sides[fromSide].open) return;
  // The other side may still send until it hears of the close, but Advance drops what arrives
  // here.
  c.sides[fromSide].open = false;
  const LinkConditions& link = c.link;
  Side& to = c.sides[1 - fromSide];
  const double arrival = std::max(now_ + DrawDelay(link), to.lastReliableArrival);
  to.lastReliableArrival = arrival;
  Schedule(connection, 1 - fromSide, arrival,
           NetEvent{NetEventType::Disconnected, connection, Channel::Reliable, nullptr});
}

void SimNetwork::Sever(int connection) {
  Connection& c = connections_.at(connection);
  if (c.severed) return;
  c.severed = true;
  const LinkConditions& link = c.link;
  for (int side = 0; side < 2; ++side) {
    // A side that closed earlier is not told again.
    if (!c.sides[side].open) continue;
    Schedule(connection, side, now_ + link.latency,
             NetEvent{NetEventType::Disconnected, connection, Channel::Reliable, nullptr});
  }
}

void SimNetwork::Advance(double now) {
  now_ = std::max(now_, now);
  while (!inFlight_.empty() && inFlight_.top().arrival <= now_) {
    const std::size_t slot = inFlight_.top().slot;
    inFlight_.pop();
    // The slot may be freed before its event is used because nothing in this loop schedules.
    freeSlots_.push_back(slot);
    Pending& next = pending_[slot];
    Connection& c = connections_[next.connection];
    Side& to = c.sides[next.toSide];
    const NetEventType type = next.event.type;
    // Severing stops messages only, since the Disconnected events must still get through.
    if (!to.open || (type == NetEventType::Message && c.severed)) {
      next.event.packet.reset();  // a dropped packet is let go at once
      continue;
    }
    // Ends deliveries to this side, so a second Disconnected, as after Close and then Sever, is
    // dropped.
    if (type == NetEventType::Disconnected) to.open = false;
    inboxes_[to.endpoint].push_back(std::move(next.event));
  }
}

std::optional<NetEvent> SimNetwork::Poll(int endpoint) {
  auto& inbox = inboxes_.at(endpoint);
  if (inbox.empty()) return std::nullopt;
  NetEvent event = std::move(inbox.front());
  inbox.pop_front();
  return event;
}

}  // namespace tavro::protocol
