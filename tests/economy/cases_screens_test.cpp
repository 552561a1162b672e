// The inventory, case and crafting screens against the embedded backend: the
// player is given coins by the operator's grant and buys what a test needs.
#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "apps/tavro/sim/embedded_services.h"
#include "game/account/backend.h"
#include "game/economy/case_element.h"
#include "game/economy/case_odds_element.h"
#include "game/economy/cases.h"
#include "game/economy/contract.h"
#include "game/economy/contract_element.h"
#include "game/economy/inventory.h"
#include "game/economy/inventory_list_element.h"
#include "game/economy/inventory_ui.h"
#include "game/economy/launcher_panels.h"
#include "game/items/item.h"
#include "game/items/items_database.h"
#include "game/match/translate_key.h"
#include "match_fixture.h"
#include "platform/engine/audio/audio_source.h"
#include "platform/engine/device.h"
#include "platform/engine/game_object.h"
#include "platform/engine/messages.h"
#include "platform/engine/ui/button.h"
#include "platform/engine/ui/text.h"
#include "services/backend/admin.h"
#include "services/backend/backend_service.h"
#include "services/backend/server_content.h"
#include "services/backend/storage/sql.h"

namespace tavro::game::testing {
namespace {

// Upper bound for a wait on the backend; a wait that reaches it fails its assertion.
constexpr double kTimeout = 15.0;

// The reveal clip each quality plays: common, rare or legendary.
constexpr std::pair<Item::QualityName, std::size_t> kRevealClipOfQuality[] = {
    {Item::QualityName::Custom, 3},      {Item::QualityName::Industrial, 3}, {Item::QualityName::Special, 4},
    {Item::QualityName::Restiracted, 4}, {Item::QualityName::Classified, 4}, {Item::QualityName::Covert, 5},
    {Item::QualityName::Rare, 5},        {Item::QualityName::Contraband, 5},
};

// Uses the test's own table rather than Cases::RevealClipIndex, so the expectation does not come
// from the code it checks. A quality missing from the table is recorded as a failure and gives an
// empty name, and the caller goes on.
std::string_view RevealClipOf(Item::QualityName quality) {
  for (const auto& [each, clip] : kRevealClipOfQuality) {
    if (each == quality) return Cases::kClipNames[clip];
  }
  ADD_FAILURE() << "no reveal clip listed for quality " << static_cast<int>(quality);
  return {};
}

TEST(CaseReveal, EachQualityPlaysTheClipOfItsGrade) {
  for (const auto& [quality, clip] : kRevealClipOfQuality) {
    EXPECT_EQ(Cases::RevealClipIndex(quality), clip) << static_cast<int>(quality);
  }
}

// Starts with one device, A, signed in to the embedded backend. Tests act as the player through
// the screens' buttons and then wait on answered_, which counts the answers of each backend call
// by name. What the screens show can be compared with the backend's own table through StoredItems.
// Actions on the device run inside the fixture's On.
class CasesScreens : public ::testing::Test {
 protected:
  CasesScreens() {
    fixture_.AddDevice("A");
    fixture_.On("A", [this] {
      playerId_ = Backend::GetPlayerId();
      // Failed calls are counted like successful ones, because the flag is ignored; this lets a
      // test wait for a refusal as well.
      answers_ = Backend::Client().OnAnswer.Subscribe([this](const std::string& call, bool) { ++answered_[call]; });
    });
  }

  sim::EmbeddedServices& Services() { return dynamic_cast<sim::EmbeddedServices&>(fixture_.harness().Services()); }
  engine::Device& Device() { return fixture_.device("A"); }
  Inventory& Screen() { return *Inventory::Instance(Device()); }
  InventoryUI& Ui() { return *Screen().ui; }
  Cases& CaseScreen() { return *Screen().cases; }
  Contract& ContractScreen() { return *Screen().contract; }
  std::string T(const char* key) { return TranslateKey(Device(), key); }

  // Buys each item with gold granted for it, then reloads the cached inventory.
  void Own(const std::vector<std::pair<std::string, std::uint32_t>>& items) {
    // One grant covers the whole list: a clothes case at 30 and a tiger skin at 80 need 110 coins.
    std::int64_t total = 0;
    for (const auto& [id, price] : items) total += price;
    const auto content = backendsvc::ParseContent(backendsvc::ReadContentDirectory(ShippedContentDir() / "server"));
    backendsvc::AdminGrant(Services().Backend().database(), content, playerId_, "GC", total, "test", 0);
    int bought = 0;
    for (const auto& [id, price] : items) {
      // Purchases go one at a time, each waiting until its own success raises the count, so the
      // backend receives them in list order.
      const int wanted = bought + 1;
      // The error callback runs after this lambda has returned, so it holds its own copy of id;
      // bought lives in the enclosing method, which waits for it.
      fixture_.On("A", [&, id = id, price = price] {
        Backend::Client().Purchase(
            "Main Shop", id, price, "GC", std::nullopt, [&](std::vector<backend::ItemInstance>) { ++bought; },
            [&, id](const backend::BackendError& error) { ADD_FAILURE() << id << ": " << error.message; });
      });
      ASSERT_TRUE(fixture_.RunUntil([&] { return bought == wanted; }, kTimeout)) << id;
    }
    Reload();
  }
  void Reload() {
    // Only an answer newer than this count ends the wait, so one from an earlier load cannot be
    // mistaken for it.
    const int before = answered_["GetInventory"];
    fixture_.On("A", [] { Backend::LoadInventory(); });
    ASSERT_TRUE(fixture_.RunUntil([&] { return answered_["GetInventory"] > before; }, kTimeout));
  }
  void OpenInventory() {
    fixture_.On("A", [&] { LauncherPanels::Instance(Device())->OpenPanel(LauncherPanel::Inventory); });
  }
  // Presses the first listed element with this server id, so with several copies of an item the
  // first is chosen. It returns straight after the press and does not touch the list again, which
  // the press may have redrawn. An id that is not listed is a failure.
  void Select(const std::string& serverId) {
    for (const auto& element : Screen().itemsElements) {
      if (element && element->elementItem->ServerId() == serverId) {
        fixture_.On("A", [&] { EXPECT_TRUE(element->button->Press()); });
        return;
      }
    }
    FAIL() << "the inventory lists no " << serverId;
  }
  void Press(const engine::Handle<engine::Button>& button) {
    fixture_.On("A", [&] { EXPECT_TRUE(button->Press()); });
  }
  // The player's items as the backend holds them: item id by instance id.
  std::map<std::string, std::string> StoredItems() {
    std::map<std::string, std::string> items;
    Services().Backend().database().RunTransaction(backendsvc::TxMode::ReadOnly, [&](backendsvc::SqlTransaction& tx) {
      // Emptied inside the transaction, so that running the callback again would start afresh
      // instead of mixing two reads.
      items.clear();
      for (const auto& row : tx.Query("SELECT instance_id, item_id FROM inventory WHERE player_id = $1", {playerId_})) {
        items[row.Text(0)] = row.Text(1);
      }
    });
    return items;
  }
  // The backend's copy of an instance goes away; the device's cached inventory keeps it.
  void ConsumeOnServer(const std::string& instance) {
    Services().Backend().database().RunTransaction(backendsvc::TxMode::ReadWrite, [&](backendsvc::SqlTransaction& tx) {
      tx.Execute("DELETE FROM inventory WHERE instance_id = $1", {instance});
    });
  }
  // The contract of the selected item, filled with the first eligible items.
  Contract& FillContract() {
    Press(Ui().itemButton);
    Contract& contract = ContractScreen();
    fixture_.On("A", [&] {
      // Slot 0 already holds the selected item. With eleven eligible items owned, nine additions
      // fill the ten slots and leave one candidate. With fewer than ten the loop stops when the
      // candidates run out, and the check on the craft button fails.
      while (contract.usedInContract.size() < Contract::kContractSlots && !contract.canBeUsedInContract.empty()) {
        contract.AddUsedInContract(contract.canBeUsedInContract.front());
      }
    });
    EXPECT_TRUE(contract.contractCraftButton->activeSelf());
    return contract;
  }
  // Asks the backend on each call, so the number is current even when the device's cached
  // inventory is not.
  int Stored(const std::string& itemId) {
    const auto items = StoredItems();
    return static_cast<int>(
        std::count_if(items.begin(), items.end(), [&](const auto& e) { return e.second == itemId; }));
  }

  MatchFixture fixture_;
  std::string playerId_;
  std::map<std::string, int> answered_;
  // Declared last and so destroyed first: its callback writes to answered_, which must still exist
  // while answers can arrive.
  engine::Subscription answers_;
};

TEST_F(CasesScreens, TheListShowsOwnedItemsWithTheirActionOrTheNoItemsPanels) {
  OpenInventory();
  EXPECT_TRUE(Ui().panelNoItemsCentral->activeSelf());
  EXPECT_TRUE(Ui().panelNoItemsRight->activeSelf());
  EXPECT_FALSE(Ui().panelItemInfo->activeSelf());
  EXPECT_EQ(Ui().inventoryCount->text(), "0 / 0");

  // Bought with the screen open, so the new rows prove that it follows the load by itself.
  Own({{"case_clothes", 30}, {"M4_Tiger", 80}});
  ASSERT_EQ(Screen().itemsElements.size(), 2u) << "the screen redrew when the inventory arrived";
  EXPECT_EQ(Ui().inventoryCount->text(), "2 / 2");
  EXPECT_FALSE(Ui().panelNoItemsCentral->activeSelf());
  EXPECT_TRUE(Ui().panelItemInfo->activeSelf());
  Select("M4_Tiger");
  EXPECT_EQ(Ui().itemButtonName->text(), T("CRAFT"));
  EXPECT_EQ(Ui().itemType->text(), T("WeaponSkin"));
  EXPECT_FALSE(CaseScreen().caseOdds->activeSelf());
  Select("case_clothes");
  EXPECT_EQ(Ui().itemButtonName->text(), T("OPEN"));
  EXPECT_EQ(Ui().itemName->text(), "Clothes Case");

  // The odds of the selected case, as the server's table gives them.
  ASSERT_TRUE(fixture_.RunUntil([&] { return answered_["GetContainerOdds"] > 0; }, kTimeout));
  std::vector<std::string> shown;
  // Rows can exist without being in use, so only active ones count as shown.
  for (const auto& row : CaseScreen().caseOddsRows) {
    if (row && row->gameObject().activeSelf()) shown.push_back(row->itemName->text() + " " + row->chance->text());
  }
  ASSERT_EQ(shown.size(), 28u);
  // The beanie weighs 400 of 6400 in all, the crown 50.
  EXPECT_EQ(shown.front(), "Guy Hat Beanie 6.25%");
  // The share is the weight over the total, to two decimals: 400 / 6400 is 6.25 %, and 50 / 6400
  // is 0.78125 %, shown as 0.78 %.
  EXPECT_EQ(shown[2], "Guy Hat Crown 0.78%");
  EXPECT_EQ(CaseScreen().caseOddsHeader->text(), T("CASE ODDS"));

  // Closed, the screen no longer follows inventory loads.
  fixture_.On("A", [&] { LauncherPanels::Instance(Device())->OpenPanel(LauncherPanel::Profile); });
  Own({{"M4_Tiger", 80}});
  // The backend now holds three items, yet the closed screen still has the two rows from before.
  EXPECT_EQ(Screen().itemsElements.size(), 2u);
}

TEST_F(CasesScreens, OddsAnsweredAfterTheCaseIsLeftAreNotShownAndAreAskedOnce) {
  Own({{"case_clothes", 30}, {"M4_Tiger", 80}});
  OpenInventory();
  auto shownRows = [&] {
    int rows = 0;
    for (const auto& row : CaseScreen().caseOddsRows) rows += row && row->gameObject().activeSelf() ? 1 : 0;
    return rows;
  };
  // Counted before the selection, so the wait below ends on an answer that arrived after it.
  const int asked = answered_["GetContainerOdds"];
  Select("case_clothes");
  Select("M4_Tiger");  // before the answer comes
  ASSERT_TRUE(fixture_.RunUntil([&] { return answered_["GetContainerOdds"] > asked; }, kTimeout));
  // Leaves time for a late answer to be drawn, if anything were to draw it.
  fixture_.RunFor(0.5);
  EXPECT_FALSE(CaseScreen().caseOdds->activeSelf());
  EXPECT_EQ(shownRows(), 0) << "the late answer is not drawn over the weapon skin";
  const int answered = answered_["GetContainerOdds"];

  // Back on the case, and on every redraw: the kept answer, no new request.
  Select("case_clothes");
  EXPECT_EQ(shownRows(), 28);
  Reload();
  Select("case_clothes");
  fixture_.RunFor(0.5);
  EXPECT_EQ(shownRows(), 28);
  EXPECT_EQ(answered_["GetContainerOdds"], answered);
}

TEST_F(CasesScreens, DecoysOfAOneItemCaseAllShowThatItem) {
  const ItemsDatabase& items = *Device().Find<ItemsDatabase>();
  // A case with a single item leaves the filler cells nothing else to show; it is the smallest
  // content from which they can be drawn.
  Case single;
  single.content = {items.GetItem("Guy_Hat_Crown")};
  fixture_.On("A", [&] { CaseScreen().Fill(&single); });
  EXPECT_EQ(CaseScreen().lastOpenedCase, &single);
  for (const auto& cell : CaseScreen().otherElements) {
    EXPECT_EQ(cell->item, single.content.front());
    EXPECT_EQ(cell->name->text(), "Guy Hat Crown");
  }
}

TEST_F(CasesScreens, TwoCasesOfOneNameOpenInTurnThenTheShop) {
  Own({{"case_weapons", 50}, {"case_weapons", 50}});
  OpenInventory();
  Select("case_weapons");
  Press(Ui().itemButton);
  Press(Ui().itemButton);  // while the unlock is in flight: nothing more is sent
  EXPECT_TRUE(CaseScreen().casePanel->activeSelf());
  EXPECT_TRUE(CaseScreen().caseLoading->activeSelf());

  std::set<std::string> revealed;
  // Each pass finds one case already being opened: the first by the button above, the second by
  // nextCaseButton at the end of the first pass. After the second no case is left, and the same
  // button leads to the shop.
  for (int opened = 1; opened <= 2; ++opened) {
    ASSERT_TRUE(fixture_.RunUntil([&] { return CaseScreen().wonItemPanel->activeSelf(); }, kTimeout)) << opened;
    // Equality and not a minimum: the doubled taps would push the count past opened if one were
    // sent as a second request.
    EXPECT_EQ(answered_["UnlockContainer"], opened);
    EXPECT_FALSE(CaseScreen().casePanel->activeSelf());
    const Item* won = CaseScreen().WonItem();
    ASSERT_NE(won, nullptr);
    EXPECT_EQ(CaseScreen().wonItemName->text(), won->Name());
    EXPECT_EQ(CaseScreen().wonElement->item, won) << "the reel stops on the granted item";
    EXPECT_EQ(Stored("case_weapons"), 2 - opened);
    // At least one, not exactly one, since both cases may grant the same item.
    EXPECT_GE(Stored(won->ServerId()), 1) << "what was revealed is what the backend granted";
    EXPECT_EQ(CaseScreen().caseOpenAudioSource->clip()->name, RevealClipOf(won->Quality()));
    revealed.insert(won->ServerId());
    Press(CaseScreen().nextCaseButton);
    fixture_.On("A", [&] { CaseScreen().OpenNextCase(); });  // a second tap: nothing more is sent
  }
  EXPECT_EQ(answered_["UnlockContainer"], 2);
  EXPECT_EQ(LauncherPanels::Instance(Device())->CurrentPanel(), LauncherPanel::Shop);
  EXPECT_FALSE(Screen().gameObject().activeSelf());
}

TEST_F(CasesScreens, ALoadWhileTheContractIsOpenRedrawsTheListBeforeTheNextCraft) {
  Own({{"M4_Tiger", 80}, {"AK47_Dragon", 120}});
  OpenInventory();
  Select("AK47_Dragon");
  Press(Ui().itemButton);
  ASSERT_TRUE(ContractScreen().contractPanel->activeSelf());
  // The backend's list no longer holds the selected item: its index is past the end.
  fixture_.On("A", [&] {
    // Changes the device's cached list in place and then sends the message that the screen redraws
    // on, just as a load returning one item would.
    auto& owned = Backend::Inventory();
    std::erase_if(owned, [](const backend::ItemInstance& each) { return each.itemId == "AK47_Dragon"; });
    Device().messages().Send("OnCompleteLoadInventory");
  });
  Press(Ui().backButton);
  // The selection still points past the one item that is left. The tap must notice this, redraw
  // the list and do nothing else, with no exception from the stale index.
  fixture_.On("A", [&] { EXPECT_NO_THROW(EXPECT_TRUE(Ui().itemButton->Press())); });
  EXPECT_FALSE(ContractScreen().contractPanel->activeSelf()) << "a tap on a stale list crafts nothing";
  ASSERT_EQ(Screen().itemsElements.size(), 1u);
  EXPECT_EQ(Ui().itemName->text(), Screen().itemsElements[0]->elementItem->Name());

  // The list is fresh now, so the same button opens a contract, with index 0, the tiger skin, in
  // its first slot.
  Press(Ui().itemButton);
  const auto& mine = Device().Find<ItemsDatabase>()->MyItems();
  EXPECT_TRUE(ContractScreen().contractPanel->activeSelf());
  ASSERT_EQ(ContractScreen().usedInContract, std::vector<int>{0});
  EXPECT_EQ(mine[0]->ServerId(), "M4_Tiger");
}

TEST_F(CasesScreens, AFailedUnlockHidesTheCasePanelAndTheNextTapSendsAgain) {
  Own({{"case_weapons", 50}});
  OpenInventory();
  Select("case_weapons");
  // Every stored item goes, but the device is not told: the screen goes on offering the case, and
  // the unlock is refused only by the backend.
  for (const auto& [instance, item] : StoredItems()) ConsumeOnServer(instance);
  // The count has to reach 2 on the second pass, which shows that the first failure did not leave
  // the button blocked.
  for (int tap = 1; tap <= 2; ++tap) {
    Press(Ui().itemButton);
    ASSERT_TRUE(fixture_.RunUntil([&] { return answered_["UnlockContainer"] == tap; }, kTimeout)) << tap;
    EXPECT_FALSE(CaseScreen().casePanel->activeSelf()) << tap;
    EXPECT_FALSE(CaseScreen().Unlocking()) << tap;
    EXPECT_FALSE(CaseScreen().wonItemPanel->activeSelf()) << tap;
  }
}

TEST_F(CasesScreens, AFailedCraftClosesItsPanelsAndAnotherCraftCanBeMade) {
  // Ten go into a contract and one is spare. When one offered instance is deleted, ten are left,
  // just enough for the second contract.
  std::vector<std::pair<std::string, std::uint32_t>> buy(11, {"AK47_Dragon", 120});
  Own(buy);
  OpenInventory();
  Select("AK47_Dragon");
  Contract& contract = FillContract();
  // One of the ten offered instances disappears without the device knowing, so the craft as a
  // whole has to be refused.
  ConsumeOnServer(contract.GetItemsInstanceIdToCraft().back());
  Press(Ui().craftButton);
  ASSERT_TRUE(fixture_.RunUntil([&] { return answered_["craftItems"] == 1; }, kTimeout));
  EXPECT_FALSE(contract.Crafting());
  EXPECT_FALSE(contract.contractPanel->activeSelf());
  EXPECT_FALSE(contract.craftedItemPanel->activeSelf());
  EXPECT_TRUE(Ui().inventoryPanel->activeSelf());
  EXPECT_EQ(Stored("AK47_Dragon"), 10) << "a refused craft takes nothing";

  // The cached list still contains the deleted instance; without a reload it could be offered
  // again and the second craft refused too.
  Reload();
  Select("AK47_Dragon");
  const std::vector<std::string> offered = FillContract().GetItemsInstanceIdToCraft();
  Press(Ui().craftButton);
  ASSERT_TRUE(fixture_.RunUntil([&] { return answered_["craftItems"] == 2; }, kTimeout));
  EXPECT_TRUE(contract.craftedItemPanel->activeSelf());
  EXPECT_NE(contract.craftedItemName->text(), T("CRAFTING..."));
  for (const std::string& instance : offered) EXPECT_FALSE(StoredItems().contains(instance)) << instance;
}

TEST_F(CasesScreens, AReloadThatReordersTheItemsWhileTheContractIsSetUpCraftsTheShownInstances) {
  std::vector<std::pair<std::string, std::uint32_t>> buy(11, {"AK47_Dragon", 120});
  Own(buy);
  OpenInventory();
  Select("AK47_Dragon");
  Contract& contract = FillContract();
  const std::vector<std::string> shown = contract.GetItemsInstanceIdToCraft();
  // The same items arrive in the other order: every index now names another instance.
  fixture_.On("A", [&] {
    // Index i becomes 10 - i among the eleven items, so a contract that kept bare indices would
    // now offer a different list.
    std::reverse(Backend::Inventory().begin(), Backend::Inventory().end());
    Device().messages().Send("OnCompleteLoadInventory");
  });
  EXPECT_EQ(contract.GetItemsInstanceIdToCraft(), shown);
  const auto before = StoredItems();
  Press(Ui().craftButton);
  ASSERT_TRUE(fixture_.RunUntil([&] { return answered_["craftItems"] == 1; }, kTimeout));
  std::set<std::string> gone;
  const auto after = StoredItems();
  for (const auto& [instance, item] : before) {
    if (!after.contains(instance)) gone.insert(instance);
  }
  EXPECT_EQ(gone, std::set<std::string>(shown.begin(), shown.end()));
}

TEST_F(CasesScreens, AContractTakesTenItemsOfOneKindAndQualityAndCraftsFromExactlyThem) {
  // Two grants per craft, so that the reveal shows items in turn.
  auto documents = backendsvc::ReadContentDirectory(ShippedContentDir() / "server");
  auto crafting = nlohmann::json::parse(documents.at("crafting"));
  for (auto& recipe : crafting["00000"]["recipes"]) recipe["grants"] = 2;
  documents["crafting"] = crafting.dump();
  // Seeded before anything is bought or crafted, so the craft at the end uses the changed recipes.
  Services().Backend().Seed(documents);

  std::vector<std::pair<std::string, std::uint32_t>> buy;
  for (int i = 0; i < 6; ++i) buy.emplace_back("AK47_Dragon", 120);
  for (int i = 0; i < 5; ++i) buy.emplace_back("AWP_Dragon", 120);
  // Six and five make eleven eligible items, one more than a contract takes; this one and the next
  // must not be listed.
  buy.emplace_back("M4_Tiger", 80);         // a weapon skin of another quality
  buy.emplace_back("Guy_Dance_Floss", 40);  // another kind
  Own(buy);
  OpenInventory();
  Select("AWP_Dragon");
  Press(Ui().itemButton);
  Contract& contract = ContractScreen();
  EXPECT_TRUE(contract.contractPanel->activeSelf());
  EXPECT_FALSE(Ui().inventoryPanel->activeSelf());
  EXPECT_EQ(contract.contractHeader->text(), T("CRAFT") + " : " + T("WeaponSkin"));
  const auto& mine = Device().Find<ItemsDatabase>()->MyItems();
  ASSERT_EQ(contract.availableContractElements.size(), 11u);
  for (const auto& entry : contract.availableContractElements) {
    EXPECT_TRUE(entry->item->ServerId() == "AK47_Dragon" || entry->item->ServerId() == "AWP_Dragon")
        << entry->item->ServerId();
  }
  ASSERT_EQ(contract.usedInContract.size(), 1u);
  EXPECT_EQ(mine[contract.usedInContract[0]]->ServerId(), "AWP_Dragon") << "the chosen item starts in slot 0";

  // Nine more: the craft button shows only with the tenth.
  int placed = 1;
  // Starting from the item already in slot 0, nine presses reach ten. An entry disappears once
  // used, so hidden ones are skipped.
  for (const auto& entry : contract.availableContractElements) {
    if (placed == 10) break;
    if (!entry->gameObject().activeSelf()) continue;
    EXPECT_FALSE(contract.contractCraftButton->activeSelf()) << placed;
    Press(entry->button);
    EXPECT_FALSE(entry->gameObject().activeSelf());
    ++placed;
  }
  EXPECT_TRUE(contract.contractCraftButton->activeSelf());
  EXPECT_FALSE(contract.contractItemsListParent->activeSelf());
  // Of eleven eligible items ten are placed, so one candidate is left and front() has something to
  // return.
  fixture_.On("A", [&] { contract.AddUsedInContract(contract.canBeUsedInContract.front()); });
  EXPECT_EQ(contract.usedInContract.size(), 10u) << "no eleventh slot";

  // A filled slot taken out hides the button again; put back, it returns.
  const int taken = contract.usedInContract[3];
  Press(contract.itemsUsedInContract[3]->button);
  EXPECT_FALSE(contract.contractCraftButton->activeSelf());
  EXPECT_EQ(contract.usedInContract.size(), 9u);
  // Slot 3 was emptied, yet slot 9 is the blank one: the items after the gap move up to close it.
  EXPECT_EQ(contract.itemsUsedInContract[9]->id, -1);
  EXPECT_TRUE(contract.itemsUsedInContract[9]->empty->activeSelf());
  fixture_.On("A", [&] { contract.AddUsedInContract(taken); });
  EXPECT_TRUE(contract.contractCraftButton->activeSelf());

  // Read before the craft, as the contract is closed afterwards and the list is needed to compare
  // with the backend.
  const std::vector<std::string> offered = contract.GetItemsInstanceIdToCraft();
  ASSERT_EQ(offered.size(), 10u);
  const auto before = StoredItems();
  Press(Ui().craftButton);
  Press(Ui().craftButton);  // while crafting: nothing more is sent
  EXPECT_EQ(contract.craftedItemName->text(), T("CRAFTING..."));
  EXPECT_FALSE(contract.craftedPanelCloser->interactable());
  ASSERT_TRUE(fixture_.RunUntil([&] { return answered_["craftItems"] > 0; }, kTimeout));
  const std::string first = contract.craftedItemName->text();
  EXPECT_NE(first, T("CRAFTING..."));
  // The panel goes through the grants in turn, so a changed name means that the second one is
  // showing.
  ASSERT_TRUE(fixture_.RunUntil([&] { return contract.craftedItemName->text() != first; }, kTimeout));
  const std::string second = contract.craftedItemName->text();
  // Two more seconds would reveal a panel that starts over with the first grant.
  fixture_.RunFor(2.0);
  EXPECT_EQ(contract.craftedItemName->text(), second) << "the panel ends on the last grant";
  EXPECT_EQ(answered_["craftItems"], 1);
  EXPECT_TRUE(contract.craftedPanelCloser->interactable());
  EXPECT_FALSE(contract.contractPanel->activeSelf());
  EXPECT_TRUE(Ui().inventoryPanel->activeSelf());

  // The backend took exactly the ten offered instances and granted the two shown.
  const auto after = StoredItems();
  std::set<std::string> gone, added;
  for (const auto& [instance, item] : before) {
    if (!after.contains(instance)) gone.insert(instance);
  }
  std::multiset<std::string> grantedNames;
  const ItemsDatabase& items = *Device().Find<ItemsDatabase>();
  // Crafting gives the next quality up, which is the following value of the enum.
  const auto nextQuality = static_cast<Item::QualityName>(static_cast<int>(items.GetItem("AWP_Dragon")->Quality()) + 1);
  for (const auto& [instance, item] : after) {
    if (before.contains(instance)) continue;
    ASSERT_NE(items.GetItem(item), nullptr) << item;
    EXPECT_EQ(items.GetItem(item)->Quality(), nextQuality) << item;
    grantedNames.insert(items.GetItem(item)->Name());
  }
  EXPECT_EQ(gone, std::set<std::string>(offered.begin(), offered.end()));
  // A multiset, so that the order of the grants does not matter while the number of each name
  // does.
  EXPECT_EQ(grantedNames, (std::multiset<std::string>{first, second}));
  EXPECT_EQ(Stored("M4_Tiger"), 1);
  EXPECT_EQ(Stored("Guy_Dance_Floss"), 1);
}

}  // namespace
}  // namespace tavro::game::testing
