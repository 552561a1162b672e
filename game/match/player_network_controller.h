#pragma once

#include <optional>
#include <string>

#include <glm/vec4.hpp>

#include "game/match/game_settings.h"
#include "platform/engine/component.h"
#include "platform/engine/event.h"
#include "platform/engine/handle.h"
#include "platform/realtime/realtime_callbacks.h"

namespace tavro::engine {
class Device;
class Transform;
}  // namespace tavro::engine
namespace tavro::movement {
class MyCharacter;
}

namespace tavro::game {

class CameraController;
class CharacterHealth;
class NetworkView;

// The root of a networked character, on every peer: the owner's copy is the
// local one. It registers the character with the match controller, prepares
// the copy for local or remote use, applies roles and switches between first-
// and third-person presentation.
class PlayerNetworkController : public engine::Component {
 public:
  static constexpr std::string_view kLocalTag = "Player";
  static constexpr std::string_view kRemoteTag = "Remote";
  // Degrees the view turns per unit of the look axes in one frame.
  static constexpr float kLookDegreesPerUnit = 2.0f;

  // Raised at the end of every role application.
  engine::Event<> OnSetup;

  engine::Handle<engine::Transform> cameraTarget;
  // Mount of the first-person weapon models; the camera rig adopts it when
  // the local character goes first person.
  engine::Handle<engine::Transform> weaponHolder;

  [[nodiscard]] CharacterHealth* Health() const { return health_.Get(); }
  [[nodiscard]] movement::MyCharacter* Movement() const { return movement_.Get(); }
  [[nodiscard]] NetworkView* PhotonView() const { return view_.Get(); }
  // The match controller's camera rig, or null.
  [[nodiscard]] tavro::game::CameraController* CameraController() const;
  // The role applied last; none before the first application.
  [[nodiscard]] const tavro::game::Role* Role() const { return currentRole_ ? &*currentRole_ : nullptr; }
  [[nodiscard]] glm::vec4 PlayerColor() const { return playerColor_; }
  [[nodiscard]] bool IsMine() const;
  // Actor number of the owner (0 before the view is bound).
  [[nodiscard]] int OwnerActor() const;
  // The owner as the room knows it; null once it has left.
  [[nodiscard]] const realtime::Player* Owner() const;

  // Applies a role: role, colour and hit points, then OnSetup.
  void Setup(const std::string& roleName);
  void SetFirstPerson();
  void SetThirdPerson(bool activeThirdPerson);

  // Movement input allowed (the movement controller's CanControl).
  [[nodiscard]] bool CanControl() const;
  void AllowControlPlayer(bool allow);
  // Places the character at a point (position and Euler angles in degrees).
  void SetPosition(const glm::vec3& position, const glm::vec3& eulerAngles);

  // Registers the networked character template under `name` with the device:
  // a movement capsule, hit points, this controller and its synchroniser.
  static void RegisterTemplate(engine::Device& device, const std::string& name);
  [[nodiscard]] bool IsThirdPerson() const { return thirdPerson_; }

 private:
  void Awake() override;
  void Start() override;
  void Update() override;
  void OnDestroy() override;

  void PrepareCopy();

  engine::Handle<CharacterHealth> health_;
  engine::Handle<movement::MyCharacter> movement_;
  engine::Handle<NetworkView> view_;
  std::optional<tavro::game::Role> currentRole_;
  glm::vec4 playerColor_{1.0f};
  bool thirdPerson_ = false;
  bool registered_ = false;
};

// Keeps the remote copies of a character in step with its owner's choices
// through calls on the character's view, including a catch-up for players
// who join later. Handlers act only on remote copies, except
// PhotonUpdateHealth, which every copy applies.
class PlayerSync : public engine::Component, private realtime::RealtimeCallbacks {
 public:
  ~PlayerSync() override;

  void PhotonSetupPlayer(const std::string& roleName);
  void PhotonUpdateHealth(int count);

 private:
  void Awake() override;
  void OnDestroy() override;
  void OnPlayerEnteredRoom(const realtime::Player& player) override;

  PlayerNetworkController* player() const { return player_.Get(); }

  engine::Handle<PlayerNetworkController> player_;
  engine::Subscription setupSubscription_;
  engine::Subscription healthSubscription_;
  engine::Subscription realtimeNotices_;
};

}  // namespace tavro::game
