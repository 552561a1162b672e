#pragma once

#include <cstddef>
#include <optional>
#include <random>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "game/bots/nav_grid.h"

namespace tavro::engine {
class PhysicsWorld;
}

namespace tavro::game {

// Walks a bot along grid paths: plans to a goal, steers toward the next
// waypoint every frame, and gets itself out when it stops making progress
// (first a jump with a side step, then a fresh look at the cells around it
// for whatever the grid does not know of, and a new plan around them; in the
// end it gives the goal up).
class Navigator {
 public:
  // What the joystick should do this frame: a world direction on the ground
  // (unit length, or zero to stand) and whether to press jump.
  struct Steering {
    glm::vec2 direction{0.0f};
    bool jump = false;
  };

  // The grid to plan on and the physics it was probed from; none forgets
  // the goal. Blocked cells are forgotten too.
  void SetGrid(const NavGrid* grid, const engine::PhysicsWorld* physics);

  // Heads for the goal; plans again only when it moved by more than `slack`.
  // A goal found unreachable a moment ago fails at once, without planning.
  void GoTo(const glm::vec3& goal, float slack = 1.0f);
  // The goal is where a plan failed a moment ago.
  [[nodiscard]] bool Unreachable(const glm::vec3& goal) const;
  void Stop();

  [[nodiscard]] bool HasGoal() const { return goal_.has_value(); }
  [[nodiscard]] bool Arrived() const { return arrived_; }
  // The last goal could not be reached (no path, or stuck for good).
  [[nodiscard]] bool Failed() const { return failed_; }

  // Once per decision, `interval` seconds apart: plans, checks progress.
  void Think(const glm::vec3& position, float interval, std::mt19937& random);
  // Every frame.
  [[nodiscard]] Steering Steer(const glm::vec3& position);

  static constexpr float kArriveDistance = 0.6f;

 private:
  void Plan(const glm::vec3& position);
  void Unstick(const glm::vec3& position, std::mt19937& random);

  const NavGrid* grid_ = nullptr;
  const engine::PhysicsWorld* physics_ = nullptr;
  std::optional<glm::vec3> goal_;
  std::vector<glm::vec3> path_;
  std::size_t next_ = 0;
  bool needsPlan_ = false;
  bool arrived_ = false;
  bool failed_ = false;
  std::optional<glm::vec3> unreachable_;
  float unreachableFor_ = 0.0f;
  std::vector<NavGrid::Cell> blocked_;
  glm::vec3 progressMark_{0.0f};
  float sinceProgress_ = 0.0f;
  int stuckCount_ = 0;
  float sideStepLeft_ = 0.0f;
  glm::vec2 sideStep_{0.0f};
  bool jumpNow_ = false;
};

}  // namespace tavro::game
