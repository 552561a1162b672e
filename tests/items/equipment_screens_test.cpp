/*
 * Drives the weapon equipment screen and the character customization screen the way a player does,
 * by opening them, choosing entries and pressing buttons. A builder makes a small catalogue, and
 * the fixture creates both screens on one device that uses it. Each test first sets what the
 * player owns and, where needed, what was saved earlier, and then opens a screen, since the lists
 * and the worn parts are worked out from that state. Results are read back from the list elements,
 * the preview textures and the saved choices.
 */
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/account/save_manager.h"
#include "game/economy/customization.h"
#include "game/economy/customization_list_element.h"
#include "game/economy/equipment.h"
#include "game/economy/equipment_list_element.h"
#include "game/economy/preview_renderer.h"
#include "game/items/items_database.h"
#include "items_test_support.h"
#include "platform/engine/animation/animator.h"
#include "platform/engine/device.h"
#include "platform/engine/game_object.h"
#include "platform/engine/ui/button.h"
#include "platform/engine/ui/canvas_group.h"
#include "platform/engine/ui/text.h"

namespace tavro::game::testing {
namespace {

using Quality = Item::QualityName;
using Type = CharacterCustomization::ClothesType;

// A small catalogue: a rifle, three knives (Kabar free, Karambit with five
// skins, Hunter), and one character with two hats, three bodies and one of
// every other part.
class CatalogueBuilderForScreens {
 public:
  // Creates a record of the wanted type, fills in the common fields with texts derived from the
  // id, and hands ownership to the catalogue. The returned reference stays valid while the
  // catalogue lives: moving the unique_ptr into the list, or the list growing later, moves the
  // pointer and not the record. The tests recognise items by these texts, such as "Karambit_D
  // texture".
  template <class T>
  T& Add(const std::string& id, Quality quality, Item::ItemType type) {
    auto owned = std::make_unique<T>();
    T& item = *owned;
    item.serverId = id;
    item.itemName = id + " name";
    item.texture = id + " texture";
    item.quality = quality;
    item.type = type;
    catalogue_->records.push_back(std::move(owned));
    return item;
  }

  // The skins keep the order given here, which matters to the tests: the first is the standard
  // look, and the order also decides between skins of equal quality.
  WeaponData& Weapon(WeaponData::Name name, WeaponData::Class weaponClass,
                     const std::vector<std::pair<std::string, Quality>>& skins) {
    auto weapon = std::make_unique<WeaponData>();
    weapon->weaponName = name;
    weapon->weaponClass = weaponClass;
    weapon->previewTemplate = "Preview_" + std::string(NameOf(name));
    for (const auto& [id, quality] : skins) {
      weapon->skins.push_back(&Add<WeaponSkin>(id, quality, Item::ItemType::WeaponSkin));
    }
    catalogue_->weapons.push_back(std::move(weapon));
    return *catalogue_->weapons.back();
  }

  // Fills the one catalogue the builder holds and returns it, so it is meant to be called once per
  // builder; a second call would add every weapon and character again to the same object.
  std::shared_ptr<ItemCatalogue> Build() {
    Weapon(WeaponData::Name::AK47, WeaponData::Class::Primary, {{"AK47_Default", Quality::Custom}});
    Weapon(WeaponData::Name::Kabar, WeaponData::Class::Melee, {{"Kabar_Default", Quality::Custom}});
    Weapon(WeaponData::Name::Karambit, WeaponData::Class::Melee,
           {{"Karambit_A", Quality::Covert},
            {"Karambit_B", Quality::Industrial},
            {"Karambit_C", Quality::Covert},
            {"Karambit_D", Quality::Rare},
            {"Karambit_E", Quality::Special}});
    Weapon(WeaponData::Name::Hunter, WeaponData::Class::Melee, {{"Hunter_Default", Quality::Custom}});

    auto guy = std::make_unique<CharacterCustomization>();
    guy->serverId = "Character_Guy";
    guy->itemName = "Guy";
    guy->model = "Character_Guy";
    guy->type = Item::ItemType::Character;
    for (const auto& [id, quality] : {std::pair{"Guy_Hat_Cap", Quality::Custom}, {"Guy_Hat_Crown", Quality::Covert}}) {
      auto& hat = Add<ClothesItem>(id, quality, Item::ItemType::ClothesItem);
      hat.model = std::string(id) + "_model";
      guy->hat.push_back(&hat);
    }
    // Shared by both characters. It appends to the given part in the order of the ids, and the
    // first id becomes the item that a screen falls back to when no usable choice is stored.
    auto clothes = [&](std::vector<const ClothesSkin*>& part, const std::vector<std::pair<std::string, Quality>>& ids) {
      for (const auto& [id, quality] : ids) part.push_back(&Add<ClothesSkin>(id, quality, Item::ItemType::ClothesSkin));
    };
    clothes(guy->skin, {{"Guy_Skin_Light", Quality::Custom}});
    clothes(guy->body, {{"Guy_Body_Tshirt", Quality::Custom},
                        {"Guy_Body_Hoodie", Quality::Industrial},
                        {"Guy_Body_Suit", Quality::Classified}});
    clothes(guy->pants, {{"Guy_Pants_Jeans", Quality::Custom}});
    clothes(guy->shoes, {{"Guy_Shoes_Sneakers", Quality::Custom}});
    clothes(guy->dance, {{"Guy_Dance_Floss", Quality::Special}});
    // The plain pointer has to be taken before the move on the next line, after which guy is null.
    // The records own the character; the characters list merely refers to it.
    catalogue_->characters.push_back(guy.get());
    catalogue_->records.push_back(std::move(guy));

    // A second character that wears no pants.
    auto gal = std::make_unique<CharacterCustomization>();
    gal->serverId = "Character_Gal";
    gal->itemName = "Gal";
    gal->model = "Character_Gal";
    gal->quality = Quality::Covert;
    gal->type = Item::ItemType::Character;
    // Hat, pants and dance get no items, so those lists stay empty. The test that switches
    // characters relies on this for the categories it expects to be disabled.
    clothes(gal->skin, {{"Gal_Skin_Light", Quality::Custom}});
    clothes(gal->body, {{"Gal_Body_Dress", Quality::Custom}});
    clothes(gal->shoes, {{"Gal_Shoes_Heels", Quality::Custom}});
    catalogue_->characters.push_back(gal.get());
    catalogue_->records.push_back(std::move(gal));
    return catalogue_;
  }

 private:
  std::shared_ptr<ItemCatalogue> catalogue_ = std::make_shared<ItemCatalogue>();
};

// The screens are created after the base class has received the catalogue, and the pointers kept
// here refer to the objects that the Create calls return. Both screens work on the same device and
// the same saved choices.
class EquipmentScreensTest : public CatalogueDeviceTest {
 protected:
  EquipmentScreensTest() : CatalogueDeviceTest(CatalogueBuilderForScreens().Build()) {
    equipment_ = &Equipment::Create(device_, nullptr);
    customization_ = &Customization::Create(device_, nullptr);
  }

  // The melee list of an open screen, with the weapon `name` selected.
  void ShowKnife(WeaponData::Name name) {
    equipment_->OpenEquipment();
    equipment_->SetWeaponClass(static_cast<int>(WeaponData::Class::Melee));
    // SelectItem takes a position in the drawn list, and that position depends on what is owned,
    // so the knife is looked up by name instead of by a fixed index.
    for (std::size_t i = 0; i < equipment_->equipmentList.size(); ++i) {
      if (equipment_->equipmentList[i]->weapon->weaponName == name) equipment_->SelectItem(static_cast<int>(i));
    }
    // A fatal failure in a helper returns from the helper alone and the calling test runs on, so
    // later failures in the same test may just follow from this one.
    ASSERT_EQ(equipment_->currentWeapon->weaponName, name);
  }

  // Writes the list as text, one entry per element, so that order and lock state are compared in
  // one go: an owned skin gives "Karambit_B", a locked one "Karambit_D locked". The elements need
  // a skin, so DrawSkins has to come first.
  std::vector<std::string> EquipmentSkins() const {
    std::vector<std::string> ids;
    for (const auto& element : equipment_->equipmentList) {
      ids.push_back(element->skin->serverId + (element->lockedPanel->activeSelf() ? " locked" : ""));
    }
    return ids;
  }

  std::string PreviewTexture() const {
    // The texture is read from the model on show, so this tells what the player sees, which can
    // differ from the stored choice.
    return equipment_->currentWeaponModel->GetComponent<PreviewRenderer>()->materials.front().mainTexture;
  }

  // The screen has two separate buttons for a knife, one saying it is selected and one offering to
  // select it. Both may be hidden, so a test has to ask for each.
  bool KnifeButtonShown(bool selected) const {
    const auto& button = selected ? equipment_->ui.selectedKnifeButton : equipment_->ui.selectKnifeButton;
    return button->gameObject().activeSelf();
  }

  Equipment* equipment_ = nullptr;
  Customization* customization_ = nullptr;
};

TEST_F(EquipmentScreensTest, SkinsListOwnedByQualityLaterFirstThenLocked) {
  Own({"Karambit_A", "Karambit_B", "Karambit_C"});
  ShowKnife(WeaponData::Name::Karambit);
  equipment_->DrawSkins();

  // Karambit_B leads with the lowest quality of the three owned skins. A and C are both Covert,
  // and C, which stands later in the catalogue, goes before A. The two skins not owned follow
  // behind, whatever their quality.
  EXPECT_EQ(EquipmentSkins(), (std::vector<std::string>{"Karambit_B", "Karambit_C", "Karambit_A", "Karambit_E locked",
                                                        "Karambit_D locked"}));
  EXPECT_EQ(equipment_->ui.selectedWeaponSkinsHeader->text(), "Karambit  Skins");
  EXPECT_FALSE(equipment_->ui.weaponsPanel->activeSelf());
  // Drawing the weapons stored the first owned skin as the choice; the list opens on it.
  EXPECT_EQ(SaveManager::GetString("Karambit", "", true), "Karambit_A");
  // Position 2 is Karambit_A in the order above: B is 0, C is 1, A is 2. The stored choice is
  // found by its id, not assumed to be the first entry.
  EXPECT_EQ(equipment_->currentSelectedItem, 2);
}

TEST_F(EquipmentScreensTest, ALockedSkinIsPreviewedButNotStored) {
  Own({"Karambit_A", "Karambit_B"});
  ShowKnife(WeaponData::Name::Karambit);
  equipment_->DrawSkins();
  ASSERT_EQ(EquipmentSkins().back(), "Karambit_D locked");

  // A tap on a locked skin changes the preview and the name on show, while the saved choice stays
  // at the first owned skin, which was stored when the weapons were drawn.
  ASSERT_TRUE(equipment_->equipmentList.back()->button->Press()) << "locked skins take the tap";
  EXPECT_EQ(PreviewTexture(), "Karambit_D texture");
  EXPECT_EQ(equipment_->ui.weaponSkin->text(), "Karambit_D name");
  EXPECT_EQ(SaveManager::GetString("Karambit", "", true), "Karambit_A");

  // The same tap on an owned skin does both, which shows that the lock and not the button made the
  // difference above.
  ASSERT_TRUE(equipment_->equipmentList.front()->button->Press());
  EXPECT_EQ(PreviewTexture(), "Karambit_B texture");
  EXPECT_EQ(SaveManager::GetString("Karambit", "", true), "Karambit_B");
}

TEST_F(EquipmentScreensTest, KnifeButtonsFollowOwnershipAndTheStoredKnife) {
  Own({"Karambit_C"});
  SaveManager::SaveInt("Knife", static_cast<int>(WeaponData::Name::Karambit), true);
  struct Case {
    WeaponData::Name knife;
    Equipment::SelectionStatus status;
  };
  // One knife for each status: Hunter is not owned, Karambit is owned and stored, and Kabar is
  // free but not stored. Kabar comes last on purpose, as the steps after the loop press the button
  // for the knife still on show.
  for (const Case& c : {Case{WeaponData::Name::Hunter, Equipment::SelectionStatus::disabled},
                        Case{WeaponData::Name::Karambit, Equipment::SelectionStatus::selected},
                        Case{WeaponData::Name::Kabar, Equipment::SelectionStatus::select}}) {
    SCOPED_TRACE(std::string(NameOf(c.knife)));
    ShowKnife(c.knife);
    EXPECT_EQ(equipment_->KnifeStatus(), c.status);
    // Each button is tied to one status, so for a disabled knife both checks expect a hidden
    // button.
    EXPECT_EQ(KnifeButtonShown(true), c.status == Equipment::SelectionStatus::selected);
    EXPECT_EQ(KnifeButtonShown(false), c.status == Equipment::SelectionStatus::select);
  }

  // Kabar is shown: choosing it stores it and turns the button to "selected".
  ASSERT_TRUE(equipment_->ui.selectKnifeButton->Press());
  // The default of -1 stands for no stored value, so a missing entry cannot pass for a knife.
  EXPECT_EQ(SaveManager::GetInt("Knife", -1, true), static_cast<int>(WeaponData::Name::Kabar));
  EXPECT_TRUE(KnifeButtonShown(true));
  EXPECT_FALSE(KnifeButtonShown(false));
  // The database has to report the new knife too, so the choice reaches code outside the screen.
  EXPECT_EQ(database_->SelectedKnife(), WeaponData::Name::Kabar);

  // The melee class opens on the stored knife; a gun class hides both buttons.
  equipment_->SetWeaponClass(static_cast<int>(WeaponData::Class::Melee));
  EXPECT_EQ(equipment_->currentWeapon->weaponName, WeaponData::Name::Kabar);
  equipment_->SetWeaponClass(static_cast<int>(WeaponData::Class::Primary));
  EXPECT_FALSE(KnifeButtonShown(true));
  EXPECT_FALSE(KnifeButtonShown(false));
}

TEST_F(EquipmentScreensTest, LockedWeaponsFollowAvailableOnesAndAnUnknownClassIsRefused) {
  Own({"Karambit_C"});
  equipment_->OpenEquipment();
  equipment_->SetWeaponClass(static_cast<int>(WeaponData::Class::Melee));
  std::vector<std::string> shown;
  for (const auto& element : equipment_->equipmentList) {
    shown.push_back(std::string(NameOf(element->weapon->weaponName)) + (element->isAvailable ? "" : " locked"));
  }
  // Kabar counts as available although Own does not name it, and one owned skin is enough to make
  // the Karambit available. The rifle is absent because the list holds a single weapon class.
  EXPECT_EQ(shown, (std::vector<std::string>{"Kabar", "Karambit", "Hunter locked"}));
  EXPECT_THROW(equipment_->SetWeaponClass(3), std::out_of_range);
}

TEST_F(EquipmentScreensTest, OpeningWearsEveryStoredPartFromHatToShoesButNoDance) {
  Own({"Guy_Hat_Crown", "Guy_Body_Suit", "Guy_Dance_Floss"});
  // The key is the character's id followed directly by the name of the part: "Character_Guy" and
  // "hat" give "Character_Guyhat". Skin, pants and shoes are left without an entry, so the checks
  // below expect the first item of those parts.
  SaveManager::SaveString("Character_Guyhat", "Guy_Hat_Crown", true);
  SaveManager::SaveString("Character_Guybody", "Guy_Body_Suit", true);
  SaveManager::SaveString("Character_Guydance", "Guy_Dance_Floss", true);
  customization_->OpenCustomization();

  EXPECT_EQ(customization_->WornTexture(Type::hat), "Guy_Hat_Crown texture");
  EXPECT_EQ(customization_->WornTexture(Type::skin), "Guy_Skin_Light texture");
  EXPECT_EQ(customization_->WornTexture(Type::body), "Guy_Body_Suit texture");
  EXPECT_EQ(customization_->WornTexture(Type::pants), "Guy_Pants_Jeans texture");
  EXPECT_EQ(customization_->WornTexture(Type::shoes), "Guy_Shoes_Sneakers texture");
  // The dance is both owned and stored, so the empty texture shows that opening the screen leaves
  // this part out, not that the choice was unusable.
  EXPECT_EQ(customization_->WornTexture(Type::dance), "");
  // The hat sits on the model's head anchor.
  EXPECT_TRUE(customization_->characterItem->parent()->name() == Customization::kHeadAnchor);
}

TEST_F(EquipmentScreensTest, AStoredItemSoldAwayFallsBackToTheTypesFirstItemDrawnSelected) {
  Own({});
  // A choice saved while the item was owned stays in the save after the item is gone. Opening must
  // therefore check ownership again and not trust the stored id.
  SaveManager::SaveString("Character_Guybody", "Guy_Body_Hoodie", true);
  customization_->OpenCustomization();
  EXPECT_EQ(customization_->WornTexture(Type::body), "Guy_Body_Tshirt texture");

  customization_->SelectCategory(Type::body);
  // Fatal, because the value is used as an index on the next line and a negative one would read
  // outside the list.
  ASSERT_GE(customization_->currentSelectedItem, 0);
  // The highlighted entry has to be the item actually worn. Had the list looked up the stored
  // Hoodie instead, the highlight and the model would disagree.
  EXPECT_EQ(customization_->itemsList[customization_->currentSelectedItem]->item->serverId, "Guy_Body_Tshirt");
  EXPECT_EQ(customization_->WornTexture(Type::body), "Guy_Body_Tshirt texture");
}

TEST_F(EquipmentScreensTest, ALockedClothesItemIgnoresTapsAnOwnedOneIsWornAndStored) {
  Own({"Guy_Body_Hoodie"});
  customization_->OpenCustomization();
  customization_->SelectCategory(Type::body);
  // Owned Tshirt, Hoodie by quality, then the locked Suit.
  ASSERT_EQ(customization_->itemsList.size(), 3u);
  const auto& suit = customization_->itemsList[2];
  ASSERT_EQ(suit->item->serverId, "Guy_Body_Suit");
  ASSERT_TRUE(suit->lockedPanel->activeSelf());
  // Both values are noted before the tap, so the test asks for no change at all and does not
  // depend on what the screen had chosen on opening.
  const int selected = customization_->currentSelectedItem;
  const std::string stored = SaveManager::GetString("Character_Guybody", "", true);

  // The result of the press is not checked, since what counts is the state afterwards. Clothes
  // differ here from weapon skins, where a locked entry is still previewed.
  suit->button->Press();
  EXPECT_EQ(customization_->currentSelectedItem, selected);
  EXPECT_EQ(SaveManager::GetString("Character_Guybody", "", true), stored);
  EXPECT_NE(customization_->WornTexture(Type::body), "Guy_Body_Suit texture");

  // Position 1 is the owned Hoodie. This tap goes through the same list and must change both the
  // save and the model, so the silence above comes from the lock.
  ASSERT_TRUE(customization_->itemsList[1]->button->Press());
  EXPECT_EQ(SaveManager::GetString("Character_Guybody", "", true), "Guy_Body_Hoodie");
  EXPECT_EQ(customization_->WornTexture(Type::body), "Guy_Body_Hoodie texture");
}

TEST_F(EquipmentScreensTest, AChosenCharacterIsStoredAndThePartsItLacksAreDimmedAndDisabled) {
  Own({"Character_Gal"});
  // Set before the screen opens, so it is in place when a character model is shown; the end of the
  // test expects the newly chosen model to carry this very object.
  customization_->animatorController = std::make_shared<engine::AnimatorController>();
  customization_->OpenCustomization();
  // Nothing is stored under "character" yet, so the screen starts with Guy, the first character of
  // the catalogue.
  ASSERT_EQ(customization_->character->serverId, "Character_Guy");
  auto category = [&](Type type) -> engine::Button& {
    // The buttons are indexed by the enum value of the part, so the order of the button list has
    // to match the order of ClothesType.
    return *customization_->ui.categoryButtons[static_cast<std::size_t>(type)];
  };
  auto alpha = [&](Type type) { return category(type).gameObject().GetComponent<engine::CanvasGroup>()->alpha(); };
  EXPECT_TRUE(category(Type::pants).interactable());
  EXPECT_FLOAT_EQ(alpha(Type::pants), 1.0f);

  const CustomizationListElement* galElement = nullptr;
  for (const auto& element : customization_->itemsList) {
    // The element is found by id and not by position, which depends on ownership and quality. It
    // stays null if Gal is not listed, and the fatal check below stops the test then.
    if (element->item->serverId == "Character_Gal") galElement = element.Get();
  }
  ASSERT_NE(galElement, nullptr);
  ASSERT_TRUE(galElement->button->Press());
  EXPECT_EQ(customization_->character->serverId, "Character_Gal");
  EXPECT_EQ(SaveManager::GetString("character", "", true), "Character_Gal");
  EXPECT_FALSE(category(Type::pants).interactable());
  EXPECT_FLOAT_EQ(alpha(Type::pants), 0.5f);
  // Gal has a skin, a body and shoes but no hat, so of these four the hat alone is disabled. Guy
  // has every part, so the buttons must follow the character on show.
  for (Type worn : {Type::hat, Type::skin, Type::body, Type::shoes}) {
    EXPECT_EQ(category(worn).interactable(), worn != Type::hat) << static_cast<int>(worn);
  }
  // No choice is stored for Gal, so she wears the first item of her body list. Guy's choices do
  // not carry over, as each key begins with the character's id.
  EXPECT_EQ(customization_->WornTexture(Type::body), "Gal_Body_Dress texture");
  // The new model is animated with the screen's controller.
  const auto* animator = customization_->characterModel->GetComponent<engine::Animator>();
  ASSERT_NE(animator, nullptr);
  // Compared as pointers: the animator has to share the screen's controller, not hold one of its
  // own.
  EXPECT_EQ(animator->controller(), customization_->animatorController);

  // Opened again, the screen shows the stored character.
  customization_->CloseCustomization();
  customization_->OpenCustomization();
  EXPECT_EQ(customization_->character->serverId, "Character_Gal");
  // The pants are checked once more because no character is tapped this time; opening with a
  // stored character has to set the buttons as well.
  EXPECT_FALSE(category(Type::pants).interactable());
}

}  // namespace
}  // namespace tavro::game::testing
