/*
 * Drives ConnectGate by hand with made-up addresses and times, so no sockets or waiting are
 * needed. A source asks for a cookie, presents it, and is then looked up with Proven, which is how
 * the tests see whether a presentation was accepted. They cover the binding to address and port,
 * expiry, malformed input and the bound on remembered sources.
 */
#include "services/roomd/connect_gate.h"

#include <gtest/gtest.h>

namespace tavro::roomd {
namespace {

using protocol::HandshakeKind;

// Asks `gate` for a cookie for `source` at `now` and presents it at `presentedAt`.
void AskAndPresent(ConnectGate& gate, const SourceAddress& source, double now, double presentedAt) {
  // Being void, this helper can use ASSERT; a failure there ends the helper but not the calling
  // test.
  const auto reply = gate.OnHandshake(source, protocol::EncodeCookieRequest(), now);
  ASSERT_TRUE(reply.has_value());
  const auto cookie = protocol::DecodeCookie(HandshakeKind::CookieReply, *reply);
  ASSERT_TRUE(cookie.has_value());
  EXPECT_FALSE(gate.OnHandshake(source, protocol::EncodeCookie(HandshakeKind::CookiePresentation, *cookie), presentedAt)
                   .has_value())
      << "a presentation is never answered";
}

TEST(ConnectGateTest, ACookieProvesOnlyItsOwnSourceWithinItsLifetime) {
  ConnectGate gate(10, 16);
  const SourceAddress alice{0x0100007f, 40000};
  const SourceAddress sameHostOtherPort{0x0100007f, 40001};
  EXPECT_FALSE(gate.Proven(alice, 0));

  // Presented at 2 with a lifetime of 10, the proof runs to 12, hence the checks at 11.9 and 12.1.
  AskAndPresent(gate, alice, 1, 2);
  EXPECT_TRUE(gate.Proven(alice, 2));
  EXPECT_TRUE(gate.Proven(alice, 11.9));
  EXPECT_FALSE(gate.Proven(alice, 12.1)) << "a presentation proves its source for one lifetime";
  EXPECT_FALSE(gate.Proven(sameHostOtherPort, 2));

  // Issue yields a valid cookie directly, so only the differing port can be the reason for
  // refusal.
  const auto cookie = gate.Issue(alice, 1);
  gate.OnHandshake(sameHostOtherPort, protocol::EncodeCookie(HandshakeKind::CookiePresentation, cookie), 3);
  EXPECT_FALSE(gate.Proven(sameHostOtherPort, 3)) << "a cookie was accepted from another port";
}

TEST(ConnectGateTest, ACookieIsGoodForTheRestOfItsSlotAndTheNextOnly) {
  ConnectGate gate(10, 16);
  const SourceAddress late{0x0200007f, 1000};
  const SourceAddress stale{0x0300007f, 1000};
  // Slots are 10 long: 9 falls in slot 0, 19.5 in slot 1 and 20.5 in slot 2. A cookie thus works
  // for between one and two slot lengths, depending on when it was issued.
  AskAndPresent(gate, late, 9, 19.5);  // issued in slot 0, presented in slot 1
  EXPECT_TRUE(gate.Proven(late, 19.5));
  AskAndPresent(gate, stale, 9, 20.5);  // presented in slot 2
  EXPECT_FALSE(gate.Proven(stale, 20.5));
}

TEST(ConnectGateTest, RequestsSmallerThanTheReplyAndMalformedCookiesGetNothing) {
  ConnectGate gate(10, 16);
  const SourceAddress source{0x0100007f, 5};
  const auto request = protocol::EncodeCookieRequest();
  const auto reply = gate.OnHandshake(source, request, 0);
  ASSERT_TRUE(reply.has_value());
  // A reply no larger than its request keeps the service from multiplying traffic towards a source
  // address that was faked.
  EXPECT_LE(reply->size(), request.size());
  const std::vector<std::uint8_t> shortRequest(request.begin(), request.begin() + protocol::kCookieReplyBytes - 1);
  EXPECT_FALSE(gate.OnHandshake(source, shortRequest, 0).has_value());

  auto presentation = protocol::EncodeCookie(HandshakeKind::CookiePresentation, gate.Issue(source, 0));
  presentation.push_back(0);
  gate.OnHandshake(source, presentation, 0);
  EXPECT_FALSE(gate.Proven(source, 0)) << "a presentation of the wrong size was accepted";
  auto forged = gate.Issue(source, 0);
  // Size and kind stay right and one bit of the MAC changes, so the MAC check alone must refuse
  // it.
  forged.mac[0] ^= 0x80;
  gate.OnHandshake(source, protocol::EncodeCookie(HandshakeKind::CookiePresentation, forged), 0);
  EXPECT_FALSE(gate.Proven(source, 0));
  gate.OnHandshake(source, protocol::EncodeCookie(HandshakeKind::CookieReply, gate.Issue(source, 0)), 0);
  EXPECT_FALSE(gate.Proven(source, 0)) << "a reply sent back counted as a presentation";
}

TEST(ConnectGateTest, TheGateRemembersABoundedNumberOfSources) {
  ConnectGate gate(10, 2);
  const SourceAddress a{1, 1}, b{2, 2}, c{3, 3};
  AskAndPresent(gate, a, 0, 0);
  AskAndPresent(gate, b, 0, 0);
  // At 1 both places are held until 10. The third source still gets its cookie, but its proof is
  // not recorded and the earlier ones are not pushed out.
  AskAndPresent(gate, c, 1, 1);
  EXPECT_FALSE(gate.Proven(c, 1)) << "the table grew past its bound";
  EXPECT_TRUE(gate.Proven(a, 1));
  AskAndPresent(gate, c, 11, 11);  // a and b have expired and make room
  EXPECT_TRUE(gate.Proven(c, 11));
}

}  // namespace
}  // namespace tavro::roomd
