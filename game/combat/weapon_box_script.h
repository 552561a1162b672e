#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/audio/audio_clip.h"
#include "platform/engine/component.h"
#include "platform/engine/event.h"
#include "platform/engine/handle.h"

namespace tavro::engine {
class AudioSource;
class BoxCollider;
class Collider;
class Device;
class GameObject;
}  // namespace tavro::engine

namespace tavro::game {

struct WeaponData;

// How a weapon box template looks: one display model per weapon index (named
// after the weapon) and the clip it plays when it opens.
struct WeaponBoxLook {
  std::vector<std::string> weaponModelNames;
  std::optional<engine::AudioClip> destroyBoxSound;
};

// A weapon box of the hunger games: closed, then open showing the model of
// the weapon it holds, then emptied. It shows its state and plays its sound;
// the mode owns the list of boxes, their placement and every remote call, and
// hears about a touch through OnDestroyBox.
class WeaponBoxScript : public engine::Component {
 public:
  static constexpr std::string_view kPickUpTag = "WeaponPickUp";

  // Registers a box template under `name`: the closed-box model, the weapon
  // models' parent with one model per weapon, the audio source, the pick-up
  // collider (tagged, on the pickup layer, off while closed) and the touch
  // trigger child.
  static void RegisterTemplate(engine::Device& device, const std::string& name, WeaponBoxLook look);

  // The local player touched this closed box: its currentObjectId.
  engine::Event<int> OnDestroyBox;

  int currentObjectId = 0;
  int currentPoseId = 0;
  int currentWeaponId = 0;
  // The record of the held weapon, as the mode that placed the box knows it.
  const WeaponData* currentWeaponData = nullptr;
  bool isPickedUp = false;
  // Rounds of a weapon put back by a swap; -1 for a fresh weapon.
  int currentAmmoCount = -1;
  std::vector<engine::Handle<engine::GameObject>> weaponModels;
  engine::Handle<engine::GameObject> boxModel;
  std::optional<engine::AudioClip> destroyBoxSound;
  engine::Handle<engine::AudioSource> audio;
  bool isBoxDestroyed = false;
  engine::Handle<engine::GameObject> weaponsModel;
  bool isSoundPlayed = false;
  // The box's own collider: the pick-up target of the look ray.
  engine::Handle<engine::BoxCollider> pickUpCollider;

  // A closed box holding weaponId, every flag cleared.
  void SetupBox(int objectId, int weaponId);
  // Opens the box and shows its weapon; the sound plays once per set-up.
  void SpawnWeapon(bool playSound);
  // After a swap: the box holds weaponId with ammoCount rounds.
  void SetWeapon(int weaponId, int ammoCount);
  // The weapon was taken: nothing shows, the look ray finds nothing and the
  // opening sound plays unless it already has.
  void DeactivateObject();
  void PlayDestroySound();
  // A touch forwarded by the box's trigger.
  void OnDestroyTriggerEnter(engine::Collider& other);

 private:
  void ShowWeapon();
  void SetPickUpCollider(bool enabled);
};

}  // namespace tavro::game
