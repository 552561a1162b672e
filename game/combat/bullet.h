#pragma once

#include <string>
#include <vector>

#include <glm/vec3.hpp>

#include "platform/engine/component.h"
#include "platform/engine/handle.h"

namespace tavro::game {

class HitBox;

// A fast bullet that steps along its forward direction every frame and
// casts a ray over each step; on a hit it pushes bodies, leaves an impact
// mark on the listed surfaces, may plant a trap, and damages a hit zone.
class Bullet : public engine::Component {
 public:
  int speed = 500;
  float life = 3.0f;
  int damage = 20;
  int impactForce = 10;
  bool impactHoles = true;
  bool doDamage = false;
  bool isTrap = false;
  // Network template planted where the bullet meets a "Mine".
  std::string trapObj;
  // Surface tags that receive impact marks.
  std::vector<std::string> impactObjects;
  engine::Handle<HitBox> hitBox;
  glm::vec3 velocity{0.0f};
  glm::vec3 newPos{0.0f};
  glm::vec3 oldPos{0.0f};
  bool hasHit = false;
  std::string weapon;

  void SetupBullet(const std::string& weaponName, int bulletDamage);

 private:
  void Start() override;
  void Update() override;
  void LateUpdate() override;

  void OnHit(const glm::vec3& point, const glm::vec3& normal, engine::GameObject& target);
};

}  // namespace tavro::game
