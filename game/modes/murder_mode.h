#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "game/match/game_mode.h"
#include "platform/engine/event.h"
#include "platform/engine/handle.h"
#include "platform/engine/physics/physics.h"
#include "platform/engine/routine.h"

namespace tavro::engine {
class Button;
class Device;
class GameObject;
}  // namespace tavro::engine

namespace tavro::game {

class EvidenceSettings;
class MurderHUD;
class WeaponManager;
struct ModeAssets;
struct MurderAssets;

// Murder: one hidden murderer (team 2), a detective and bystanders (team 1).
// Everyone plays under a fake colour and sub-name; bystanders collect
// evidence and five of it buys a Magnum; an innocent shot by an innocent
// costs the shooter the gun and ten seconds of blackout; the murderer spends
// evidence to take over a dead player's identity. Winning is the match
// controller's generic team check.
class MurderMode : public GameMode {
 public:
  static constexpr std::string_view WEAPON_TAG = "WeaponPickUp";
  static constexpr std::string_view EVIDANCE_TAG = "Evidence";
  static constexpr std::string_view kDroppedGunTemplate = "MurderDroppedGun";
  static constexpr int kSubNamesCount = 20;
  static constexpr int kEvidenceForWeapon = 5;
  static constexpr float kPunishmentSeconds = 10.0f;
  static constexpr float kDeathSpectatorSeconds = 4.5f;

  MurderMode(std::shared_ptr<const GameSettings> settings, std::shared_ptr<const ModeAssets> assets);
  ~MurderMode() override;

  // The HUD template the murder record names.
  static constexpr std::string_view kHudTemplate = "MurderHUD";

  // Registers the HUD, evidence and dropped-gun templates.
  static void RegisterTemplates(engine::Device& device);

  void Init() override;
  void Update() override;
  void DivideTeams() override;
  void SetupPlayer(PlayerNetworkController& player) override;
  void PlayerCreated() override;
  void StartRound() override;
  void PlayerDead() override;
  void KillPlayer(PlayerNetworkController& player) override;
  void Spectate() override;
  void WaitForPlayers() override;
  std::string GetCustomPlayerInfo(PlayerNetworkController& player) override;
  void DecorateChatSender(ChatSender& sender, int localTeamId) const override;

  [[nodiscard]] std::string GetFakeColorRGB(int id) const;
  [[nodiscard]] glm::vec4 GetFakeColor(int id) const;
  [[nodiscard]] std::string GetSubName(int id) const;

  // Button handlers.
  void PickUpEvidence();
  void PickUpWeapon();
  void PickUpWeapon(int id);
  void DressingUp();
  void ShowHideWeaponButton();

  // Remote-call handlers.
  void PhotonSpawnEvidenceObject(int id, int pose);
  void PhotonResetAllWeapons();
  void PhotonDropWeapon(const glm::vec3& position, const glm::quat& rotation, const glm::vec3& dropVector);
  void PhotonDisableDropedWeapon(int id);

  // Read-only views for panels and tests.
  [[nodiscard]] MurderHUD* Hud() const { return murderHUD_.Get(); }
  [[nodiscard]] int EvidenceCount() const { return evidenceCount_; }
  [[nodiscard]] bool CanDressingUp() const { return canDressingUp_; }
  [[nodiscard]] bool CanPickUpWeapon() const { return canPicUpWeapon_; }
  [[nodiscard]] const std::vector<engine::Handle<EvidenceSettings>>& EvidenceObjects() const { return evidenceObject_; }
  [[nodiscard]] const std::vector<engine::Handle<engine::GameObject>>& DroppedWeapons() const { return dropedWeapons_; }
  // A uniformly random evidence spawn point that no evidence object uses or
  // used last; none when every point is taken.
  [[nodiscard]] std::optional<int> GetNewEvidencePlaceId() const;

 private:
  void RegisterRpcs();
  void UpdateMurder();
  void UpdateOtherPlayer(const std::optional<engine::RaycastHit>& hit, bool localAlive);
  void UpdateDressingUpButton(const std::optional<engine::RaycastHit>& hit);

  void OnPlayerCreatedMurder();
  void OnDeathMurder();
  void OnSpectateMurder();
  void OnKillPlayer(bool isKilledMurder);
  void SpawnEvidenceObject(int id);
  void GiveWeapon();
  void DropWeapon();
  void ResetEvidenceCount();
  void UpdateEvidenceText();
  void SetPlayerUI(int subNameId, int colorId);
  void ActiveMurderUI(bool active);
  void MurderActiveRolePanel(int id);
  void SetShowHideWeaponButton(bool active);
  void DeactivateEvidence();
  void DeactivateDroppedWeapons();
  [[nodiscard]] WeaponManager* LocalWeapons() const;
  [[nodiscard]] bool LocalIsAlive() const;
  [[nodiscard]] bool ValidColorId(int id) const;

  engine::Routine OnKillBystander();
  engine::Routine SetDeathSpectator();

  std::shared_ptr<const ModeAssets> assets_;
  const MurderAssets& murder_;

  engine::Handle<MurderHUD> murderHUD_;
  engine::Handle<engine::GameObject> otherPlayer_;
  engine::Handle<PlayerNetworkController> otherPlayerNetworkController_;
  int dressingUpNameId_ = 0;
  int evidenceIdToPickUp_ = -1;
  int idWeaponToPickUp_ = -1;
  int evidenceCount_ = 0;
  int dressingUpColorId_ = 0;
  bool canDressingUp_ = false;
  bool canPicUpWeapon_ = false;
  bool personIsDead_ = false;
  std::vector<engine::Handle<EvidenceSettings>> evidenceObject_;
  std::vector<engine::Handle<engine::GameObject>> dropedWeapons_;
  std::size_t recycledGun_ = 0;  // the next gun to move once the cap is reached
  // Bumped at every creation of the local player, so the delayed steps of an
  // earlier creation in the same round do nothing.
  int creation_ = 0;
  std::vector<engine::Subscription> buttons_;
};

}  // namespace tavro::game
