/*
 * Runs the weapon boxes of a last-one-standing round across all clients. The master draws places
 * and weapons and sends them out, and every client, the master included, builds its boxes in the
 * call's handler. Touches and button presses act on the box last remembered as the target, hand
 * the weapon to the local player and tell the others by remote call. A box is known by its slot in
 * weaponBoxes_ and a weapon by its slot in weapons_, so both orders must match between peers. Init
 * must come first, since it sets the device, the weapon list and the handlers.
 */
#include "game/modes/hunger_games_mode.h"

#include <algorithm>
#include <stdexcept>

#include <spdlog/spdlog.h>
#include <nlohmann/json.hpp>

#include "game/combat/auto_shooting_controller.h"
#include "game/combat/weapon.h"
#include "game/combat/weapon_box_script.h"
#include "game/combat/weapon_manager.h"
#include "game/combat/weapon_script.h"
#include "game/items/items_database.h"
#include "game/items/weapon_data.h"
#include "game/match/game_controller.h"
#include "game/match/map_settings.h"
#include "game/match/network_view.h"
#include "game/match/player_network_controller.h"
#include "game/match/realtime_access.h"
#include "game/match/state_probes.h"
#include "game/modes/hunger_games_hud.h"
#include "game/modes/local_match.h"
#include "game/modes/look_ray.h"
#include "game/modes/mode_assets.h"
#include "platform/engine/device.h"
#include "platform/engine/game_object.h"
#include "platform/engine/math.h"
#include "platform/engine/transform.h"
#include "platform/engine/ui/button.h"
#include "platform/engine/ui/text.h"
#include "platform/realtime/realtime_client.h"

namespace tavro::game {
namespace {

// The result refers into the assets object, so the caller must keep the shared pointer alive for
// as long as it uses the reference. Missing tunables throw, which stops the mode from being
// constructed without them.
const HungerGamesAssets& HungerGamesTunables(const std::shared_ptr<const ModeAssets>& assets) {
  if (!assets || !assets->hungerGames) throw std::invalid_argument("the hunger-games rules need their tunables");
  return *assets->hungerGames;
}

void SetOfferText(engine::Text* text, const std::string& value) {
  if (text != nullptr) text->SetText(value);
}

// Shotguns keep their clip size in a block of their own; every other gun type is read from the
// machine-gun block.
int HungerGamesMagazineOf(const WeaponScript& weapon) {
  return weapon.GunType == GunType::SHOTGUN ? weapon.shotGun.bulletsPerClip : weapon.machineGun.bulletsPerClip;
}

// Null means no map is loaded; the drawing and checking code then counts zero box places.
const std::vector<SpawnPoint>* MapBoxSpawnPoints() {
  const MapSettings* map = MapSettings::instance();
  return map != nullptr ? &map->weaponBoxSpawnPoints : nullptr;
}

}  // namespace

// Members are initialised in declaration order, so maxBoxesToSpawn reads the parameter before it
// is moved into assets_. tunables_ comes after the move and must therefore read assets_, which
// also keeps the referenced tunables alive.
HungerGamesMode::HungerGamesMode(std::shared_ptr<const GameSettings> settings, std::shared_ptr<const ModeAssets> assets)
    : GameMode(std::move(settings)),
      maxBoxesToSpawn(HungerGamesTunables(assets).maxBoxesToSpawn),
      assets_(std::move(assets)),
      tunables_(HungerGamesTunables(assets_)) {}

// The probe's callback captures this, so it has to go before the object does. device_ is still
// null if Init never found a controller, and then no probe was set.
HungerGamesMode::~HungerGamesMode() {
  if (device_ != nullptr) StateProbes::Of(*device_).Remove(std::string(kProbeName));
}

void HungerGamesMode::RegisterTemplates(engine::Device& device, const std::string& hudName,
                                        const HungerGamesAssets& assets) {
  HungerGamesHUD::RegisterTemplate(device, hudName);
  WeaponBoxLook look;
  // The models are listed in the order of assets.weapons, the same order in which Init fills
  // weapons_, so one weapon id fits both lists.
  for (const WeaponData::Name name : assets.weapons) look.weaponModelNames.emplace_back(NameOf(name));
  look.destroyBoxSound = engine::AudioClip{assets.destroyBoxSound, assets.destroyBoxSoundLength};
  WeaponBoxScript::RegisterTemplate(device, assets.weaponBox, std::move(look));
}

const std::vector<SpawnPoint>& HungerGamesMode::CustomSpawnPoints(const MapSettings& map) const {
  return map.hungerGamesSpawnPoints;
}

// ---------------------------------------------------------------- hooks

void HungerGamesMode::Init() {
  hungerGamesHUD_ = CreateHUD<HungerGamesHUD>();
  weaponBoxes_.clear();
  boxTouches_.clear();
  buttons_.clear();
  GameController* controller = GameController::Instance();
  if (controller == nullptr) return;
  device_ = &controller->device();
  // A weapon the catalogue cannot supply still takes a slot, as null. Skipping it would shift
  // every later id: with the second of three missing, the third must remain id 2 as it is on other
  // peers.
  weapons_.clear();
  const auto* database = device_->Find<ItemsDatabase>();
  for (const WeaponData::Name name : tunables_.weapons) {
    weapons_.push_back(database != nullptr ? database->GetWeapon(name) : nullptr);
  }
  if (HungerGamesHUD* hud = hungerGamesHUD_.Get()) {
    if (engine::Button* button = hud->ChangeWeaponButton()) {
      buttons_.push_back(button->onClick.Subscribe([this] { ChangeWeapon(); }));
    }
    if (engine::Button* button = hud->PickUpSpawnedWeaponButton()) {
      buttons_.push_back(button->onClick.Subscribe([this] { PickUpSpawnedWeapon(); }));
    }
  }
  RegisterRpcs();
  StateProbes::Of(*device_).Set(std::string(kProbeName), [this] { return BoxesState(); });
}

// Needs a live GameController, which Init has checked before calling. Each handler tests its
// arguments for null first and drops the whole call if a required one is missing, so no box is
// changed by half a message.
void HungerGamesMode::RegisterRpcs() {
  NetworkView& view = GameController::Instance()->View();
  // Only the master places boxes; anyone else re-placing or resetting them is refused.
  view.RegisterRpc("PhotonSpawnBoxes", [this](const realtime::RpcArgs& args, const realtime::RpcInfo& info) {
    if (!FromMaster(info, "PhotonSpawnBoxes")) return;
    const auto* places = RpcArg<std::vector<int>>(args, 0);
    const auto* ids = RpcArg<std::vector<int>>(args, 1);
    if (places != nullptr && ids != nullptr) PhotonSpawnBoxes(*places, *ids);
  });
  view.RegisterRpc("PhotonDestroyBox", [this](const realtime::RpcArgs& args, const realtime::RpcInfo&) {
    if (const int* id = RpcArg<int>(args, 0)) PhotonDestroyBox(*id);
  });
  view.RegisterRpc("PhotonPickUpSpawnedWeapon", [this](const realtime::RpcArgs& args, const realtime::RpcInfo&) {
    if (const int* id = RpcArg<int>(args, 0)) PhotonPickUpSpawnedWeapon(*id);
  });
  view.RegisterRpc("PhotonChangeWeapon", [this](const realtime::RpcArgs& args, const realtime::RpcInfo&) {
    const int* id = RpcArg<int>(args, 0);
    const int* weaponId = RpcArg<int>(args, 1);
    const int* bullets = RpcArg<int>(args, 2);
    if (id != nullptr && weaponId != nullptr && bullets != nullptr) PhotonChangeWeapon(*id, *weaponId, *bullets);
  });
  view.RegisterRpc("PhotonSuncSpawnedBoxes", [this](const realtime::RpcArgs& args, const realtime::RpcInfo& info) {
    if (!FromMaster(info, "PhotonSuncSpawnedBoxes")) return;
    const auto* places = RpcArg<std::vector<int>>(args, 0);
    const auto* ids = RpcArg<std::vector<int>>(args, 1);
    const auto* opened = RpcArg<std::vector<int>>(args, 2);
    if (places == nullptr || ids == nullptr || opened == nullptr) return;
    // The emptied boxes and the rounds lying in boxes come after the three
    // lists every sender gives; a sender without them leaves them out.
    const auto* pickedUp = RpcArg<std::vector<int>>(args, 3);
    const auto* ammo = RpcArg<std::vector<int>>(args, 4);
    PhotonSuncSpawnedBoxes(*places, *ids, *opened, pickedUp != nullptr ? *pickedUp : std::vector<int>{},
                           ammo != nullptr ? *ammo : std::vector<int>{});
  });
}

// Finishes handing over a weapon that came with a known number of rounds. The count waits here
// until the weapon's script has started, because the script's own start would overwrite an earlier
// value. If the weapon disappears while waiting, the count is dropped so that it cannot reach
// another weapon.
void HungerGamesMode::Update() {
  WeaponScript* weapon = pendingAmmoWeapon_.Get();
  if (weapon == nullptr) {
    pendingAmmo_ = -1;
    return;
  }
  if (!weapon->initComplete) return;
  // The rounds come from a peer: never more than the weapon's magazine holds.
  weapon->SetBulletsCount(std::clamp(pendingAmmo_, 0, HungerGamesMagazineOf(*weapon)));
  pendingAmmoWeapon_.Reset();
  pendingAmmo_ = -1;
}

void HungerGamesMode::UpdateEverySecond() { UpdateHungerGames(); }

// While the match waits for players the boxes are hidden, not placed. In any other state only the
// master draws a placement; other clients get theirs by remote call. The local player's weapons
// are removed in both cases, so everyone starts unarmed.
void HungerGamesMode::PlayerCreated() {
  if (CurrentRoundState() == RoundState::WaitPlayer) {
    DeactivateAllBoxes();
  } else if (const auto* client = device_ != nullptr ? RealtimeOf(*device_) : nullptr;
             client != nullptr && client->IsMasterClient()) {
    SpawnBoxes();
  }
  if (WeaponManager* weapons = LocalWeapons()) weapons->RemoveAllWeapons();
}

// Only the master answers, so a newcomer gets one account of the boxes and not one from each peer.
void HungerGamesMode::PlayerConnected(const realtime::Player& player) {
  const auto* client = device_ != nullptr ? RealtimeOf(*device_) : nullptr;
  if (client != nullptr && client->IsMasterClient()) SyncSpawnedBoxes(player);
}

// ---------------------------------------------------------------- placement

void HungerGamesMode::SpawnBoxes() {
  GameController* controller = GameController::Instance();
  if (controller == nullptr) return;
  // Places must be drawn before weapons. GetBoxesSpawnPlaces may lower maxBoxesToSpawn, and
  // GetWeaponsId reads it; in the other order the lists could differ in length and ValidPlacement
  // would refuse them.
  std::vector<int> places = GetBoxesSpawnPlaces();
  std::vector<int> ids = GetWeaponsId();
  controller->View().Rpc("PhotonSpawnBoxes", realtime::RpcTarget::All, {std::move(places), std::move(ids)});
}

// Draws without repeats by removing each chosen place from the candidates. pick is a position
// among those left, not a place: from {0, 1, 2}, picking 1 gives place 1 and leaves {0, 2}, where
// picking 1 again gives place 2. Lowering maxBoxesToSpawn first ensures the candidates never run
// out.
std::vector<int> HungerGamesMode::GetBoxesSpawnPlaces() {
  const std::vector<SpawnPoint>* points = MapBoxSpawnPoints();
  const int count = points != nullptr ? static_cast<int>(points->size()) : 0;
  std::vector<int> candidates(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) candidates[static_cast<std::size_t>(i)] = i;
  if (maxBoxesToSpawn > count) maxBoxesToSpawn = count;
  std::vector<int> places;
  for (int i = 0; i < maxBoxesToSpawn; ++i) {
    const int pick = engine::RandomRange(device_->Random(), 0, static_cast<int>(candidates.size()));
    places.push_back(candidates[static_cast<std::size_t>(pick)]);
    candidates.erase(candidates.begin() + pick);
  }
  return places;
}

std::vector<int> HungerGamesMode::GetWeaponsId() {
  std::vector<int> ids;
  // With no box weapons there is no range to draw from. The empty list then fails the length check
  // against any drawn places, so no box is placed.
  if (weapons_.empty()) return ids;
  for (int i = 0; i < maxBoxesToSpawn; ++i) {
    ids.push_back(engine::RandomRange(device_->Random(), 0, static_cast<int>(weapons_.size())));
  }
  return ids;
}

// Both placement calls pass through here before a box is touched, so a bad list is refused whole
// and never applied in part. PlaceBox relies on it, as it indexes the map's points without a check
// of its own.
bool HungerGamesMode::ValidPlacement(const std::vector<int>& spawnPlaces, const std::vector<int>& weaponIds,
                                     std::string_view call) const {
  const std::vector<SpawnPoint>* points = MapBoxSpawnPoints();
  const std::size_t pointCount = points != nullptr ? points->size() : 0;
  const auto bad = [&](const std::string& why) {
    spdlog::warn("{}: {} ignored: {}", device_ != nullptr ? device_->name() : "", call, why);
    return false;
  };
  if (spawnPlaces.size() != weaponIds.size()) return bad("the lists of places and weapons differ in length");
  // A box per place at most: more boxes than places cannot come from a placement.
  if (spawnPlaces.size() > pointCount) return bad("more boxes than the map has box places");
  for (const int place : spawnPlaces) {
    if (place < 0 || static_cast<std::size_t>(place) >= pointCount) return bad("no box place " + std::to_string(place));
  }
  // Sorting is done on a copy because position i in the original pairs with weaponIds[i]. Sorting
  // brings repeats together: {4, 2, 4} becomes {2, 4, 4}, and the search reports place 4.
  std::vector<int> sortedPlaces = spawnPlaces;
  std::sort(sortedPlaces.begin(), sortedPlaces.end());
  if (const auto twice = std::adjacent_find(sortedPlaces.begin(), sortedPlaces.end()); twice != sortedPlaces.end()) {
    return bad("two boxes on box place " + std::to_string(*twice));
  }
  for (const int id : weaponIds) {
    if (id < 0 || static_cast<std::size_t>(id) >= weapons_.size()) return bad("no box weapon " + std::to_string(id));
  }
  return true;
}

// Slot i doubles as the box's id. Callers count up from 0, so when no slot i exists yet it is the
// next one, and emplace_back puts the box exactly there. The place must have passed
// ValidPlacement.
WeaponBoxScript* HungerGamesMode::PlaceBox(std::size_t i, int place, int weaponId) {
  const SpawnPoint& point = (*MapBoxSpawnPoints())[static_cast<std::size_t>(place)];
  WeaponBoxScript* box = i < weaponBoxes_.size() ? weaponBoxes_[i].Get() : nullptr;
  if (box == nullptr) {
    engine::GameObject& object = device_->Instantiate(tunables_.weaponBox, point.position, point.rotation);
    box = object.GetComponent<WeaponBoxScript>();
    if (box == nullptr) throw std::logic_error("the template '" + tunables_.weaponBox + "' carries no weapon box");
    // The slot can exist while its box object is gone. The new box then goes into the same slot,
    // so the ids of the other boxes don't move.
    if (i < weaponBoxes_.size()) {
      weaponBoxes_[i] = box;
    } else {
      weaponBoxes_.emplace_back(box);
    }
    // Subscribed only when a box is made. A reused box still has its subscription, and a second
    // one would run DestroyBox twice for one touch.
    boxTouches_.push_back(box->OnDestroyBox.Subscribe([this](int id) { DestroyBox(id); }));
  } else {
    box->gameObject().SetActive(true);
    box->transform().SetPositionAndRotation(point.position, point.rotation);
  }
  // Done for new and reused boxes alike, so nothing from the previous round, such as being open or
  // taken, carries over.
  box->SetupBox(static_cast<int>(i), weaponId);
  box->currentPoseId = place;
  return box;
}

void HungerGamesMode::PhotonSpawnBoxes(const std::vector<int>& spawnPlaces, const std::vector<int>& weaponIds) {
  if (!ValidPlacement(spawnPlaces, weaponIds, "PhotonSpawnBoxes")) return;
  for (std::size_t i = 0; i < spawnPlaces.size(); ++i) PlaceBox(i, spawnPlaces[i], weaponIds[i]);
}

void HungerGamesMode::SyncSpawnedBoxes(const realtime::Player& player) {
  GameController* controller = GameController::Instance();
  if (controller == nullptr) return;
  std::vector<int> places;
  std::vector<int> ids;
  std::vector<int> opened;
  std::vector<int> pickedUp;
  std::vector<int> ammo;
  for (const engine::Handle<WeaponBoxScript>& handle : weaponBoxes_) {
    // Hidden boxes are left out along with vanished ones, so the newcomer is not shown boxes that
    // nobody else sees.
    const WeaponBoxScript* box = handle.Get();
    if (box == nullptr || !box->gameObject().activeSelf()) continue;
    // opened and pickedUp refer to boxes by their position in the lists being sent, so the index
    // is taken before this box is appended. ammo needs no index, having one entry for every box
    // sent.
    const int index = static_cast<int>(places.size());
    places.push_back(box->currentPoseId);
    ids.push_back(box->currentWeaponId);
    if (box->isBoxDestroyed) opened.push_back(index);
    if (box->isPickedUp) pickedUp.push_back(index);
    ammo.push_back(box->currentAmmoCount);
  }
  controller->View().RpcTo(
      "PhotonSuncSpawnedBoxes", player.actorNumber,
      {std::move(places), std::move(ids), std::move(opened), std::move(pickedUp), std::move(ammo)});
}

// Each box is first placed as a fresh closed one, and the reported state is then laid over it:
// rounds, opening, taking. The order matters, since PlaceBox sets the box up anew. With
// openedBoxes {0, 2} and three boxes, box 1 stays closed.
void HungerGamesMode::PhotonSuncSpawnedBoxes(const std::vector<int>& spawnPlaces, const std::vector<int>& weaponIds,
                                             const std::vector<int>& openedBoxes, const std::vector<int>& pickedUpBoxes,
                                             const std::vector<int>& ammoCounts) {
  if (!ValidPlacement(spawnPlaces, weaponIds, "PhotonSuncSpawnedBoxes")) return;
  const auto listed = [](const std::vector<int>& list, std::size_t i) {
    return std::find(list.begin(), list.end(), static_cast<int>(i)) != list.end();
  };
  for (std::size_t i = 0; i < spawnPlaces.size(); ++i) {
    WeaponBoxScript* box = PlaceBox(i, spawnPlaces[i], weaponIds[i]);
    // A short or absent list and a negative count both leave the box with the value its setup gave
    // it.
    if (i < ammoCounts.size() && ammoCounts[i] >= 0) box->currentAmmoCount = ammoCounts[i];
    // False marks an opening that happened earlier; PhotonDestroyBox passes true for one happening
    // now.
    if (listed(openedBoxes, i)) box->SpawnWeapon(false);
    if (listed(pickedUpBoxes, i)) {
      // Emptied before this player came: nothing to hear.
      box->isSoundPlayed = true;
      box->DeactivateObject();
    }
  }
}

// The boxes are only hidden and their handles kept, so PlaceBox can show the same objects again.
void HungerGamesMode::DeactivateAllBoxes() {
  for (const engine::Handle<WeaponBoxScript>& handle : weaponBoxes_) {
    if (WeaponBoxScript* box = handle.Get()) box->gameObject().SetActive(false);
  }
}

// ---------------------------------------------------------------- touching, taking, swapping

void HungerGamesMode::DestroyBox(int id) {
  WeaponBoxScript* box = Box(id, "DestroyBox");
  if (box == nullptr) return;
  weaponToPickUp_ = box;
  weaponToPickUpObject_ = &box->gameObject();
  const WeaponData* weapon = BoxWeapon(box->currentWeaponId);
  WeaponManager* weapons = LocalWeapons();
  if (weapon != nullptr && weapons != nullptr && !weapons->HaveWeapon(weapon->weaponClass)) {
    PickUpSpawnedWeapon();
    return;
  }
  if (GameController* controller = GameController::Instance()) {
    controller->View().Rpc("PhotonDestroyBox", realtime::RpcTarget::All, {id});
  }
}

void HungerGamesMode::PickUpSpawnedWeapon() {
  WeaponBoxScript* box = weaponToPickUp_.Get();
  GameController* controller = GameController::Instance();
  if (box == nullptr || box->isPickedUp || controller == nullptr) return;
  // The contents are copied before the call goes out, because its handler also runs on this client
  // and deactivates the box.
  const int weaponId = box->currentWeaponId;
  const int ammo = box->currentAmmoCount;
  controller->View().Rpc("PhotonPickUpSpawnedWeapon", realtime::RpcTarget::All, {box->currentObjectId});
  GiveBoxWeapon(weaponId, ammo);
  PickUpWeaponHide();
}

void HungerGamesMode::ChangeWeapon() {
  WeaponBoxScript* box = weaponToPickUp_.Get();
  GameController* controller = GameController::Instance();
  WeaponManager* weapons = LocalWeapons();
  if (box == nullptr || box->isPickedUp || controller == nullptr || weapons == nullptr) return;
  // The offer may be older than a death or a new round that took the weapon away.
  Weapon* given = Holds(weaponToChange_) ? weaponToChange_ : nullptr;
  if (given == nullptr) return;
  // What the box holds now is read before PhotonChangeWeapon puts the given weapon in its place;
  // read later, the player could get the old weapon straight back.
  const int weaponId = box->currentWeaponId;
  const int ammo = box->currentAmmoCount;
  const auto at = std::find(weapons_.begin(), weapons_.end(), given->data);
  const int givenId = at != weapons_.end() ? static_cast<int>(at - weapons_.begin()) : 0;
  // The rounds are read while the given weapon still exists. With 12 left, the box carries 12 and
  // the next taker receives 12; -1 says the count is unknown.
  const WeaponScript* script = given->firstPersonWeapon.Get();
  const int bullets = script != nullptr ? script->GetBulletsCount() : -1;
  GiveBoxWeapon(weaponId, ammo);
  controller->View().Rpc("PhotonChangeWeapon", realtime::RpcTarget::All, {box->currentObjectId, givenId, bullets});
  weapons->RemoveWeapon(*given);
  // RemoveWeapon has ended the player's hold on it, so the pointer must not outlive this swap.
  weaponToChange_ = nullptr;
  PickUpWeaponHide();
}

void HungerGamesMode::GiveBoxWeapon(int weaponId, int ammoCount) {
  const WeaponData* weapon = BoxWeapon(weaponId);
  WeaponManager* weapons = LocalWeapons();
  if (weapon == nullptr || weapons == nullptr) return;
  weapons->AddWeapon(*weapon);
  // A negative count means no rounds were left by a swap, and the weapon keeps the magazine it
  // starts with.
  if (ammoCount < 0) return;
  for (Weapon* held : weapons->Weapons()) {
    if (held->data != weapon) continue;
    pendingAmmoWeapon_ = held->firstPersonWeapon;
    pendingAmmo_ = ammoCount;
    // Applies the rounds at once if the weapon's script is already running; otherwise they stay
    // pending for a later Update.
    Update();
  }
}

void HungerGamesMode::PhotonDestroyBox(int id) {
  // A box already taken is left alone, so an opening that arrives after the take cannot bring its
  // weapon back.
  if (WeaponBoxScript* box = Box(id, "PhotonDestroyBox"); box != nullptr && !box->isPickedUp) box->SpawnWeapon(true);
}

void HungerGamesMode::PhotonPickUpSpawnedWeapon(int objectId) {
  if (WeaponBoxScript* box = Box(objectId, "PhotonPickUpSpawnedWeapon")) box->DeactivateObject();
}

void HungerGamesMode::PhotonChangeWeapon(int objectId, int weaponId, int booletsCount) {
  WeaponBoxScript* box = Box(objectId, "PhotonChangeWeapon");
  if (box == nullptr) return;
  // A swap needs an open box whose weapon is still there.
  if (!box->isBoxDestroyed || box->isPickedUp) {
    spdlog::warn("{}: PhotonChangeWeapon ignored: weapon box {} is not open with its weapon", device_->name(),
                 objectId);
    return;
  }
  if (weaponId < 0 || static_cast<std::size_t>(weaponId) >= weapons_.size()) {
    spdlog::warn("{}: PhotonChangeWeapon ignored: no box weapon {}", device_->name(), weaponId);
    return;
  }
  // The count is passed on as received; the limit to the magazine is applied in Update, when
  // somebody takes the weapon.
  box->SetWeapon(weaponId, booletsCount);
}

// ---------------------------------------------------------------- looking around

void HungerGamesMode::UpdateHungerGames() {
  GameController* controller = GameController::Instance();
  if (controller != nullptr && controller->LookOrigin() != nullptr) {
    // One ray of the longer reach serves both searches, and each then applies its own limit
    // through within. With reaches of 30 and 3, a hit at distance 10 can name a player but cannot
    // offer a box.
    const std::optional<engine::RaycastHit> look =
        LocalLookRay(std::max(tunables_.otherPlayerRaycastLength, tunables_.raycastLength));
    const auto within = [&look](float length) {
      return look && look->distance <= length ? look : std::optional<engine::RaycastHit>();
    };

    const std::optional<engine::RaycastHit> person = within(tunables_.otherPlayerRaycastLength);
    engine::GameObject* personRoot = HasTag(person, GameController::PLAYER_TAG) ? HitRoot(person) : nullptr;
    if (personRoot == nullptr) {
      SetMiddleSubStatus("");
      otherPlayer_.Reset();
    } else if (otherPlayer_.Get() != personRoot) {
      otherPlayer_ = personRoot;
      SetMiddleSubStatus(personRoot->name());
    }

    const std::optional<engine::RaycastHit> pickUp = within(tunables_.raycastLength);
    engine::GameObject* boxRoot = HasTag(pickUp, WEAPON_TAG) ? HitRoot(pickUp) : nullptr;
    WeaponBoxScript* box = boxRoot != nullptr ? boxRoot->GetComponent<WeaponBoxScript>() : nullptr;
    if (box != nullptr) {
      if (weaponToPickUpObject_.Get() != boxRoot) {
        weaponToPickUpObject_ = boxRoot;
        weaponToPickUp_ = box;
      }
      // Refreshed even when the box is the same as before, because its contents or the player's
      // weapons may have changed since the last pass.
      SetPickUpWeaponButton();
    } else {
      // This also forgets a box remembered by DestroyBox, so the buttons cannot act on one that is
      // no longer in view.
      weaponToPickUpObject_.Reset();
      weaponToPickUp_.Reset();
      PickUpWeaponHide();
    }
  }
  // Outside the condition on purpose of order: it runs even when there is no look origin to cast
  // from.
  if (AutoShootingController* autoShooting = AutoShootingController::Instance()) autoShooting->UpdateShooting();
}

void HungerGamesMode::SetPickUpWeaponButton() {
  const WeaponBoxScript* box = weaponToPickUp_.Get();
  if (box == nullptr) return;
  // Clearing first means that at most one of the three outcomes below is visible, and none if
  // something needed is missing.
  PickUpWeaponHide();
  HungerGamesHUD* hud = hungerGamesHUD_.Get();
  const WeaponData* weapon = BoxWeapon(box->currentWeaponId);
  WeaponManager* weapons = LocalWeapons();
  GameController* controller = GameController::Instance();
  if (hud == nullptr || weapon == nullptr || weapons == nullptr || controller == nullptr) return;
  // The exact weapon is tested before its class. A player holding the same weapon also holds one
  // of its class, and would otherwise be offered a swap for what they already have.
  if (weapons->HaveWeapons() && weapons->HaveWeapon(*weapon)) {
    SetOfferText(hud->PickUpWeaponName(), controller->GetTranslate("Alredy have this weapon"));
    return;
  }
  if (Weapon* held = weapons->GetWeaponOfClass(weapon->weaponClass)) {
    // Kept for ChangeWeapon, which runs later on the button press and checks again that it is
    // still held.
    weaponToChange_ = held;
    SetOfferText(hud->ToChangeWeaponName(), std::string(NameOf(weapon->weaponName)));
    SetOfferText(hud->MyChangeWeaponName(),
                 held->data != nullptr ? std::string(NameOf(held->data->weaponName)) : std::string());
    ShowWidget(hud->ChangeWeaponButton(), true);
    return;
  }
  SetOfferText(hud->PickUpWeaponName(), std::string(NameOf(weapon->weaponName)));
  ShowWidget(hud->PickUpSpawnedWeaponButton(), true);
}

// Touches the display alone; the remembered box and swap weapon stay as they are, so callers that
// want them forgotten must reset them.
void HungerGamesMode::PickUpWeaponHide() {
  HungerGamesHUD* hud = hungerGamesHUD_.Get();
  if (hud == nullptr) return;
  SetOfferText(hud->PickUpWeaponName(), "");
  SetOfferText(hud->ToChangeWeaponName(), "");
  SetOfferText(hud->MyChangeWeaponName(), "");
  ShowWidget(hud->PickUpSpawnedWeaponButton(), false);
  ShowWidget(hud->ChangeWeaponButton(), false);
}

// ---------------------------------------------------------------- lookups

std::vector<WeaponBoxScript*> HungerGamesMode::WeaponBoxes() const {
  // Vanished boxes appear as null, which keeps each position equal to the box's id.
  std::vector<WeaponBoxScript*> boxes;
  for (const engine::Handle<WeaponBoxScript>& handle : weaponBoxes_) boxes.push_back(handle.Get());
  return boxes;
}

std::optional<nlohmann::json> HungerGamesMode::BoxesState() const {
  if (weaponBoxes_.empty()) return std::nullopt;
  nlohmann::json boxes = nlohmann::json::array();
  for (const engine::Handle<WeaponBoxScript>& handle : weaponBoxes_) {
    const WeaponBoxScript* box = handle.Get();
    // Vanished boxes are skipped here, so a reader must go by the "id" field and not by the
    // position in the array.
    if (box == nullptr) continue;
    boxes.push_back({{"id", box->currentObjectId},
                     {"active", box->gameObject().activeSelf()},
                     {"pose", box->currentPoseId},
                     {"weapon", box->currentWeaponId},
                     {"opened", box->isBoxDestroyed},
                     {"taken", box->isPickedUp},
                     {"ammo", box->currentAmmoCount}});
  }
  return boxes;
}

// Ids arrive from peers as well as from local touches, so any value is accepted and a bad one
// gives null and a warning that names the call. Hidden boxes are still found.
WeaponBoxScript* HungerGamesMode::Box(int id, std::string_view call) const {
  WeaponBoxScript* box = id >= 0 && static_cast<std::size_t>(id) < weaponBoxes_.size()
                             ? weaponBoxes_[static_cast<std::size_t>(id)].Get()
                             : nullptr;
  if (box == nullptr)
    spdlog::warn("{}: {} ignored: no weapon box {}", device_ != nullptr ? device_->name() : "", call, id);
  return box;
}

// Null covers both an id out of range and a listed weapon the catalogue did not supply, so callers
// must check even an id that passed ValidPlacement.
const WeaponData* HungerGamesMode::BoxWeapon(int weaponId) const {
  return weaponId >= 0 && static_cast<std::size_t>(weaponId) < weapons_.size()
             ? weapons_[static_cast<std::size_t>(weaponId)]
             : nullptr;
}

// Looked up on each use, since the local player may not exist yet or may have been replaced.
WeaponManager* HungerGamesMode::LocalWeapons() const {
  PlayerNetworkController* local = LocalPlayer();
  return local != nullptr ? local->gameObject().GetComponent<WeaponManager>() : nullptr;
}

bool HungerGamesMode::Holds(const Weapon* weapon) const {
  const WeaponManager* weapons = LocalWeapons();
  if (weapon == nullptr || weapons == nullptr) return false;
  const std::vector<Weapon*> held = weapons->Weapons();
  // Compares addresses only and never reads through the pointer, so it can be asked about a weapon
  // that no longer exists.
  return std::find(held.begin(), held.end(), weapon) != held.end();
}

}  // namespace tavro::game
