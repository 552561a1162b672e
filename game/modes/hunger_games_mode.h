#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "game/combat/weapon_box_script.h"
#include "game/match/game_mode.h"
#include "platform/engine/event.h"
#include "platform/engine/handle.h"

namespace tavro::engine {
class Device;
class GameObject;
}  // namespace tavro::engine

namespace tavro::game {

class HungerGamesHUD;
class Weapon;
class WeaponManager;
class WeaponScript;
struct HungerGamesAssets;
struct ModeAssets;
struct WeaponData;

// Hunger games: last player standing. Everyone starts unarmed; the master
// scatters weapon boxes over the map's box points. Touching a closed box
// opens it for everybody, or takes its weapon at once when the toucher holds
// nothing of that class; an open box in sight offers its weapon, or a swap
// against the held weapon of its class, which then lies in the box with its
// rounds. The round ends by the match controller's one-left rule.
class HungerGamesMode : public GameMode {
 public:
  static constexpr std::string_view WEAPON_TAG = WeaponBoxScript::kPickUpTag;
  static constexpr std::string_view kProbeName = "weapon_boxes";

  HungerGamesMode(std::shared_ptr<const GameSettings> settings, std::shared_ptr<const ModeAssets> assets);
  ~HungerGamesMode() override;

  // Registers the HUD template under `hudName` and the box template the
  // tunables name, with one display model per box weapon.
  static void RegisterTemplates(engine::Device& device, const std::string& hudName, const HungerGamesAssets& assets);

  void Init() override;
  void Update() override;
  void UpdateEverySecond() override;
  void PlayerCreated() override;
  void PlayerConnected(const realtime::Player& player) override;
  [[nodiscard]] const std::vector<SpawnPoint>& CustomSpawnPoints(const MapSettings& map) const override;

  // Master: places this round's boxes on every client.
  void SpawnBoxes();
  // Distinct box spawn places, maxBoxesToSpawn of them; lowers
  // maxBoxesToSpawn for good when the map has fewer places.
  std::vector<int> GetBoxesSpawnPlaces();
  // maxBoxesToSpawn indexes into the box weapons, repeats allowed.
  std::vector<int> GetWeaponsId();
  // Master: tells a joining player about the boxes that exist.
  void SyncSpawnedBoxes(const realtime::Player& player);

  // The local player touched closed box id.
  void DestroyBox(int id);
  // Button handlers.
  void PickUpSpawnedWeapon();
  void ChangeWeapon();

  // Remote-call handlers.
  void PhotonSpawnBoxes(const std::vector<int>& spawnPlaces, const std::vector<int>& weaponIds);
  void PhotonDestroyBox(int id);
  void PhotonPickUpSpawnedWeapon(int objectId);
  void PhotonChangeWeapon(int objectId, int weaponId, int booletsCount);
  void PhotonSuncSpawnedBoxes(const std::vector<int>& spawnPlaces, const std::vector<int>& weaponIds,
                              const std::vector<int>& openedBoxes, const std::vector<int>& pickedUpBoxes,
                              const std::vector<int>& ammoCounts);

  int maxBoxesToSpawn = 0;

  [[nodiscard]] HungerGamesHUD* Hud() const { return hungerGamesHUD_.Get(); }
  [[nodiscard]] std::vector<WeaponBoxScript*> WeaponBoxes() const;
  [[nodiscard]] WeaponBoxScript* WeaponToPickUp() const { return weaponToPickUp_.Get(); }
  // Every box as peers must agree on it; none before the first placement.
  [[nodiscard]] std::optional<nlohmann::json> BoxesState() const;

 private:
  void RegisterRpcs();
  void UpdateHungerGames();
  void SetPickUpWeaponButton();
  void PickUpWeaponHide();
  void DeactivateAllBoxes();
  // Box i stands on spawn place `place` holding weapon `weaponId`, closed;
  // an existing box is moved and shown, else one is made.
  WeaponBoxScript* PlaceBox(std::size_t i, int place, int weaponId);
  // Gives the local player box weapon `weaponId`, with the box's rounds when
  // a swap left some there.
  void GiveBoxWeapon(int weaponId, int ammoCount);
  [[nodiscard]] WeaponBoxScript* Box(int id, std::string_view call) const;
  [[nodiscard]] bool ValidPlacement(const std::vector<int>& spawnPlaces, const std::vector<int>& weaponIds,
                                    std::string_view call) const;
  [[nodiscard]] const WeaponData* BoxWeapon(int weaponId) const;
  [[nodiscard]] WeaponManager* LocalWeapons() const;
  [[nodiscard]] bool Holds(const Weapon* weapon) const;

  std::shared_ptr<const ModeAssets> assets_;
  const HungerGamesAssets& tunables_;
  // The box weapons as the catalogue holds them, by weapon id.
  std::vector<const WeaponData*> weapons_;
  engine::Handle<HungerGamesHUD> hungerGamesHUD_;
  std::vector<engine::Handle<WeaponBoxScript>> weaponBoxes_;
  std::vector<engine::Subscription> boxTouches_;
  std::vector<engine::Subscription> buttons_;
  engine::Handle<WeaponBoxScript> weaponToPickUp_;
  engine::Handle<engine::GameObject> weaponToPickUpObject_;
  engine::Handle<engine::GameObject> otherPlayer_;
  // The held weapon a swap would give away; checked to be still held before use.
  Weapon* weaponToChange_ = nullptr;
  // Rounds for a weapon just taken, set once its script has started (it
  // fills its magazine when it starts).
  engine::Handle<WeaponScript> pendingAmmoWeapon_;
  int pendingAmmo_ = -1;
  engine::Device* device_ = nullptr;
};

}  // namespace tavro::game
