/*
 * Tests the simulated network, whose clock moves only when Advance is called and whose chance
 * comes from a seed, so runs repeat exactly and take no real waiting. The tests share one pattern:
 * add endpoints, connect them, send, advance to a chosen time, then poll an endpoint until it has
 * no more events. Link conditions are latency, jitter and loss, in that order, with times in
 * seconds.
 */
#include "protocol/sim_network.h"

#include <gtest/gtest.h>

namespace tavro::protocol {
namespace {

// Packets carry their number in one byte, so runs stay below 256 packets.
Packet NumberedPacket(int n) { return std::make_shared<const Bytes>(Bytes{static_cast<std::uint8_t>(n)}); }

// Times are compared exactly, which works because every run steps its clock through the same
// additions.
struct Arrival {
  double time;
  int number;
  bool operator==(const Arrival&) const = default;
};

// Sends `count` numbered packets from a to b, one per millisecond, and records
// what b receives while time runs on for `horizon` seconds.
std::vector<Arrival> SendNumbered(std::uint32_t seed, LinkConditions link, Channel channel, int count,
                                  double horizon = 5.0) {
  SimNetwork net(seed, link);
  const int a = net.AddEndpoint("a");
  const int b = net.AddEndpoint("b");
  const int connection = net.Connect(a, b);
  std::vector<Arrival> arrivals;
  int sent = 0;
  for (double t = 0; t < horizon; t += 0.001) {
    net.Advance(t);
    // Sending starts at time 0, before b can have seen the connection. One packet goes out per
    // step, so 200 packets take 0.2 s and the rest of the horizon is left for late and resent
    // ones.
    if (sent < count) net.Send(connection, a, channel, NumberedPacket(sent++));
    while (auto event = net.Poll(b)) {
      // Skips the Connected event, which also arrives at b.
      if (event->type == NetEventType::Message) arrivals.push_back({net.Now(), (*event->packet)[0]});
    }
  }
  return arrivals;
}

TEST(SimNetworkTest, SameSeedSameRunDifferentSeedDifferentRun) {
  const LinkConditions link{0.05, 0.02, 0.2};
  EXPECT_EQ(SendNumbered(7, link, Channel::Unreliable, 200), SendNumbered(7, link, Channel::Unreliable, 200));
  EXPECT_NE(SendNumbered(7, link, Channel::Unreliable, 200), SendNumbered(8, link, Channel::Unreliable, 200));
}

TEST(SimNetworkTest, ReliableChannelDeliversEverythingInOrderDespiteLossAndJitter) {
  const LinkConditions link{0.04, 0.03, 0.3};
  const auto arrivals = SendNumbered(3, link, Channel::Reliable, 200);
  ASSERT_EQ(arrivals.size(), 200u);
  for (int i = 0; i < 200; ++i) EXPECT_EQ(arrivals[i].number, i);
  // Lost transmissions were resent at least one round trip late.
  const auto lossless = SendNumbered(3, LinkConditions{0.04, 0.03, 0.0}, Channel::Reliable, 200);
  // Delivery in order makes the last packet wait for any resend before it, so its arrival shows
  // the delay: more than 2 * 0.04 = 0.08 s behind the run without loss.
  EXPECT_GT(arrivals.back().time, lossless.back().time + 2 * link.latency);
}

TEST(SimNetworkTest, UnreliableChannelLosesSomeAndDuplicatesNone) {
  const auto arrivals = SendNumbered(5, LinkConditions{0.02, 0.0, 0.5}, Channel::Unreliable, 250);
  // Half of 250 is 125, with a standard deviation near 8, so these bounds lie about seven
  // deviations away and still catch a loss rate that is plainly wrong.
  EXPECT_GT(arrivals.size(), 70u);
  EXPECT_LT(arrivals.size(), 180u);
  std::vector<bool> seen(250, false);
  for (const auto& arrival : arrivals) {
    EXPECT_FALSE(seen[arrival.number]) << arrival.number;
    seen[arrival.number] = true;
  }
}

TEST(SimNetworkTest, PacketArrivesAfterTheLatencyAndNotBefore) {
  SimNetwork net(1, LinkConditions{0.1, 0.0, 0.0});
  const int a = net.AddEndpoint("a");
  const int b = net.AddEndpoint("b");
  const int connection = net.Connect(a, b);
  net.Advance(0.1);
  // Connected at time 0, so b hears of it at 0.1 exactly: an event is due at its time, not after
  // it.
  ASSERT_EQ(net.Poll(b)->type, NetEventType::Connected);
  net.Send(connection, b, Channel::Reliable, NumberedPacket(1));
  net.Advance(0.199);
  EXPECT_FALSE(net.Poll(a).has_value()) << "the connect answer and the packet are both a latency away";
  net.Advance(0.2);
  // Both are due at 0.2, but the connection must be announced before its first packet.
  EXPECT_EQ(net.Poll(a)->type, NetEventType::Connected);
  const auto message = net.Poll(a);
  ASSERT_TRUE(message.has_value());
  EXPECT_EQ((*message->packet)[0], 1);
}

TEST(SimNetworkTest, CloseDeliversPendingPacketsFirstAndSeverDropsThem) {
  SimNetwork net(1, LinkConditions{0.05, 0.0, 0.0});
  const int a = net.AddEndpoint("a");
  const int b = net.AddEndpoint("b");
  const int closed = net.Connect(a, b);
  const int severed = net.Connect(a, b);
  // Everything up to the Advance happens at time 0, so the two connections differ only in how they
  // end.
  net.Send(closed, a, Channel::Reliable, NumberedPacket(1));
  net.Close(closed, a);
  net.Send(severed, a, Channel::Reliable, NumberedPacket(2));
  net.Sever(severed);
  net.Advance(1.0);
  std::vector<std::pair<int, NetEventType>> atB;
  while (auto event = net.Poll(b)) atB.emplace_back(event->connection, event->type);
  // Events of the two connections interleave. Packet 1 comes before its Disconnected, while packet
  // 2 is missing because its connection was severed.
  const std::vector<std::pair<int, NetEventType>> expected = {
      {closed, NetEventType::Connected},    {severed, NetEventType::Connected},    {closed, NetEventType::Message},
      {closed, NetEventType::Disconnected}, {severed, NetEventType::Disconnected},
  };
  EXPECT_EQ(atB, expected);
  // The closing side hears nothing more; the severed side is told too.
  std::vector<std::pair<int, NetEventType>> atA;
  while (auto event = net.Poll(a)) atA.emplace_back(event->connection, event->type);
  // Nor does a hear Connected for either one: both ended at time 0, before an answer could be back
  // at 0.1.
  EXPECT_EQ(atA, (std::vector<std::pair<int, NetEventType>>{{severed, NetEventType::Disconnected}}));
}

TEST(SimNetworkTest, ChangedConditionsApplyToOpenConnectionsOfThatLinkOnly) {
  SimNetwork net(1, LinkConditions{0.01, 0.0, 0.0});
  const int a = net.AddEndpoint("a");
  const int b = net.AddEndpoint("b");
  const int c = net.AddEndpoint("c");
  const int ab = net.Connect(a, b);
  const int ac = net.Connect(a, c);
  net.Advance(1.0);
  // Drains the Connected events, so the polls below see packets only.
  for (int endpoint : {a, b, c}) {
    while (net.Poll(endpoint)) {
    }
  }
  // Named as b and a, yet the test expects the new latency in both directions, on a connection
  // opened from a.
  net.SetLink(b, a, LinkConditions{0.2, 0.0, 0.0});
  net.Send(ab, a, Channel::Reliable, NumberedPacket(1));
  net.Send(ab, b, Channel::Unreliable, NumberedPacket(2));
  net.Send(ac, a, Channel::Reliable, NumberedPacket(3));
  // 0.1 s after sending: past the 0.01 s to c, short of the 0.2 s now set between a and b.
  net.Advance(1.1);
  EXPECT_FALSE(net.Poll(b).has_value());
  EXPECT_FALSE(net.Poll(a).has_value());
  const auto toC = net.Poll(c);
  ASSERT_TRUE(toC.has_value());
  EXPECT_EQ((*toC->packet)[0], 3);
  net.Advance(1.2);
  const auto toB = net.Poll(b);
  const auto toA = net.Poll(a);
  ASSERT_TRUE(toB.has_value() && toA.has_value());
  EXPECT_EQ((*toB->packet)[0], 1);
  EXPECT_EQ((*toA->packet)[0], 2);
}

}  // namespace
}  // namespace tavro::protocol
