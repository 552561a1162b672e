#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include "platform/engine/component.h"
#include "platform/engine/event.h"
#include "platform/engine/handle.h"
#include "platform/engine/physics/physics.h"

namespace tavro::engine {
class Button;
class Device;
class GameObject;
class Text;
class Transform;
}  // namespace tavro::engine

namespace tavro::game {

class CharacterCustomData;
class CharacterHealth;
class GameController;
class NetworkView;
class PlayerNetworkController;
struct ModeAssets;
struct TTTAssets;

// View id of the investigation component's own network view, a scene object
// every peer of an investigation room has.
inline constexpr int kTTTCustomScriptViewId = 2;

// The investigation mode's scene component, beside the match controller in
// every scene of an investigation room. Rounds, teams and the end of a round
// are the match controller's generic rules; this component adds what the
// players see: the name and a coarse health class of the player in sight,
// traitors' marks over fellow traitors, and bodies that can be inspected,
// which identifies them for everybody.
//
// A player in sight is shown as a body exactly while its hit points are
// spent: the flag is refreshed from that player's health on every frame the
// look rests on it, so a player who dies under the crosshair becomes a body
// at once and a respawned one stops being one.
class TTTCustomScript : public engine::Component {
 public:
  static constexpr std::string_view weaponTag = "WeaponPickUp";
  static constexpr std::string_view bloodTag = "Blood";
  static constexpr float kHighlightDelaySeconds = 1.0f;

  // The current device's instance, or null outside an investigation scene.
  static TTTCustomScript* instance();

  // Makes every match scene of an investigation room carry this component,
  // its widgets and its network view, and every character a traitor marker.
  static void Install(engine::Device& device, std::shared_ptr<const ModeAssets> assets);

  engine::Handle<engine::Transform> mainCamera;
  engine::Handle<GameController> multiplayerMenu;
  engine::Handle<engine::Text> otherPlayerName;
  engine::Handle<engine::Text> otherPlayerHealth;
  float raycastLength = 2.5f;
  float otherPlayerRaycastLength = 15.0f;
  float dropForce = 0.0f;
  engine::Handle<engine::GameObject> otherPlayer;
  std::string pickUpGunObject;
  engine::Handle<engine::Text> playerHealth;
  engine::Handle<engine::GameObject> deadBodyInfoPanel;
  engine::Handle<engine::Text> deadName;
  engine::Handle<engine::Text> deadTeam;
  engine::Handle<engine::Text> deadIndentifyTime;
  bool isOtherPlayerDead = false;
  bool nowSearchBody = false;
  engine::Handle<engine::Button> showDeadInfoButton;
  engine::Handle<PlayerNetworkController> otherPlayerNetworkController;
  engine::Handle<engine::GameObject> weaponToPickUpObject;
  int idWeaponToPickUp = -1;
  engine::Handle<engine::Button> pickUpSpawnedWeaponButton;
  engine::Handle<engine::Button> changeWeaponButton;
  engine::Handle<engine::Text> pickUpWeaponName;
  engine::Handle<engine::Text> toChangeWeaponName;
  engine::Handle<engine::Text> myChangeWeaponName;
  std::vector<engine::Handle<engine::GameObject>> dropedWeapons;

  // Takes the ray lengths, the drop impulse and the health classes' words.
  void SetTunables(std::shared_ptr<const ModeAssets> assets);

  // Widget handlers.
  void ShowDeadBodyInfo();
  void HideDeadBodyInfo();
  void UpdateHealthUI();
  void PickUpWeapon();

  // After every creation of the local player (the controller's OnSpawnPlayer).
  void OnPlayerCreated();
  void HighlightTraitors();

  // Remote-call handlers.
  void PhotonResetAllWeapons();
  void PhotonDisableDropedWeapon(int id);
  void PhotonDropWeapon(const glm::vec3& position, const glm::quat& rotation);
  void PhotonSpawnWeapons(const std::vector<int>& spawnPlaces, const std::vector<int>& weaponIds);

 private:
  void Awake() override;
  void Start() override;
  void Update() override;
  void OnDestroy() override;

  // The component's widgets under the HUD, registered by their field names.
  void BuildWidgets(engine::GameObject& hud);
  void RegisterRpcs(NetworkView& view);
  // The nearest collider along the view within length, skipping the local
  // player's own colliders.
  [[nodiscard]] std::optional<engine::RaycastHit> LookRay(float length) const;
  void LookAtWeapons(const std::optional<engine::RaycastHit>& hit);
  void LookAtPlayers(const std::optional<engine::RaycastHit>& hit);
  void ForgetOtherPlayer();
  void ClearOtherPlayerTexts();
  void SetInspectButton(bool shown);
  // The player's health class in its colour, with this room's words.
  std::string HealthText(CharacterCustomData& data) const;

  std::shared_ptr<const ModeAssets> assets_;
  std::size_t recycledWeapon_ = 0;  // the next weapon to move once the cap is reached
  // Bumped at every creation of the local player, so the marks of an
  // earlier creation are not drawn late.
  int creation_ = 0;
  engine::Subscription spawned_;
  std::vector<engine::Subscription> buttons_;
  // The local player's hit points, whose changes the health read-out follows.
  engine::Handle<CharacterHealth> watchedHealth_;
  engine::Subscription healthChanged_;
  engine::Subscription newLife_;
};

}  // namespace tavro::game
