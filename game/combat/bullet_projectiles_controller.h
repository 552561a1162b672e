#pragma once

#include <string>
#include <vector>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include "platform/engine/component.h"
#include "platform/engine/event.h"
#include "platform/engine/handle.h"

namespace tavro::engine {
class Device;
class GameObject;
}  // namespace tavro::engine

namespace tavro::game {

// The match scene's pool of bullet impact marks: a shot that hits the world
// asks for a mark, the request reaches every peer, and each mark returns to
// the pool 12 s after it appeared. Marks are never destroyed during a match,
// so sustained fire creates no objects once the pool is warm.
class BulletProjectilesController : public engine::Component {
 public:
  static constexpr float kMarkLifetime = 12.0f;
  static constexpr std::string_view kDefaultMarkTemplate = "BulletImpactMark";

  // Template of one impact mark.
  std::string bulletProjectile{kDefaultMarkTemplate};

  // The current device's controller, or null outside a match scene.
  static BulletProjectilesController* Instance();
  // Adds the controller to every match scene of the device, beside the match
  // controller, and registers a plain mark template when content has none.
  static void InstallInMatchScenes(engine::Device& device);

  // Sends the mark at `position`, turned by `rotation`, to every peer.
  void TryCreateNewProjectile(const glm::vec3& position, const glm::quat& rotation);
  // Places one mark here: a pooled one when there is one, else a new one.
  void CreateNewProjectile(const glm::vec3& position, const glm::quat& rotation);
  // Hides every live mark (as every new round begins); each still returns
  // to the pool on its own timer.
  void RemoveAllProjectiles();

  [[nodiscard]] std::vector<engine::GameObject*> bulletsList() const;
  [[nodiscard]] std::vector<engine::GameObject*> bulletsPool() const;

 private:
  void Start() override;

  engine::GameObject& TakeMark(const glm::vec3& position, const glm::quat& rotation);
  void ReturnToPool(const engine::Handle<engine::GameObject>& mark);

  std::vector<engine::Handle<engine::GameObject>> bulletsList_;
  std::vector<engine::Handle<engine::GameObject>> bulletsPool_;
  engine::Subscription roundStateChanged_;
};

}  // namespace tavro::game
