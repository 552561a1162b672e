/*
 * Builds the deathmatch HUD and turns clicks in its weapon window into two events for the mode.
 * RegisterTemplate has to run first, since EntryAt instantiates list entries from the entry
 * template registered there. Build creates the fixed widgets, SetupCategories adds the tabs once
 * the tunables and the item catalogue are at hand, and EntryAt grows the entry list on demand. The
 * button of a tab or entry is subscribed as it is made, with the subscription kept in clicks_. A
 * tab's or entry's place in its vector is also its registered array index.
 */
#include "game/modes/death_match_hud.h"

#include "game/combat/weapons_category_element.h"
#include "game/hud/custom_points_panel.h"
#include "game/items/items_database.h"
#include "game/match/translate_key.h"
#include "game/modes/mode_assets.h"
#include "game/modes/weapon_selection_category.h"
#include "platform/engine/device.h"
#include "platform/engine/game_object.h"
#include "platform/engine/templates.h"
#include "platform/engine/ui/button.h"
#include "platform/engine/ui/image.h"
#include "platform/engine/ui/text.h"
#include "platform/engine/ui/toggle.h"
#include "platform/engine/ui/widget_registry.h"

namespace tavro::game {
namespace {

// One weapon row: magazine size, name and icon, on `object`.
WeaponsCategoryElement& BuildElement(engine::GameObject& object) {
  // The list entries and the three rows of the current choice share this layout, so the mode can
  // fill both through SetElement.
  auto& element = object.AddComponent<WeaponsCategoryElement>();
  auto& widgets = engine::WidgetRegistry::On(object);
  element.bulletsCount = &widgets.Add<engine::Text>("bulletsCount");
  element.weaponName = &widgets.Add<engine::Text>("weaponName");
  element.weaponIcon = &widgets.Add<engine::Image>("weaponIcon");
  return element;
}

}  // namespace

void DeathMatchHUD::RegisterTemplate(engine::Device& device, const std::string& name) {
  device.templates().Register(std::string(kEntryTemplate), [](engine::Device& dev) -> engine::GameObject& {
    // EntryAt dereferences the element and the button without a check, so this template must keep
    // both on its root object.
    engine::GameObject& entry = dev.CreateObject("weaponSelectionObject");
    BuildElement(entry);
    entry.AddComponent<engine::Button>();
    return entry;
  });
  device.templates().Register(name, [name](engine::Device& dev) -> engine::GameObject& {
    engine::GameObject& object = dev.CreateObject(name);
    object.AddComponent<DeathMatchHUD>().Build();
    return object;
  });
}

void DeathMatchHUD::Build() {
  engine::GameObject& hud = gameObject();
  engine::Device& dev = device();
  auto& widgets = engine::WidgetRegistry::On(hud);

  points_ = &CustomPointsPanel::Create(dev, &hud);
  widgets.Register("points", points_);

  selectWeaponButton_ = &widgets.Add<engine::Button>("selectWeaponButton");
  // The countdown is a child of the button, so it goes out of sight together with it.
  shopTimer_ = &widgets.Add<engine::Text>("shopTimer", &selectWeaponButton_->gameObject());
  selectWeaponButton_->gameObject().SetActive(false);

  engine::GameObject& panel = widgets.AddObject("selectWeaponPanel");
  selectWeaponPanel_ = &panel;
  aceptSelectionButton_ = &widgets.Add<engine::Button>("aceptSelectionButton", &panel);
  closeSelectionButton_ = &widgets.Add<engine::Button>("closeSelectionButton", &panel);
  rememberWeaponsToggle_ = &widgets.Add<engine::Toggle>("rememberWeaponsToggle", &panel);
  primaryWeapon_ = &BuildElement(widgets.AddObject("primaryWeapon", &panel));
  secondaryWeapon_ = &BuildElement(widgets.AddObject("secondaryWeapon", &panel));
  meleeWeapon_ = &BuildElement(widgets.AddObject("meleeWeapon", &panel));
  weaponSelectionRoot_ = &widgets.AddObject("weaponSelectionRoot", &panel);
  panel.SetActive(false);

  engine::GameObject& bonus = widgets.AddObject("bonusWeaponPanel");
  bonusWeaponPanel_ = &bonus;
  bonusWeaponName_ = &widgets.Add<engine::Text>("bonusWeaponName", &bonus);
  bonusCount_ = &widgets.Add<engine::Text>("bonusCount", &bonus);
  bonusTimer_ = &widgets.Add<engine::Text>("bonusTimer", &bonus);
  selectBonusWeaponButton_ = &widgets.Add<engine::Button>("selectBonusWeaponButton", &bonus);
  bonusWeaponButtonText_ = &widgets.Add<engine::Text>("bonusWeaponButtonText", &selectBonusWeaponButton_->gameObject());
  bonus.SetActive(false);

  deathMatchKillsCounter_ = &widgets.Add<engine::Text>("deathMatchKillsCounter");
  deathMatchKillsCounter_->gameObject().SetActive(false);
  deathMatchKillCroshair_ = &widgets.Add<engine::Image>("deathMatchKillCroshair").gameObject();
  deathMatchKillCroshair_->SetActive(false);

  engine::GameObject& teams = dev.CreateObject("tdmRolePanels", &hud);
  // The vector index equals the team id, so the panels must be added in this order.
  for (std::size_t team = 0; team < kTeamPanels; ++team) {
    engine::GameObject& teamPanel = dev.CreateObject("tdmRolePanel" + std::to_string(team), &teams);
    teamPanel.SetActive(false);
    tdmRolePanels_.emplace_back(&teamPanel);
  }
  widgets.RegisterArray("tdmRolePanels", tdmRolePanels_);
}

void DeathMatchHUD::SetupCategories(const DeathMatchAssets& assets, const ItemsDatabase* database) {
  // The colours are taken on every call, the tabs only once: a later call finds weaponSelection_
  // filled and returns, so neither tabs nor subscriptions are doubled.
  greenColor_ = assets.greenColor;
  categoryNormalColor_ = assets.categoryNormalColor;
  categorySelectedColor_ = assets.categorySelectedColor;
  engine::GameObject* panel = selectWeaponPanel_.Get();
  if (panel == nullptr || !weaponSelection_.empty()) return;
  auto& widgets = engine::WidgetRegistry::On(gameObject());
  for (std::size_t index = 0; index < assets.weaponSelection.size(); ++index) {
    const WeaponSelectionCategoryData& data = assets.weaponSelection[index];
    engine::GameObject& tab = device().CreateObject("weaponSelection" + std::to_string(index), panel);
    auto& category = tab.AddComponent<WeaponSelectionCategory>();
    category.button = &tab.AddComponent<engine::Button>();
    category.header = &device().CreateObject("header", &tab).AddComponent<engine::Text>();
    category.header->SetText(TranslateKey(device(), data.header));
    for (const WeaponData::Name name : data.weapons) {
      // Without a catalogue the tab is still built, with an empty weapon list. No null enters the
      // list, and SetCategoryWeaponsList depends on that when it compares entries with choices
      // that may be null.
      if (const WeaponData* record = database != nullptr ? database->GetWeapon(name) : nullptr) {
        category.weapons.push_back(record);
      }
    }
    clicks_.push_back(
        category.button->onClick.Subscribe([this, index] { OnSelectCategory.Raise(static_cast<int>(index)); }));
    widgets.Register("weaponSelection", index, category.button);
    weaponSelection_.emplace_back(&category);
  }
}

WeaponsCategoryElement& DeathMatchHUD::EntryAt(std::size_t index) {
  // Adds entries until `index` exists: with 2 entries, a call for index 4 creates 2, 3 and 4.
  // Entries are reused by all tabs and not removed here.
  while (weaponsCategoryList_.size() <= index) {
    // glm::quat takes w first, so this is the identity rotation.
    engine::GameObject& object = device().Instantiate(kEntryTemplate, glm::vec3(0.0f),
                                                      glm::quat(1.0f, 0.0f, 0.0f, 0.0f), weaponSelectionRoot_.Get());
    object.transform().SetLocalScale(glm::vec3(1.0f));
    auto& entry = *object.GetComponent<WeaponsCategoryElement>();
    auto& button = *object.GetComponent<engine::Button>();
    // A click travels from the button through SelectItem and OnSelectItem to OnSelectEntry. The
    // handle makes a click do nothing once the entry is gone.
    clicks_.push_back(button.onClick.Subscribe([target = engine::Handle<WeaponsCategoryElement>(&entry)] {
      if (auto* live = target.Get()) live->SelectItem();
    }));
    clicks_.push_back(
        entry.OnSelectItem.Subscribe([this](WeaponsCategoryElement& chosen) { OnSelectEntry.Raise(chosen); }));
    // The size is read before the entry is added, so it is the new entry's own index.
    engine::WidgetRegistry::On(gameObject()).Register("weaponsCategoryList", weaponsCategoryList_.size(), button);
    weaponsCategoryList_.emplace_back(&entry);
  }
  return *weaponsCategoryList_[index];
}

void DeathMatchHUD::SetCurrentSelectedCategoty(WeaponsCategoryElement* entry) { currentSelectedCategoty_ = entry; }

}  // namespace tavro::game
