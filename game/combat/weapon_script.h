#pragma once

#include <optional>
#include <string>
#include <vector>

#include "game/items/weapon_data.h"
#include "platform/engine/component.h"
#include "platform/engine/event.h"
#include "platform/engine/handle.h"
#include "platform/engine/physics/physics.h"
#include "platform/engine/routine.h"

namespace tavro::engine {
class GameObject;
class Text;
class Transform;
}  // namespace tavro::engine

namespace tavro::game {

class PlayerNetworkController;
class WeaponAnimation;

// The first-person weapon of the local player: reads the fire and reload
// inputs, keeps the ammunition, runs the shot, reload and inspect routines
// and casts the hit ray from the main camera. One class serves guns, pellet
// guns and knives (GunType); remote copies of a player have none.
class WeaponScript : public engine::Component {
 public:
  // A gun's numbers and ammunition: `clips` counts reserve rounds.
  struct MachineGun : MachineGunSettings {
    int startClips = 0;  // the reserve at start, for refills
    int bulletsLeft = 0;

    [[nodiscard]] int GetBulletsCount() const { return bulletsLeft; }
    void MinusBullet() { --bulletsLeft; }
    void SetBullets(int count) { bulletsLeft = count; }
  };
  struct ShotGun : ShotGunSettings {
    int startClips = 0;
    int bulletsLeft = 0;

    [[nodiscard]] int GetBulletsCount() const { return bulletsLeft; }
    void MinusBullet() { --bulletsLeft; }
    void PlusBullet() { ++bulletsLeft; }
    void SetBullets(int count) { bulletsLeft = count; }
  };
  using Knife = KnifeSettings;

  static constexpr float kKnifeDistance = 1.5f;
  static constexpr float kShotDistance = 200.0f;

  bool isReload = false;
  bool isViewing = false;
  bool noBullets = false;
  bool canFire = false;
  bool singleFire = false;
  tavro::game::GunType GunType = tavro::game::GunType::MACHINE_GUN;
  std::string weaponName;
  float viewTime = 1.5f;
  ShotGun shotGun;
  MachineGun machineGun;
  Knife knife;
  float speedLimiter = 1.0f;
  int damage = 10;
  ZoomType zoomType = ZoomType::Disabled;
  double nextFireTime = 0.0;
  double lastShot = -10.0;
  bool initComplete = false;
  // The skin texture the model is drawn with.
  std::string mainTexture;

  // Parts of the model, when it has them: the muzzle point (turned on each
  // shot, for the looks only), the ammunition read-outs, the flashes and the
  // parts hidden while looking through a scope.
  engine::Handle<engine::Transform> firePoint;
  engine::Handle<engine::Text> uiBullets;
  engine::Handle<engine::Text> uiTotalBullets;
  engine::Handle<engine::GameObject> machineGunFlash;
  engine::Handle<engine::GameObject> machineGunFlash2;
  engine::Handle<engine::GameObject> shotGunFlash;
  std::vector<engine::Handle<engine::GameObject>> weaponModels;

  engine::Handle<PlayerNetworkController> owner;

  // The last hit ray and what it hit.
  struct ShotRay {
    glm::vec3 origin{0.0f};
    glm::vec3 direction{0.0f};
  };
  ShotRay ray;
  std::optional<engine::RaycastHit> raycastHit;

  // Takes the weapon's numbers: type, damage, timings, magazine and reserve.
  void Configure(const FirstPersonWeaponData& data);
  void Init(PlayerNetworkController& player);

  void Show();
  void Hide();
  void EnableWeaponModels(bool enable);
  // One trigger pull of automatic shooting: the weapon's own fire step, so
  // its rate and ammunition still apply.
  void Shoot();

  void ButtonReload();
  void ButtonView();
  void CheckGun();
  void selectWeapon();
  void ReloadBullets();
  void SetBulletsCount(int count);
  [[nodiscard]] int GetBulletsCount() const;
  [[nodiscard]] int GetDamage() const { return damage; }
  [[nodiscard]] const std::string& GetWeaponName() const { return weaponName; }
  [[nodiscard]] float GetShootDistance() const;
  void StopReload();

  // The hit check of one shot or strike along the main camera's view.
  void CheckDamage();

  [[nodiscard]] WeaponAnimation* Animation() const { return weaponAnimation_.Get(); }

 private:
  void Awake() override;
  void OnEnable() override;
  void Start() override;
  void Update() override;
  void OnDisable() override;

  [[nodiscard]] bool FireHeld() const;
  void MachineGunFire();
  void ShotGunFire();
  void StartKnifeStrike();
  void CheckReload();
  void ResetWeaponView();
  void UpdateUI();
  void ShowAmmoTexts(bool show);
  void ShowZoomButton(bool show);
  void HideFlashes();
  // Starts a routine only while the weapon is out: a put-away weapon does nothing.
  void StartIfActive(std::string name, engine::Routine routine);

  engine::Routine MachineGunOneShot();
  engine::Routine ShotGunOneShot();
  engine::Routine KnifeOneShot();
  engine::Routine MachineGunFlash();
  engine::Routine ShotGunFlash();
  engine::Routine MachineGunReload();
  engine::Routine ShotGunReload();
  engine::Routine WeaponView();

  engine::Handle<WeaponAnimation> weaponAnimation_;
  engine::Subscription reloadInput_;
};

}  // namespace tavro::game
