/*
 * Feeds hand-written JSON to the backend answer parsers and text to the deal parser, and checks
 * both what they accept and how they refuse. Most tests walk a table of inputs with the expected
 * outcome beside each. Timestamps are refused with an empty optional, malformed answers with an
 * InvalidAnswerError that locates the bad member, and deal texts with std::invalid_argument.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>

#include "game/account/deal.h"
#include "platform/backend/records.h"

namespace tavro::test {
namespace {

using nlohmann::json;

TEST(RecordsTest, TimestampsInBothForms) {
  struct Case {
    json value;
    std::optional<std::int64_t> seconds;
  };
  // The fraction of a second is dropped, so the first three rows give the same value. The rows
  // without a result fail on a day that even a leap year lacks, a missing Z, a space in place of
  // the T, and a type that is neither text nor number.
  const Case cases[] = {
      {"2024-05-01T12:00:00Z", 1714564800},
      {"2024-05-01T12:00:00.250Z", 1714564800},
      {1714564800, 1714564800},
      {"2024-02-30T00:00:00Z", std::nullopt},
      {"2024-05-01T12:00:00", std::nullopt},
      {"2024-05-01 12:00:00Z", std::nullopt},
      {true, std::nullopt},
  };
  for (const auto& c : cases) {
    const auto parsed = backend::ParseTimestamp(c.value);
    ASSERT_EQ(parsed.has_value(), c.seconds.has_value()) << c.value.dump();
    if (parsed) {
      EXPECT_EQ(parsed->time_since_epoch().count(), *c.seconds) << c.value.dump();
    }
  }
}

TEST(RecordsTest, MalformedAnswersNameTheMember) {
  struct Case {
    std::function<void(const json&)> parse;
    json answer;
    std::string message;
  };
  // The expected texts begin with the path to the member, array indexes included. The last row
  // fails at the root, where there is no path to give.
  const Case cases[] = {
      {[](const json& a) { backend::ParseInventory(a); },
       {{"inventory", {{{"itemInstanceId", "i1"}}}}},
       "/inventory/0/itemId: missing member"},
      {[](const json& a) { backend::ParseInventory(a); },
       {{"inventory", json::array()}, {"virtualCurrency", {{"SC", "ten"}}}},
       "/virtualCurrency/SC: expected integer, got string"},
      {[](const json& a) { backend::ParseStore(a); },
       {{"store", {{{"itemId", "x"}, {"virtualCurrencyPrices", {{"GC", -5}}}}}}},
       "/store/0/virtualCurrencyPrices/GC: price out of range"},
      {[](const json& a) { backend::ParseFriends(a); },
       {{"friends", {{{"friendPlayerId", "p"}, {"tags", {1}}}}}},
       "/friends/0/tags/0: expected string, got number"},
      {[](const json& a) { backend::ParseLoginResult(a); }, json::array(), "expected object, got array"},
  };
  for (const auto& c : cases) {
    try {
      c.parse(c.answer);
      ADD_FAILURE() << "accepted " << c.answer.dump();
    } catch (const backend::InvalidAnswerError& error) {
      // The message is searched for the text, so the parser may add words around it.
      EXPECT_NE(std::string(error.what()).find(c.message), std::string::npos) << error.what();
    }
  }
}

// Only the id is present in the first entry: missing tags become an empty list and a missing
// profile an empty optional. In the second, an explicit null for bannedUntil counts as absent too.
TEST(RecordsTest, FriendEntriesTolerateMissingParts) {
  const json answer = {{"friends",
                        {{{"friendPlayerId", "a"}},
                         {{"friendPlayerId", "b"},
                          {"tags", {"friend"}},
                          {"profile",
                           {{"displayName", "Bee"},
                            {"bannedUntil", nullptr},
                            {"created", "2024-05-01T12:00:00Z"},
                            {"statistics", {{"Wins", 3}}}}}}}}};
  const auto friends = backend::ParseFriends(answer);
  ASSERT_EQ(friends.size(), 2u);
  EXPECT_TRUE(friends[0].tags.empty());
  EXPECT_FALSE(friends[0].profile.has_value());
  ASSERT_TRUE(friends[1].profile.has_value());
  EXPECT_EQ(friends[1].profile->displayName, "Bee");
  EXPECT_FALSE(friends[1].profile->bannedUntil.has_value());
  EXPECT_EQ(friends[1].profile->statistics.at("Wins"), 3);
}

TEST(DealTest, TextForm) {
  using game::Deal;
  // The last two fields are the numbers behind the enums: 2 is youtube and 4 is watch.
  const Deal watch("4,GC,50,abc,2,4");
  EXPECT_EQ(watch, Deal(4, Deal::Currency::GC, 50, "abc", Deal::Type::youtube, Deal::Description::watch));
  EXPECT_EQ(watch.ToString(), "4,GC,50,abc,2,4");
  // The currency by number, written back by name; a link may hold commas.
  EXPECT_EQ(Deal("1,0,300,a,b,5,0").ToString(), "1,SC,300,a,b,5,0");
  // The first three and the last two fields have fixed places, so whatever lies between them is
  // the link, here "a,b".
  EXPECT_EQ(Deal("1,0,300,a,b,5,0").GetLink(), "a,b");

  // In order: no text, a field too few, an unknown currency, and a word where the first and then
  // the fifth field needs a number.
  for (const char* bad : {"", "4,GC,50,abc,2", "4,XX,50,abc,2,4", "x,GC,50,abc,2,4", "4,GC,50,abc,two,4"}) {
    EXPECT_THROW(Deal{bad}, std::invalid_argument) << bad;
  }
}

}  // namespace
}  // namespace tavro::test
