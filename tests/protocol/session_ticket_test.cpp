/*
 * Signs session tickets with keys made from fixed seeds and checks that verifying returns the
 * payload, or nullopt for anything altered, foreign or expired. Each test gets a fresh fixture
 * with one ticket signed by the key pair of seed 7. The ticket text is a body and a signature
 * joined by a dot, which the tampering test takes apart.
 */
#include "protocol/session_ticket.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace tavro::protocol {
namespace {

TicketSeed SeedOf(std::uint8_t value) {
  TicketSeed seed{};
  seed.fill(value);
  return seed;
}

class SessionTicketTest : public ::testing::Test {
 protected:
  // Declaration order matters: text is signed from the two members above it.
  TicketKeyPair keys = TicketKeyPairFromSeed(SeedOf(7));
  SessionTicket ticket{"A1B2C3", "Ünïcode \"name\"", 1'700'003'600};
  std::string text = SignTicket(ticket, keys.secretKey);
};

TEST_F(SessionTicketTest, SignedTicketVerifiesUntilItExpires) {
  EXPECT_EQ(VerifyTicket(text, keys.publicKey, ticket.expires - 1), ticket);
  // The expiry second itself is already too late: 1700003599 passes, 1700003600 does not.
  EXPECT_EQ(VerifyTicket(text, keys.publicKey, ticket.expires), std::nullopt);
}

TEST_F(SessionTicketTest, TwoTicketsOfTheSamePayloadDiffer) {
  const std::string again = SignTicket(ticket, keys.secretKey);
  // Tickets therefore cannot be compared by their text, only by what they verify to.
  EXPECT_NE(again, text);
  EXPECT_EQ(VerifyTicket(again, keys.publicKey, ticket.expires - 1), ticket);
}

TEST_F(SessionTicketTest, TamperedOrForeignTicketsAreRefused) {
  const auto dot = text.find('.');
  std::string flippedBody = text;
  // Picks a letter that differs from the present one, so the text surely changes.
  flippedBody[dot / 2] = flippedBody[dot / 2] == 'A' ? 'B' : 'A';
  std::string flippedSignature = text;
  flippedSignature[dot + 5] = flippedSignature[dot + 5] == 'A' ? 'B' : 'A';
  // A ticket signed by someone else, claiming a later expiry.
  const auto forger = TicketKeyPairFromSeed(SeedOf(8));
  SessionTicket longer = ticket;
  longer.expires += 100'000;
  const std::string forged = SignTicket(longer, forger.secretKey);
  // Someone else's body glued to our valid signature.
  const std::string spliced = forged.substr(0, forged.find('.')) + text.substr(dot);

  const std::string cases[] = {flippedBody, flippedSignature,
                               forged,      spliced,
                               "",          ".",
                               "no-dot",    text.substr(0, dot),
                               text + "x",  text.substr(0, text.size() - 2)};
  for (const auto& candidate : cases) {
    // Ten seconds before expiry, so a refusal cannot be due to the time.
    EXPECT_EQ(VerifyTicket(candidate, keys.publicKey, ticket.expires - 10), std::nullopt) << candidate;
  }
}

TEST_F(SessionTicketTest, KeysRoundTripThroughTextAndWrongSizesThrow) {
  EXPECT_EQ(DecodeTicketPublicKey(EncodeTicketKey(keys.publicKey)), keys.publicKey);
  EXPECT_EQ(DecodeTicketSecretKey(EncodeTicketKey(keys.secretKey)), keys.secretKey);
  // Well-formed text, but a secret key's length is not a public key's.
  EXPECT_THROW(DecodeTicketPublicKey(EncodeTicketKey(keys.secretKey)), std::invalid_argument);
  EXPECT_THROW(DecodeTicketPublicKey("not base64!"), std::invalid_argument);
  const auto fresh = GenerateTicketKeyPair();
  EXPECT_NE(fresh.publicKey, keys.publicKey);
  EXPECT_TRUE(VerifyTicket(SignTicket(ticket, fresh.secretKey), fresh.publicKey, 0).has_value());
}

}  // namespace
}  // namespace tavro::protocol
