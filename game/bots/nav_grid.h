#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "platform/engine/layers.h"

namespace tavro::engine {
class PhysicsWorld;
struct MapSceneData;
}  // namespace tavro::engine

namespace tavro::game {

// Where a bot can walk on a map: a grid of square cells over the map's
// static geometry, each walkable where a downward ray finds a floor and a
// standing capsule fits on it. Cells next to a wall are still walkable but
// cost more, so paths keep to the middle of a room and squeeze only through
// doorways.
class NavGrid {
 public:
  static constexpr float kCellSize = 0.5f;
  // Highest floor step between neighbouring cells a walking character climbs
  // (it walks off any height).
  static constexpr float kMaxStep = 0.35f;
  // What stands still in a match scene and blocks walking and sight: every
  // layer but characters, triggers, pickups and ladders.
  static constexpr std::uint32_t kSolidMask =
      engine::layers::kEverything & ~engine::layers::MaskOf(engine::layers::IgnoreRaycast, engine::layers::Player,
                                                            engine::layers::RemotePlayer, engine::layers::Trigger,
                                                            engine::layers::Pickup, engine::layers::Ladder,
                                                            engine::layers::UI);

  struct Cell {
    int x = 0;
    int z = 0;
    friend bool operator==(const Cell&, const Cell&) = default;
  };

  // Probes the physics world over the bounds of the map's geometry. Throws
  // std::invalid_argument for a map without geometry.
  static NavGrid Build(const engine::MapSceneData& map, const engine::PhysicsWorld& physics);

  [[nodiscard]] std::size_t WalkableCount() const;

  // The cell holding a point, or none outside the grid.
  [[nodiscard]] std::optional<Cell> CellAt(const glm::vec3& point) const;
  [[nodiscard]] bool Walkable(const Cell& cell) const;
  // The middle of the cell, on its floor.
  [[nodiscard]] glm::vec3 Centre(const Cell& cell) const;
  // The walkable cell nearest to a point within a few metres, or none.
  [[nodiscard]] std::optional<Cell> NearestWalkable(const glm::vec3& point) const;

  // A* over the eight neighbours (no corner cutting, steps up to kMaxStep,
  // any drop down),
  // then shortened to the waypoints between which a straight walk stays on
  // walkable cells. The points run from just after `from` to `to`'s cell;
  // none when no path joins them. `blocked` cells (found stuck) are avoided.
  [[nodiscard]] std::optional<std::vector<glm::vec3>> FindPath(const glm::vec3& from, const glm::vec3& to,
                                                               const std::vector<Cell>& blocked = {}) const;

  // The walkable cells within `radius` of a point where a standing capsule
  // no longer fits: what has come to stand there since the grid was built.
  [[nodiscard]] std::vector<Cell> Obstructed(const glm::vec3& around, float radius,
                                             const engine::PhysicsWorld& physics) const;

  // A uniformly drawn walkable cell's centre (none on a grid without floor).
  template <class Generator>
  [[nodiscard]] std::optional<glm::vec3> RandomPoint(Generator& random) const {
    if (walkableCells_.empty()) return std::nullopt;
    const std::size_t index = static_cast<std::size_t>(random() % walkableCells_.size());
    return Centre(walkableCells_[index]);
  }

 private:
  struct CellData {
    bool walkable = false;
    bool roomy = false;  // every neighbour is floor too
    float floor = 0.0f;
  };

  [[nodiscard]] bool Inside(const Cell& cell) const;
  [[nodiscard]] const CellData& At(const Cell& cell) const;
  [[nodiscard]] bool Joined(const Cell& from, const Cell& to) const;
  [[nodiscard]] bool StraightWalk(const Cell& from, const Cell& to) const;

  glm::vec2 origin_{0.0f};  // x and z of the grid's corner
  int width_ = 0;
  int depth_ = 0;
  std::vector<CellData> cells_;
  std::vector<Cell> walkableCells_;
};

}  // namespace tavro::game
