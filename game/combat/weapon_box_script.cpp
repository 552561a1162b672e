/*
 * Builds weapon boxes and moves them through their closed, open and emptied states.
 * RegisterTemplate stores a builder that assembles a box when the template is instantiated.
 * SetupBox closes a box and clears the flags; a touch by the local player then raises
 * OnDestroyBox, but the box opens only when SpawnWeapon is called. isBoxDestroyed stops repeated
 * touches and isSoundPlayed stops a repeated sound.
 */
#include "game/combat/weapon_box_script.h"

#include <glm/vec3.hpp>

#include "game/combat/box_destroy_trigger.h"
#include "game/match/player_network_controller.h"
#include "platform/engine/audio/audio_source.h"
#include "platform/engine/device.h"
#include "platform/engine/game_object.h"
#include "platform/engine/layers.h"
#include "platform/engine/physics/collider.h"
#include "platform/engine/templates.h"
#include "platform/engine/transform.h"

namespace tavro::game {
namespace {

// A crate the look ray finds from a step away, and a touch volume a little
// wider so that walking up to it is enough.
constexpr glm::vec3 kWeaponBoxSize{0.9f, 0.7f, 0.9f};
// At 1.5 wide against the crate's 0.9, the touch volume reaches 0.3 past each side.
constexpr glm::vec3 kWeaponBoxTouchSize{1.5f, 1.6f, 1.5f};
// Half of the crate's 0.7 height: a centre at 0.35 puts its underside level with the root, so the
// two values must change together.
constexpr float kWeaponBoxHalfHeight = 0.35f;

}  // namespace

void WeaponBoxScript::RegisterTemplate(engine::Device& device, const std::string& name, WeaponBoxLook look) {
  // The name and look are captured by value because the builder runs after this call has returned.
  device.templates().Register(name, [name, look](engine::Device& dev) -> engine::GameObject& {
    engine::GameObject& root = dev.CreateObject(name);
    auto& box = root.AddComponent<WeaponBoxScript>();
    root.SetTag(std::string(kPickUpTag));
    root.SetLayer(engine::layers::Pickup);
    auto& collider = root.AddComponent<engine::BoxCollider>();
    collider.SetSize(kWeaponBoxSize);
    collider.SetCenter({0.0f, kWeaponBoxHalfHeight, 0.0f});
    collider.SetQueryOnly(true);
    collider.SetEnabled(false);
    box.pickUpCollider = &collider;

    box.boxModel = &dev.CreateObject("boxModel", &root);
    engine::GameObject& models = dev.CreateObject("weaponsModel", &root);
    box.weaponsModel = &models;
    // The order of the names matters: ShowWeapon compares a model's place in this list with
    // currentWeaponId.
    for (const std::string& model : look.weaponModelNames) {
      engine::GameObject& shown = dev.CreateObject(model, &models);
      shown.SetActive(false);
      box.weaponModels.emplace_back(&shown);
    }
    models.SetActive(false);

    box.audio = &root.AddComponent<engine::AudioSource>();
    box.destroyBoxSound = look.destroyBoxSound;

    engine::GameObject& touch = dev.CreateObject("destroyTrigger", &root);
    touch.SetLayer(engine::layers::Trigger);
    auto& volume = touch.AddComponent<engine::BoxCollider>();
    volume.SetSize(kWeaponBoxTouchSize);
    volume.SetCenter({0.0f, kWeaponBoxTouchSize.y * 0.5f, 0.0f});
    volume.SetIsTrigger(true);
    touch.AddComponent<BoxDestroyTrigger>().boxScript = &box;
    return root;
  });
}

void WeaponBoxScript::SetupBox(int objectId, int weaponId) {
  currentWeaponId = weaponId;
  currentObjectId = objectId;
  currentAmmoCount = -1;
  engine::SetActive(weaponsModel, false);
  engine::SetActive(boxModel, true);
  SetPickUpCollider(false);
  isBoxDestroyed = false;
  isPickedUp = false;
  isSoundPlayed = false;
}

void WeaponBoxScript::SpawnWeapon(bool playSound) {
  isBoxDestroyed = true;
  ShowWeapon();
  engine::SetActive(boxModel, false);
  // When playSound is false, isSoundPlayed stays clear, so a later DeactivateObject still plays
  // the sound.
  if (playSound) PlayDestroySound();
}

void WeaponBoxScript::SetWeapon(int weaponId, int ammoCount) {
  currentWeaponId = weaponId;
  currentAmmoCount = ammoCount;
  ShowWeapon();
}

void WeaponBoxScript::DeactivateObject() {
  engine::SetActive(weaponsModel, false);
  engine::SetActive(boxModel, false);
  SetPickUpCollider(false);
  isPickedUp = true;
  // An emptied box counts as opened everywhere, also where it was emptied
  // straight from closed: touching it again must not open it anew.
  isBoxDestroyed = true;
  // A box taken straight from closed sounds now; an opened one has sounded.
  PlayDestroySound();
}

void WeaponBoxScript::PlayDestroySound() {
  if (isSoundPlayed) return;
  // Set even when there is no source or clip, so the sound is tried once per set-up.
  isSoundPlayed = true;
  engine::AudioSource* source = audio.Get();
  if (source != nullptr && destroyBoxSound) source->PlayOneShot(*destroyBoxSound);
}

void WeaponBoxScript::OnDestroyTriggerEnter(engine::Collider& other) {
  if (isBoxDestroyed || !other.gameObject().CompareTag(PlayerNetworkController::kLocalTag)) return;
  // Set before the event, so further touches raise nothing while the mode has yet to answer.
  isBoxDestroyed = true;
  OnDestroyBox.Raise(currentObjectId);
}

void WeaponBoxScript::ShowWeapon() {
  engine::SetActive(weaponsModel, true);
  for (std::size_t i = 0; i < weaponModels.size(); ++i) {
    // With currentWeaponId 2, the third model shows and the others are hidden; an id outside the
    // list hides them all.
    engine::SetActive(weaponModels[i], static_cast<int>(i) == currentWeaponId);
  }
  SetPickUpCollider(true);
}

void WeaponBoxScript::SetPickUpCollider(bool enabled) {
  if (engine::BoxCollider* collider = pickUpCollider.Get(); collider != nullptr && collider->enabled() != enabled) {
    collider->SetEnabled(enabled);
  }
}

}  // namespace tavro::game
