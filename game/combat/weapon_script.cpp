/*
 * Runs one first-person weapon from trigger to ammunition read-out. Each frame the held trigger
 * leads to the fire step for GunType, which paces the shots and starts a routine for each; that
 * routine checks the hit along the camera's view, spends a round on guns and plays the effects.
 * Reloading and inspecting are timed routines too, guarded by isReload and isViewing so that they
 * do not overlap themselves. Configure has to come before Start, which fills the magazine from the
 * configured numbers, and Init before enabling if the owner's movement speed is to change.
 */
#include "game/combat/weapon_script.h"

#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>

#include "game/combat/bullet_projectiles_controller.h"
#include "game/combat/hit_box.h"
#include "game/combat/weapon_animation.h"
#include "game/combat/weapon_hit_check.h"
#include "game/combat/weapons_view_controller.h"
#include "game/match/camera_controller.h"
#include "game/match/character_health.h"
#include "game/match/game_controller.h"
#include "game/match/main_settings.h"
#include "game/match/player_network_controller.h"
#include "platform/engine/device.h"
#include "platform/engine/game_object.h"
#include "platform/engine/input/input.h"
#include "platform/engine/math.h"
#include "platform/engine/time.h"
#include "platform/engine/transform.h"
#include "platform/engine/ui/text.h"
#include "platform/movement/my_character.h"

namespace tavro::game {
namespace {

constexpr float kFireAxisThreshold = 0.01f;
constexpr float kMuzzleFlashSeconds = 0.04f;
constexpr float kReloadCheckDelay = 1.0f;
constexpr float kGunJitterDegrees = 1.0f;
constexpr float kShortestDirection = 0.00001f;

// Both routines are started and stopped by name, so the two uses must share one spelling.
constexpr const char* kShotGunReloadRoutine = "shotGunReload";
constexpr const char* kWeaponViewRoutine = "weaponView";

// A random turn of up to `degrees` about each axis (a point inside the unit
// sphere read as Euler angles).
glm::quat RandomTurn(engine::Device& device, float degrees) {
  return engine::Euler(engine::RandomInsideUnitSphere(device.Random()) * degrees);
}

void TurnFlash(engine::Device& device, const engine::Handle<engine::GameObject>& flash) {
  if (!flash) return;
  const float angle = static_cast<float>(engine::RandomRange(device.Random(), 0, 359));
  // The turn is added to the flash's present rotation, so it builds on the previous shot's angle.
  flash->transform().SetLocalRotation(flash->transform().localRotation() * engine::AngleAxis(angle, engine::kLeft));
  flash->SetActive(true);
}

// The kick of a gun or shotgun shot on the match's view.
void ShakeMatchCamera() {
  const GameController* controller = GameController::Instance();
  if (CameraController* rig = controller != nullptr ? controller->CameraController() : nullptr) rig->Shake();
}

}  // namespace

void WeaponScript::Configure(const FirstPersonWeaponData& data) {
  GunType = data.gunType;
  weaponName = data.weaponName;
  damage = data.damage;
  speedLimiter = data.speedLimiter;
  viewTime = data.viewTime;
  zoomType = data.zoomType;
  singleFire = data.singleFire;
  // The casts copy only the settings part; startClips and bulletsLeft keep their values until
  // Start sets them for the chosen type.
  static_cast<MachineGunSettings&>(machineGun) = data.machineGun;
  static_cast<ShotGunSettings&>(shotGun) = data.shotGun;
  knife = data.knife;
}

// OnEnable and FireHeld read the owner. Without one the weapon still fires, but no speed limit is
// applied and no death check is made.
void WeaponScript::Init(PlayerNetworkController& player) { owner = &player; }

void WeaponScript::Awake() { weaponAnimation_ = gameObject().GetComponentInChildren<WeaponAnimation>(true); }

void WeaponScript::Start() {
  switch (GunType) {
    case GunType::MACHINE_GUN:
      // The reserve is remembered for later refills and the full magazine does not come out of it:
      // clips 90 and bulletsPerClip 30 give startClips 90, bulletsLeft 30 and still 90 in reserve.
      machineGun.startClips = machineGun.clips;
      machineGun.bulletsLeft = machineGun.bulletsPerClip;
      HideFlashes();
      canFire = true;
      UpdateUI();
      break;
    case GunType::SHOTGUN:
      shotGun.startClips = shotGun.clips;
      shotGun.bulletsLeft = shotGun.bulletsPerClip;
      SetActive(shotGunFlash, false);
      canFire = true;
      UpdateUI();
      break;
    case GunType::KNIFE: canFire = true; break;
  }
  initComplete = true;
}

void WeaponScript::OnEnable() {
  if (PlayerNetworkController* player = owner.Get()) {
    if (auto* movement = player->Movement()) movement->SetSpeedFactor(speedLimiter);
  }
  // Clears a flash that was still showing when the weapon was last put away.
  HideFlashes();
  if (zoomType != ZoomType::Disabled) ShowZoomButton(true);
  ResetWeaponView();
  // Before Start has run, bulletsLeft is still 0, which together with a reserve would look like an
  // empty magazine and begin a reload.
  if (initComplete) CheckReload();
  reloadInput_ = engine::Input::Of(device()).reload.Subscribe([this] { ButtonReload(); });
}

void WeaponScript::OnDisable() {
  if (PlayerNetworkController* player = owner.Get()) {
    if (auto* movement = player->Movement()) movement->SetSpeedFactor(1.0f);
  }
  if (zoomType != ZoomType::Disabled) {
    if (auto* view = WeaponsViewController::Instance()) view->ActiveZoom(false);
  }
  // The subscription lasts only while the weapon is enabled, so a weapon that is put away does not
  // answer the reload input meant for another.
  reloadInput_.Reset();
}

void WeaponScript::Update() {
  if (!FireHeld()) {
    if (GunType == GunType::MACHINE_GUN) HideFlashes();
    return;
  }
  switch (GunType) {
    case GunType::MACHINE_GUN:
      if (!isReload) MachineGunFire();
      break;
    // There is no isReload test here, unlike the machine gun: a shot may break into a
    // shell-by-shell reload, which ShotGunOneShot then stops.
    case GunType::SHOTGUN: ShotGunFire(); break;
    case GunType::KNIFE: StartKnifeStrike(); break;
  }
}

bool WeaponScript::FireHeld() const {
  // A dead player's fire buttons are hidden, so no trigger is held; an input
  // still held from before the death must not shoot either.
  const PlayerNetworkController* player = owner.Get();
  if (player != nullptr && player->Health() != nullptr && player->Health()->IsDead()) return false;
  const engine::Input& input = engine::Input::Of(device());
  return input.GetButton(engine::Input::kFire) || input.GetAxis(engine::Input::kFire) > kFireAxisThreshold;
}

void WeaponScript::Show() {
  if (auto* view = WeaponsViewController::Instance()) view->ActivateWeaponUI(true);
  gameObject().SetActive(true);
}

void WeaponScript::Hide() {
  if (auto* view = WeaponsViewController::Instance()) view->ActivateWeaponUI(false);
  // Both flags are cleared before the object is deactivated; selectWeapon sets canFire again when
  // the weapon is taken out.
  isReload = false;
  canFire = false;
  gameObject().SetActive(false);
}

void WeaponScript::EnableWeaponModels(bool enable) {
  for (const auto& model : weaponModels) SetActive(model, enable);
}

void WeaponScript::Shoot() {
  switch (GunType) {
    case GunType::MACHINE_GUN:
      if (!isReload) MachineGunFire();
      break;
    case GunType::SHOTGUN: ShotGunFire(); break;
    case GunType::KNIFE: StartKnifeStrike(); break;
  }
}

void WeaponScript::StartIfActive(std::string name, engine::Routine routine) {
  if (isActiveAndEnabled()) StartRoutine(std::move(name), std::move(routine));
}

// --- Firing --------------------------------------------------------------------

void WeaponScript::MachineGunFire() {
  if (machineGun.bulletsLeft == 0) return;
  const double now = device().clock().time();
  // After an idle trigger the first shot leaves at the start of this frame.
  if (now - machineGun.fireRate > nextFireTime) nextFireTime = now - device().clock().deltaTime();
  // Fires every shot that fell due during the frame, so the rate does not depend on frame length.
  // With fireRate 0.1 and a 0.25 second frame ending at 10.0 after an idle trigger, shots are due
  // at 9.75, 9.85 and 9.95; the next, at 10.05, waits for a later frame. The magazine is tested
  // again on each pass because every shot spends a round.
  while (nextFireTime < now && machineGun.bulletsLeft != 0 && isActiveAndEnabled()) {
    StartRoutine(MachineGunOneShot());
    nextFireTime += machineGun.fireRate;
  }
}

void WeaponScript::ShotGunFire() {
  if (shotGun.bulletsLeft == 0) return;
  const double now = device().clock().time();
  if (now - shotGun.fireRate > nextFireTime) nextFireTime = now - device().clock().deltaTime();
  // Same pacing as the machine gun. One pass is one shell, however many pellets it holds.
  while (nextFireTime < now && shotGun.bulletsLeft != 0 && isActiveAndEnabled()) {
    StartRoutine(ShotGunOneShot());
    nextFireTime += shotGun.fireRate;
  }
}

void WeaponScript::StartKnifeStrike() { StartIfActive("knifeOneShot", KnifeOneShot()); }

// The hit, the round and the effects come at once; only the reload check waits. Shots overlap, so
// the first check to find the magazine empty starts the reload, often one left by an earlier shot,
// and at the latest a second after the last round.
engine::Routine WeaponScript::MachineGunOneShot() {
  // The jitter starts from the weapon's own rotation rather than the muzzle's, so it does not add
  // up over a burst.
  if (firePoint) firePoint->SetRotation(RandomTurn(device(), kGunJitterDegrees) * transform().rotation());
  CheckDamage();
  lastShot = device().clock().time();
  machineGun.MinusBullet();
  UpdateUI();
  StartIfActive("machineGunFlash", MachineGunFlash());
  if (auto* animation = weaponAnimation_.Get()) animation->Fire();
  ResetWeaponView();
  ShakeMatchCamera();
  co_await engine::WaitForSeconds{kReloadCheckDelay};
  CheckReload();
}

engine::Routine WeaponScript::ShotGunOneShot() {
  // The reload has to end before the shot, or it would go on loading shells behind it. Shells
  // already loaded stay in the magazine.
  if (isReload) StopReload();
  const glm::quat restRotation = firePoint ? firePoint->rotation() : glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
  StartIfActive("shotGunFlash", ShotGunFlash());
  // Each pellet makes its own hit check with the full damage: 8 fractions at damage 10 can deal up
  // to 80. The muzzle turns do add up here, which is why its rest rotation is saved before the
  // loop and put back after it.
  for (int pellet = 0; pellet < shotGun.fractions; ++pellet) {
    if (firePoint) firePoint->SetRotation(RandomTurn(device(), shotGun.errorAngle) * firePoint->rotation());
    CheckDamage();
  }
  if (firePoint) firePoint->SetRotation(restRotation);
  lastShot = device().clock().time();
  shotGun.MinusBullet();
  UpdateUI();
  if (auto* animation = weaponAnimation_.Get()) animation->Fire();
  ResetWeaponView();
  ShakeMatchCamera();
  co_await engine::WaitForSeconds{kReloadCheckDelay};
  CheckReload();
}

engine::Routine WeaponScript::KnifeOneShot() {
  const double now = device().clock().time();
  // A held trigger starts this routine every frame, so the rate is kept here: with fireRate 0.5
  // and a strike at 10.0, calls up to and including 10.5 end at once. The initial lastShot of -10
  // lets an early first strike through.
  if (now <= lastShot + knife.fireRate) co_return;
  lastShot = now;
  if (auto* animation = weaponAnimation_.Get()) animation->Fire();
  CheckDamage();
  co_await engine::WaitForSeconds{knife.delayTime};
  ResetWeaponView();
}

engine::Routine WeaponScript::MachineGunFlash() {
  TurnFlash(device(), machineGunFlash);
  TurnFlash(device(), machineGunFlash2);
  co_await engine::WaitForSeconds{kMuzzleFlashSeconds};
  HideFlashes();
}

engine::Routine WeaponScript::ShotGunFlash() {
  TurnFlash(device(), shotGunFlash);
  co_await engine::WaitForSeconds{kMuzzleFlashSeconds};
  SetActive(shotGunFlash, false);
}

void WeaponScript::HideFlashes() {
  SetActive(machineGunFlash, false);
  SetActive(machineGunFlash2, false);
  SetActive(shotGunFlash, false);
}

// Fires only single-fire weapons, and only while canFire is set, a flag that Update and Shoot do
// not consult. The fire steps still apply their own rate and ammunition limits.
void WeaponScript::CheckGun() {
  switch (GunType) {
    case GunType::MACHINE_GUN:
      if (canFire && !isReload && singleFire) MachineGunFire();
      break;
    case GunType::SHOTGUN:
      if (canFire && singleFire) ShotGunFire();
      break;
    case GunType::KNIFE:
      if (canFire && !isReload && singleFire) StartKnifeStrike();
      break;
  }
}

// --- The hit check -------------------------------------------------------------

float WeaponScript::GetShootDistance() const { return GunType == GunType::KNIFE ? kKnifeDistance : kShotDistance; }

void WeaponScript::CheckDamage() {
  GameController* controller = GameController::Instance();
  engine::Transform* camera = controller != nullptr ? controller->LookOrigin() : nullptr;
  // Without a camera nothing is cast, and ray and raycastHit keep the values of the previous
  // check.
  if (camera == nullptr) return;
  glm::vec3 direction = camera->forward();
  if (GunType == GunType::SHOTGUN) {
    const float spread = shotGun.errorAngle;
    // The offsets are drawn anew on each call, so the pellets of one shell take different
    // directions.
    direction += camera->up() * engine::RandomRange(device().Random(), -spread, spread) +
                 camera->right() * engine::RandomRange(device().Random(), -spread, spread);
  }
  const float length = glm::length(direction);
  // Dividing by a length near zero would give an unusable direction, so a zero vector is recorded
  // instead and the check ends before the cast.
  direction = length < kShortestDirection ? glm::vec3(0.0f) : direction / length;
  ray = {camera->position(), direction};
  // Cleared before the remaining exits, so that a miss does not leave the previous target
  // readable.
  raycastHit.reset();
  if (length < kShortestDirection) return;
  const MainSettings* settings = controller->MainSettings();
  const std::uint32_t mask = settings != nullptr ? settings->bulletsLayer() : 0u;
  const std::optional<ShotHit> hit = TraceShot(ray.origin, ray.direction, GetShootDistance(), mask);
  if (!hit) return;
  raycastHit = hit->hit;
  if (hit->hitBox != nullptr) {
    hit->hitBox->ApplyDamage(static_cast<float>(damage), weaponName);
  } else if (GunType != GunType::KNIFE) {
    // Only a surface without a hit box gets a mark, turned so that its up axis follows the surface
    // normal. A knife leaves none.
    if (auto* marks = BulletProjectilesController::Instance()) {
      marks->TryCreateNewProjectile(hit->hit.point, engine::FromToRotation(engine::kUp, hit->hit.normal));
    }
  }
}

// --- Reloading and inspecting ------------------------------------------------

void WeaponScript::CheckReload() {
  // Starts a reload only for an empty magazine with rounds in reserve; a part-used one waits for
  // the reload input. Delayed shot checks can arrive during a reload, and the isReload test keeps
  // them from starting a second.
  if (GunType == GunType::MACHINE_GUN) {
    if (machineGun.clips > 0 && machineGun.bulletsLeft == 0) {
      noBullets = true;
      if (!isReload) StartIfActive("machineGunReload", MachineGunReload());
    }
  } else if (GunType == GunType::SHOTGUN) {
    if (shotGun.clips > 0 && shotGun.bulletsLeft == 0) {
      noBullets = true;
      if (!isReload) StartIfActive(kShotGunReloadRoutine, ShotGunReload());
    }
  }
}

void WeaponScript::ButtonReload() {
  if (isReload) return;
  // A magazine of 30 holding 12 reloads if there is any reserve. A full magazine, an empty reserve
  // or a knife falls through to inspecting.
  if (GunType == GunType::MACHINE_GUN && machineGun.clips > 0 && machineGun.bulletsLeft < machineGun.bulletsPerClip) {
    StartIfActive("machineGunReload", MachineGunReload());
  } else if (GunType == GunType::SHOTGUN && shotGun.clips > 0 && shotGun.bulletsLeft < shotGun.bulletsPerClip) {
    StartIfActive(kShotGunReloadRoutine, ShotGunReload());
  } else {
    ButtonView();
  }
}

void WeaponScript::ButtonView() {
  if (!isReload && !isViewing) StartIfActive(kWeaponViewRoutine, WeaponView());
}

void WeaponScript::selectWeapon() {
  canFire = true;
  // CheckReload starts nothing while isReload is set, so an empty magazine has its reload started
  // directly here.
  if (isReload) {
    if (GunType == GunType::MACHINE_GUN && machineGun.clips > 0 && machineGun.bulletsLeft == 0) {
      noBullets = true;
      StartIfActive("machineGunReload", MachineGunReload());
    } else if (GunType == GunType::SHOTGUN && shotGun.clips > 0 && shotGun.bulletsLeft == 0) {
      noBullets = true;
      StartIfActive(kShotGunReloadRoutine, ShotGunReload());
    }
    return;
  }
  CheckReload();
  // CheckReload may just have begun a reload, whose animation the take-in would disturb.
  if (!isReload) {
    if (auto* animation = weaponAnimation_.Get()) animation->takeIn();
  }
}

void WeaponScript::StopReload() {
  StopRoutine(kShotGunReloadRoutine);
  // The routine clears this flag only at its end, which it does not reach once stopped.
  isReload = false;
}

engine::Routine WeaponScript::MachineGunReload() {
  isReload = true;
  if (zoomType != ZoomType::Disabled) ShowZoomButton(false);
  if (auto* animation = weaponAnimation_.Get()) animation->Reloading(machineGun.reloadTime);
  ShowAmmoTexts(false);
  co_await engine::WaitForSeconds{machineGun.reloadTime};
  // Rounds move only after the full wait, and those left in the magazine are kept. With 12 of 30
  // left, 18 are needed: a reserve of 60 becomes 42 and the magazine 30, while a reserve of 10
  // gives 22 and leaves 0.
  const int needed = machineGun.bulletsPerClip - machineGun.bulletsLeft;
  if (needed < machineGun.clips) {
    machineGun.clips -= needed;
    machineGun.bulletsLeft += needed;
  } else {
    machineGun.bulletsLeft += machineGun.clips;
    machineGun.clips = 0;
  }
  noBullets = false;
  isReload = false;
  if (zoomType != ZoomType::Disabled) ShowZoomButton(true);
  UpdateUI();
  ResetWeaponView();
}

engine::Routine WeaponScript::ShotGunReload() {
  WeaponAnimation* animation = weaponAnimation_.Get();
  // This exit comes before isReload is set, so a reload that cannot run does not leave the weapon
  // marked as reloading.
  if (animation == nullptr || shotGun.clips <= 0) {
    UpdateUI();
    ResetWeaponView();
    co_return;
  }
  isReload = true;
  if (zoomType != ZoomType::Disabled) ShowZoomButton(false);
  ShowAmmoTexts(false);
  // Limited by both free space and reserve: 5 of 8 loaded with 2 in reserve gives min(3, 2) = 2
  // shells. At subReloadTime 0.5 and oneBulletReloadTime 0.4 they take 1.3 seconds.
  const int count = std::min(shotGun.bulletsPerClip - shotGun.bulletsLeft, shotGun.clips);
  animation->StartShotgunReload();
  co_await engine::WaitForSeconds{shotGun.subReloadTime};
  for (int shell = 0; shell < count; ++shell) {
    // The handle is read again after every wait, because the animation component may be gone by
    // then.
    if (auto* loading = weaponAnimation_.Get()) loading->LoadBullet();
    co_await engine::WaitForSeconds{shotGun.oneBulletReloadTime};
    // Each shell leaves the reserve and enters the magazine in the same step, so stopping between
    // shells neither loses nor adds a round.
    --shotGun.clips;
    shotGun.PlusBullet();
    UpdateUI();
    noBullets = false;
  }
  if (auto* ending = weaponAnimation_.Get()) ending->EndShotgunReload();
  isReload = false;
  if (zoomType != ZoomType::Disabled) ShowZoomButton(true);
  UpdateUI();
  ResetWeaponView();
}

engine::Routine WeaponScript::WeaponView() {
  isViewing = true;
  if (auto* animation = weaponAnimation_.Get()) animation->Viewing();
  if (GunType != GunType::KNIFE) ShowAmmoTexts(false);
  co_await engine::WaitForSeconds{viewTime};
  UpdateUI();
  ResetWeaponView();
}

void WeaponScript::ResetWeaponView() {
  // Shots and finished reloads come through here, so either one cuts an inspection short. It also
  // brings back the ammunition texts that reloading or inspecting had hidden.
  StopRoutine(kWeaponViewRoutine);
  isViewing = false;
  if (GunType != GunType::KNIFE) ShowAmmoTexts(true);
}

void WeaponScript::ReloadBullets() {
  isReload = false;
  // Both guns are refilled without looking at GunType, as only the chosen one is read. Call it
  // after Start: until then startClips is 0 and the reserve would be emptied.
  shotGun.clips = shotGun.startClips;
  shotGun.bulletsLeft = shotGun.bulletsPerClip;
  machineGun.clips = machineGun.startClips;
  machineGun.bulletsLeft = machineGun.bulletsPerClip;
  UpdateUI();
}

void WeaponScript::SetBulletsCount(int count) {
  shotGun.clips = shotGun.startClips;
  // The count goes in as given, without being held to bulletsPerClip, and the reserve returns to
  // its starting amount.
  shotGun.bulletsLeft = count;
  machineGun.clips = machineGun.startClips;
  machineGun.bulletsLeft = count;
  UpdateUI();
}

int WeaponScript::GetBulletsCount() const {
  switch (GunType) {
    case GunType::SHOTGUN: return shotGun.bulletsLeft;
    case GunType::MACHINE_GUN: return machineGun.bulletsLeft;
    case GunType::KNIFE: break;
  }
  // A knife has no ammunition and reports 1, so it does not read as empty.
  return 1;
}

// --- Display -------------------------------------------------------------------

void WeaponScript::UpdateUI() {
  if (GunType == GunType::KNIFE) return;
  const int inMagazine = GunType == GunType::SHOTGUN ? shotGun.bulletsLeft : machineGun.bulletsLeft;
  const int reserve = GunType == GunType::SHOTGUN ? shotGun.clips : machineGun.clips;
  const int magazine = GunType == GunType::SHOTGUN ? shotGun.bulletsPerClip : machineGun.bulletsPerClip;
  if (auto* text = uiBullets.Get()) text->SetText(std::to_string(inMagazine));
  if (auto* text = uiTotalBullets.Get()) text->SetText(std::to_string(reserve));
  // The read-outs above belong to the weapon and are updated regardless; only the shared reload
  // control needs a game controller.
  if (GameController::Instance() == nullptr) return;
  // The reload control inspects instead when reloading cannot add a round.
  const bool inspects = inMagazine >= magazine || reserve <= 0;
  if (auto* view = WeaponsViewController::Instance()) view->UpdateReloadSprite(!inspects);
}

void WeaponScript::ShowAmmoTexts(bool show) {
  if (auto* text = uiBullets.Get()) text->gameObject().SetActive(show);
  if (auto* text = uiTotalBullets.Get()) text->gameObject().SetActive(show);
}

void WeaponScript::ShowZoomButton(bool show) {
  if (GameController::Instance() == nullptr) return;
  if (auto* view = WeaponsViewController::Instance()) view->ActiveZoom(show);
}

}  // namespace tavro::game
