#pragma once

#include <string>
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/handle.h"

namespace tavro::engine {
class GameObject;
}

namespace tavro::game {

// The older pick-up of loose weapon objects, kept on the player: the object
// in reach and a short on-screen action log whose entries count down and
// expire. Its pick-up settings are carried, not acted upon.
class WeaponPickUp : public engine::Component {
 public:
  enum class PickUpStyle { Replace = 0, Add = 1 };

  struct Action {
    std::string text;
    float timer = 0.0f;  // seconds left on screen
  };

  PickUpStyle pickUpStyle = PickUpStyle::Replace;
  float pickAmmoMultiply = 1.0f;
  int reserveAmmoLimit = 3;
  float throwForce = 500.0f;
  engine::Handle<engine::GameObject> spawnObject;
  int actionsToDisplay = 5;
  std::vector<Action> actionsList;

  // The loose weapon object in reach, or none.
  [[nodiscard]] engine::GameObject* WeaponInReach() const { return weaponInReach_.Get(); }
  void AssignWeapon(engine::GameObject* weapon);
  // Forgets the weapon in reach when it is this one.
  void ClearWeapon(const engine::GameObject& weapon);

  // Counts the entries down by dt, removes the expired ones and, when more
  // than actionsToDisplay remain, drops the oldest (one a frame).
  void UpdateActions(float dt);

 private:
  void Update() override;

  engine::Handle<engine::GameObject> weaponInReach_;
};

}  // namespace tavro::game
