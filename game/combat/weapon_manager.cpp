/*
 * Keeps the weapons a character holds and tracks the current one. A request for a weapon first
 * looks for a held match to select; failing that, CreateWeapon spawns the models, stores the
 * Weapon and selects it. Both paths end in SelectWeapon, which swaps the visible models and raises
 * OnSelectWeapon. weapons_ owns the Weapon objects and currentWeapon_ points at one of them, so a
 * removal must clear that pointer before the object dies. SetThirdPersonHolder moves the hand
 * models already spawned to a new mount.
 */
#include "game/combat/weapon_manager.h"

#include <algorithm>

#include "game/combat/third_person_weapon.h"
#include "game/combat/weapon_animation.h"
#include "game/combat/weapon_script.h"
#include "game/items/item.h"
#include "game/items/items_database.h"
#include "game/match/game_controller.h"
#include "game/match/game_mode.h"
#include "game/match/game_settings.h"
#include "game/match/player_network_controller.h"
#include "platform/engine/device.h"
#include "platform/engine/game_object.h"
#include "platform/engine/templates.h"
#include "platform/engine/transform.h"

namespace tavro::game {
namespace {

// Spawns a weapon model under `parent`, at the mount. Content names the
// models; a record whose model the device lacks gets a plain object, so the
// weapon still works without anything to draw. The model starts hidden:
// selecting the weapon shows it once it is set up.
engine::GameObject& SpawnModel(engine::Device& device, const std::string& templateName, engine::Transform* parent) {
  engine::GameObject* parentObject = parent != nullptr ? &parent->gameObject() : nullptr;
  engine::GameObject& model =
      device.templates().Has(templateName)
          ? device.Instantiate(templateName, glm::vec3(0.0f), glm::quat(1.0f, 0.0f, 0.0f, 0.0f), parentObject)
          : device.CreateObject(templateName, parentObject);
  model.SetActive(false);
  // Resets the pose after parenting, so an offset saved in the template cannot shift the model off
  // its mount.
  model.transform().SetLocalPosition(glm::vec3(0.0f));
  model.transform().SetLocalRotation(glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
  return model;
}

template <class T>
T& ComponentOf(engine::GameObject& model) {
  // SpawnModel has just made the model inactive, so the search includes inactive objects;
  // otherwise a component the template brings would be missed and added a second time.
  if (T* own = model.GetComponentInChildren<T>(true)) return *own;
  return model.AddComponent<T>();
}

}  // namespace

// The pointers stay owned by weapons_ and dangle once their weapon is removed.
std::vector<Weapon*> WeaponManager::Weapons() const {
  std::vector<Weapon*> held;
  held.reserve(weapons_.size());
  for (const auto& weapon : weapons_) held.push_back(weapon.get());
  return held;
}

ItemsDatabase* WeaponManager::DataBase() const { return device().Find<ItemsDatabase>(); }

const Skin* WeaponManager::StoredSkin(const WeaponData& record) const {
  ItemsDatabase* database = DataBase();
  return database != nullptr ? database->LoadWeaponSkin(record) : nullptr;
}

Weapon* WeaponManager::Find(const WeaponData& data) const {
  for (const auto& weapon : weapons_) {
    // Compares addresses, not contents: two equal copies of a record count as different weapons.
    if (weapon->data == &data) return weapon.get();
  }
  return nullptr;
}

Weapon* WeaponManager::Find(WeaponData::Name name) const {
  for (const auto& weapon : weapons_) {
    if (weapon->data->weaponName == name) return weapon.get();
  }
  return nullptr;
}

bool WeaponManager::HaveWeapon(const WeaponData& data) const { return Find(data) != nullptr; }

bool WeaponManager::HaveWeapon(WeaponData::Class weaponClass) const { return GetWeaponOfClass(weaponClass) != nullptr; }

Weapon* WeaponManager::GetWeaponOfClass(WeaponData::Class weaponClass) const {
  for (const auto& weapon : weapons_) {
    if (weapon->data->weaponClass == weaponClass) return weapon.get();
  }
  return nullptr;
}

Weapon* WeaponManager::GetNextWeapon() const {
  const auto at = std::find_if(weapons_.begin(), weapons_.end(),
                               [this](const auto& weapon) { return weapon.get() == currentWeapon_; });
  // Reached when no weapon is current, so the result is null and ChangeWeapon does nothing.
  if (at == weapons_.end()) return currentWeapon_;
  const auto next = std::next(at);
  // Wraps from the last weapon to the first; a single weapon is its own successor.
  return next == weapons_.end() ? weapons_.front().get() : next->get();
}

// --- Giving weapons ------------------------------------------------------------

void WeaponManager::AddWeapon(const WeaponData& data) {
  if (Weapon* held = Find(data)) {
    SelectWeapon(*held, nullptr);
    return;
  }
  CreateWeapon(&data, nullptr);
}

void WeaponManager::AddWeapon(WeaponData::Class weaponClass) {
  if (Weapon* held = GetWeaponOfClass(weaponClass)) {
    SelectWeapon(*held, nullptr);
    return;
  }
  ItemsDatabase* database = DataBase();
  // CreateWeapon ignores a null record, so without a database or a matching record the held
  // weapons stay as they are.
  CreateWeapon(database != nullptr ? database->GetWeapon(weaponClass) : nullptr, nullptr);
}

void WeaponManager::AddRandomWeapon(WeaponData::Class weaponClass) { AddWeapon(weaponClass); }

void WeaponManager::AddWeapon(WeaponData::Name name) { AddWeapon(name, nullptr); }

void WeaponManager::AddWeapon(WeaponData::Name name, const Skin* skin) {
  if (Weapon* held = Find(name)) {
    SelectWeapon(*held, skin);
    return;
  }
  ItemsDatabase* database = DataBase();
  CreateWeapon(database != nullptr ? database->GetWeapon(name) : nullptr, skin);
}

void WeaponManager::AddWeapon(const std::string& weaponName, const std::string& skinId) {
  const std::optional<WeaponData::Name> name = ParseWeaponName(weaponName);
  if (!name) return;
  ItemsDatabase* database = DataBase();
  const Item* item = database != nullptr ? database->GetItem(skinId) : nullptr;
  // The cast gives null for a missing item and for one that is not a skin. A new weapon then gets
  // its stored skin, while a held one keeps its own.
  AddWeapon(*name, dynamic_cast<const Skin*>(item));
}

void WeaponManager::AddKnife() {
  if (ItemsDatabase* database = DataBase()) AddWeapon(database->SelectedKnife());
}

void WeaponManager::SetWeapon(const WeaponData& data) {
  if (Weapon* held = Find(data)) {
    SelectWeapon(*held, nullptr);
    return;
  }
  const auto sameType = std::find_if(weapons_.begin(), weapons_.end(), [&data](const auto& weapon) {
    return weapon->data->weaponType == data.weaponType;
  });
  // The new weapon takes the place of the first held one with the same weaponType. If that one was
  // current, listeners hear null first and then the new weapon.
  if (sameType != weapons_.end()) RemoveWeapon(**sameType);
  CreateWeapon(&data, nullptr);
}

void WeaponManager::SetupRoleWeapons(const Role& role) {
  // Runs before the checks below, so a role without weapons, or a mode that disables them, leaves
  // the character empty-handed.
  RemoveAllWeapons();
  if (role.weaponsId.empty()) return;
  const GameController* controller = GameController::Instance();
  const GameMode* mode = controller != nullptr ? controller->GameMode() : nullptr;
  if (mode != nullptr && !mode->Settings().EnableWeapons()) return;
  ItemsDatabase* database = DataBase();
  if (database == nullptr) return;
  for (const std::string& weaponName : role.weapons) {
    const std::optional<WeaponData::Name> name = ParseWeaponName(weaponName);
    // Each AddWeapon also selects, so the last name that resolves ends up current. Names that do
    // not parse or have no record are skipped.
    if (const WeaponData* record = name ? database->GetWeapon(*name) : nullptr) AddWeapon(*record);
  }
}

void WeaponManager::CreateWeapon(const WeaponData* record, const Skin* skin) {
  if (record == nullptr) return;
  engine::GameObject& thirdModel = SpawnModel(device(), record->thirdPersonTemplate, thirdPersonHolder.Get());
  auto& thirdPerson = ComponentOf<ThirdPersonWeapon>(thirdModel);
  engine::Handle<WeaponScript> firstPerson;
  // Without needFirstPerson the handle stays empty, and the weapon has only its third-person
  // model.
  if (needFirstPerson) {
    engine::GameObject& firstModel = SpawnModel(device(), record->firstPersonTemplate, weaponHolder.Get());
    if (firstModel.GetComponentInChildren<WeaponAnimation>(true) == nullptr) firstModel.AddComponent<WeaponAnimation>();
    auto& script = ComponentOf<WeaponScript>(firstModel);
    script.Configure(record->firstPerson);
    if (PlayerNetworkController* owner = player.Get()) script.Init(*owner);
    firstPerson = &script;
  }
  auto weapon = std::make_unique<Weapon>(*record, firstPerson, &thirdPerson);
  weapon->Init();
  // Taken before the move empties the unique_ptr. It stays valid when the vector grows, since only
  // the pointers move and not the Weapon.
  Weapon& created = *weapon;
  weapons_.push_back(std::move(weapon));
  // A skin given by the caller wins over the stored one.
  SelectWeapon(created, skin != nullptr ? skin : StoredSkin(*record));
}

// --- Selecting, removing, showing ------------------------------------------------

void WeaponManager::SelectWeapon(Weapon& weapon, const Skin* skin) {
  // Hiding comes before showing, so selecting the weapon that is already current leaves it
  // visible.
  if (currentWeapon_ != nullptr) currentWeapon_->Hide();
  currentWeapon_ = &weapon;
  weapon.Show();
  // A null skin means no change: the weapon keeps the skin it has.
  if (skin != nullptr && skin != weapon.skin) weapon.SetSkin(skin);
  OnSelectWeapon.Raise(&weapon);
}

void WeaponManager::SelectWeapon(const WeaponData& data) {
  if (Weapon* held = Find(data)) SelectWeapon(*held, nullptr);
}

void WeaponManager::ChangeWeapon() {
  if (!CanChangeWeapons()) return;
  if (Weapon* next = GetNextWeapon()) SelectWeapon(*next, nullptr);
}

void WeaponManager::RemoveWeapon(Weapon& weapon) {
  const auto at =
      std::find_if(weapons_.begin(), weapons_.end(), [&weapon](const auto& held) { return held.get() == &weapon; });
  if (at == weapons_.end()) return;
  // Takes ownership before the erase, because HideWeapon and DestroyModels below still use the
  // weapon. It is freed when this method returns.
  std::unique_ptr<Weapon> removed = std::move(*at);
  weapons_.erase(at);
  if (currentWeapon_ == removed.get()) {
    // Must come before the pointer is cleared, since HideWeapon works on currentWeapon_. It also
    // tells listeners that nothing is selected; no other weapon is picked in its place.
    HideWeapon();
    currentWeapon_ = nullptr;
  }
  DestroyModels(*removed);
}

// Freeing a Weapon drops only its handles, so its models have to be destroyed separately.
void WeaponManager::DestroyModels(const Weapon& weapon) {
  if (auto* firstPerson = weapon.firstPersonWeapon.Get()) device().Destroy(firstPerson->gameObject());
  if (auto* thirdPerson = weapon.thirdPersonWeapon.Get()) device().Destroy(thirdPerson->gameObject());
}

void WeaponManager::RemoveAllWeapons() {
  // With nothing held, OnRemoveAllWeapons is not raised.
  if (weapons_.empty()) return;
  // The count is fixed at the start, so a weapon added by a listener during the removals does not
  // lengthen the loop.
  for (std::size_t count = weapons_.size(); count > 0; --count) RemoveWeapon(*weapons_.back());
  OnRemoveAllWeapons.Raise();
}

void WeaponManager::HideWeapon() {
  if (currentWeapon_ != nullptr) currentWeapon_->Hide();
  // Listeners get null, but currentWeapon_ stays set so that ShowWeapon can bring the same weapon
  // back.
  OnSelectWeapon.Raise(nullptr);
}

void WeaponManager::ShowWeapon() {
  if (currentWeapon_ != nullptr) currentWeapon_->Show();
  OnSelectWeapon.Raise(currentWeapon_);
}

void WeaponManager::SetWeaponVisibility(bool state) {
  // HideShowWeapon flips this flag; calling HideWeapon or ShowWeapon directly leaves it unchanged.
  weaponVisibility_ = state;
  if (state) {
    ShowWeapon();
  } else {
    HideWeapon();
  }
  OnSetVisibility.Raise(state);
}

void WeaponManager::HideShowWeapon() { SetWeaponVisibility(!weaponVisibility_); }

void WeaponManager::AutoShoot() {
  if (currentWeapon_ == nullptr) return;
  WeaponScript* firstPerson = currentWeapon_->firstPersonWeapon.Get();
  // Nothing is fired for a weapon without a first-person model or while its script is inactive.
  if (firstPerson != nullptr && firstPerson->isActiveAndEnabled()) firstPerson->Shoot();
}

// --- Character model hand-over ---------------------------------------------------

void WeaponManager::SetThirdPersonHolder(engine::Transform* holder, const glm::vec3& handOffset) {
  if (holder == nullptr) return;
  thirdPersonHolder = holder;
  weaponHandOffset = handOffset;
  // Moves the models spawned under the old mount; later ones are spawned under the new holder by
  // CreateWeapon.
  ReparentThirdPersonWeapons();
}

void WeaponManager::ReparentThirdPersonWeapons() {
  engine::Transform* holder = thirdPersonHolder.Get();
  for (const auto& weapon : weapons_) {
    ThirdPersonWeapon* thirdPerson = weapon->thirdPersonWeapon.Get();
    if (thirdPerson == nullptr) continue;
    if (holder != nullptr) thirdPerson->gameObject().SetParent(&holder->gameObject(), false);
    // Set after SetParent, so the zero position and identity rotation count from the new holder.
    thirdPerson->transform().SetLocalPosition(glm::vec3(0.0f));
    thirdPerson->transform().SetLocalRotation(glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
    thirdPerson->SetHandOffset(weaponHandOffset);
  }
}

void WeaponManager::OnDestroy() {
  // Cleared first so that it never points at a freed weapon. No event is raised here, and
  // DestroyModels is not called.
  currentWeapon_ = nullptr;
  weapons_.clear();
}

}  // namespace tavro::game
