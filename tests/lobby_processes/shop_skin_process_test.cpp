#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/lobby_processes/lobby_stack.h"

namespace tavro::lobby_test {
namespace {

std::string ReadFile(const std::filesystem::path& file) {
  std::ifstream in(file);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::filesystem::path ScenarioFile(const char* name) {
  return SourceDir() / "tests" / "lobby_processes" / "scenarios" / name;
}

// The whole way from an operator's grant to what another player sees: the
// coins come from `tavro-backend admin grant`, the purchase and the skin
// choice from the launcher's screens, the skin from the match's weapon sync,
// each program a process of its own.
TEST(ShopToMatch, ASkinBoughtWithGrantedGoldIsTheSkinAnotherPlayerSeesInTheMatch) {
  LobbyStack stack("shop-skin");
  ASSERT_EQ(stack.RunScenario(ScenarioFile("shop_skin_sign_up.json"), 60s), 0);
  const std::string buyer = stack.PlayerId("Buyer");
  stack.Admin({"grant", "--player", buyer, "--currency", "GC", "--amount", "150", "--reason", "shop test"});

  const int code = stack.RunScenario(ScenarioFile("shop_skin_buy_equip_play.json"), 120s);
  EXPECT_EQ(code, 0) << ReadFile(stack.Dir() / "shop_skin_buy_equip_play.out");

  // The double tap bought once: the starting gold, the grant and one debit
  // of the store's price.
  const std::string ledger = stack.Admin({"ledger", "--player", buyer});
  const std::regex goldRow(R"(\tGC\t([+-]\d+)\t)");
  std::vector<std::string> goldChanges;
  for (auto it = std::sregex_iterator(ledger.begin(), ledger.end(), goldRow); it != std::sregex_iterator(); ++it) {
    goldChanges.push_back((*it)[1]);
  }
  EXPECT_EQ(goldChanges, (std::vector<std::string>{"+20", "+150", "-120"})) << ledger;
}

}  // namespace
}  // namespace tavro::lobby_test
