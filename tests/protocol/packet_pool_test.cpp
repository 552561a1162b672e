#include "protocol/packet_pool.h"

#include "protocol/codec.h"

#include <gtest/gtest.h>

namespace tavro::protocol {
namespace {

Message Numbered(int n) { return RpcCall{n, 0.0, RpcTarget::Others, 0, 1001, "Hit", {n, std::string(n, 'x')}}; }

TEST(PacketPoolTest, APacketStillHeldIsNeverOverwritten) {
  PacketPool pool(4);
  std::vector<Packet> held;
  // More than the pool keeps, and every one still held while the next is encoded.
  for (int n = 0; n < 10; ++n) held.push_back(pool.Encode(Numbered(n)));
  // Some are let go and their buffers refilled; the rest must be untouched.
  for (int n = 0; n < 10; n += 2) held[n].reset();
  for (int n = 10; n < 20; ++n) EXPECT_EQ(Decode(*pool.Encode(Numbered(n))), Numbered(n));
  for (int n = 1; n < 10; n += 2) EXPECT_EQ(Decode(*held[n]), Numbered(n)) << n;
}

}  // namespace
}  // namespace tavro::protocol
