#include "game/modes/murder_dropped_gun.h"

#include <glm/vec3.hpp>

#include "game/modes/murder_mode.h"
#include "platform/engine/device.h"
#include "platform/engine/game_object.h"
#include "platform/engine/layers.h"
#include "platform/engine/physics/collider.h"
#include "platform/engine/physics/rigidbody.h"
#include "platform/engine/templates.h"

namespace tavro::game {
namespace {

// About a pistol's size, so a gun at the feet is still easy to aim at.
constexpr glm::vec3 kGunSize{0.35f, 0.2f, 0.25f};
constexpr float kGunMass = 1.2f;

}  // namespace

void RegisterMurderDroppedGunTemplate(engine::Device& device, const std::string& name) {
  device.templates().Register(name, [name](engine::Device& dev) -> engine::GameObject& {
    engine::GameObject& gun = dev.CreateObject(name);
    gun.SetTag(std::string(MurderMode::WEAPON_TAG));
    gun.SetLayer(engine::layers::Pickup);
    gun.AddComponent<engine::BoxCollider>().SetSize(kGunSize);
    gun.AddComponent<engine::Rigidbody>().SetMass(kGunMass);
    return gun;
  });
}

}  // namespace tavro::game
