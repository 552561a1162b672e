/*
 * Turns a map's static boxes into a grid of floor cells and finds walking routes over it. Build
 * casts a ray down through each cell, keeps the lowest floor a standing capsule fits on, then
 * marks the cells whose whole surroundings are level floor as roomy. The search reads only this
 * stored grid, so whatever moves in later shows up solely through Obstructed, whose cells the
 * caller hands back to FindPath as blocked. Distances in the search count in cells, while points
 * and heights are in world units.
 */
#include "game/bots/nav_grid.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <queue>
#include <stdexcept>

#include "platform/engine/content/map_scene_data.h"
#include "platform/engine/physics/physics_world.h"

namespace tavro::game {
namespace {

constexpr float kStandingHeight = 1.8f;
// The capsule that must fit for a cell to be walkable.
constexpr float kWalkRadius = 0.2f;
// Lifts the test capsule off its floor, which would otherwise count as an overlap and make every
// cell unwalkable.
constexpr float kFloorGap = 0.05f;
// Accepts slopes up to about 45 degrees, since the upward part of a unit normal is the cosine of
// the slope.
constexpr float kFloorNormalY = 0.7f;
// Added to each step into a cell that is not roomy: a straight step then costs 3 instead of 1, so
// a detour of two extra cells through open floor costs the same.
constexpr float kSqueezeCost = 2.0f;
// Rings searched around a point: 8 cells of 0.5 reach about 4 units out.
constexpr int kNearestSearchCells = 8;
constexpr float kDiagonal = 1.41421356f;

bool CapsuleFits(const engine::PhysicsWorld& physics, const glm::vec3& floor, float radius) {
  const engine::CapsuleShape capsule{radius, kStandingHeight};
  const glm::vec3 centre = floor + glm::vec3(0.0f, kFloorGap + kStandingHeight * 0.5f, 0.0f);
  return physics.OverlapShape(capsule, centre, glm::quat(1.0f, 0.0f, 0.0f, 0.0f), NavGrid::kSolidMask).empty();
}

}  // namespace

NavGrid NavGrid::Build(const engine::MapSceneData& map, const engine::PhysicsWorld& physics) {
  if (map.geometry.empty()) throw std::invalid_argument("map '" + map.mapName + "' has no geometry to walk on");
  // Starts inside out, so the first box sets both corners.
  glm::vec3 low(std::numeric_limits<float>::max());
  glm::vec3 high(std::numeric_limits<float>::lowest());
  for (const engine::StaticBox& box : map.geometry) {
    glm::vec3 half = box.size * 0.5f;
    // A turned box reaches at most its half diagonal out from its centre.
    if (box.eulerAngles != glm::vec3(0.0f)) half = glm::vec3(glm::length(half));
    low = glm::min(low, box.center - half);
    high = glm::max(high, box.center + half);
  }
  NavGrid grid;
  // Snaps the corner down to a multiple of the cell size: a low x of -3.2 gives floor(-6.4) = -7
  // and an origin of -3.5.
  grid.origin_ = glm::vec2(std::floor(low.x / kCellSize), std::floor(low.z / kCellSize)) * kCellSize;
  grid.width_ = static_cast<int>(std::ceil((high.x - grid.origin_.x) / kCellSize));
  grid.depth_ = static_cast<int>(std::ceil((high.z - grid.origin_.y) / kCellSize));
  grid.cells_.resize(static_cast<std::size_t>(grid.width_) * static_cast<std::size_t>(grid.depth_));
  // The ray starts 1 above the highest geometry and, with 2 added to its reach, ends 1 below the
  // lowest, so floors on the very bounds are still hit.
  const float top = high.y + 1.0f;
  const float reach = high.y - low.y + 2.0f;
  for (int z = 0; z < grid.depth_; ++z) {
    for (int x = 0; x < grid.width_; ++x) {
      const Cell cell{x, z};
      const glm::vec3 centre = grid.Centre(cell);
      auto hits =
          physics.RaycastAll(glm::vec3(centre.x, top, centre.z), glm::vec3(0.0f, -1.0f, 0.0f), reach, kSolidMask);
      // The lowest floor a person fits on: a roof or a ceiling is never it.
      for (auto hit = hits.rbegin(); hit != hits.rend(); ++hit) {
        // A surface that is too steep or too cramped is passed over for the next one above it. If
        // none will do, the cell stays unwalkable with a floor of 0.
        if (hit->normal.y < kFloorNormalY || !CapsuleFits(physics, hit->point, kWalkRadius)) continue;
        CellData& data = grid.cells_[static_cast<std::size_t>(z * grid.width_ + x)];
        data.walkable = true;
        data.floor = hit->point.y;
        grid.walkableCells_.push_back(cell);
        break;
      }
    }
  }
  // Roomy where the whole ring of neighbours is floor at about the same
  // height: nothing stands within a cell's width.
  for (const Cell& cell : grid.walkableCells_) {
    // Needs a pass of its own, because the floors of all neighbours must be known first. Cells on
    // the grid's edge are never roomy, as Walkable is false outside, and a drop counts against a
    // cell as much as a rise.
    bool roomy = true;
    for (int dz = -1; dz <= 1 && roomy; ++dz) {
      for (int dx = -1; dx <= 1 && roomy; ++dx) {
        const Cell next{cell.x + dx, cell.z + dz};
        roomy = grid.Walkable(next) && std::abs(grid.At(next).floor - grid.At(cell).floor) <= kMaxStep;
      }
    }
    grid.cells_[static_cast<std::size_t>(cell.z * grid.width_ + cell.x)].roomy = roomy;
  }
  return grid;
}

// Runs the capsule test of Build again at the stored floor heights. The result is empty when the
// point lies outside the grid.
std::vector<NavGrid::Cell> NavGrid::Obstructed(const glm::vec3& around, float radius,
                                               const engine::PhysicsWorld& physics) const {
  std::vector<Cell> obstructed;
  const int reach = static_cast<int>(std::ceil(radius / kCellSize));
  const std::optional<Cell> centre = CellAt(around);
  if (!centre) return obstructed;
  for (int dz = -reach; dz <= reach; ++dz) {
    for (int dx = -reach; dx <= reach; ++dx) {
      const Cell cell{centre->x + dx, centre->z + dz};
      // The distance includes height, so cells on a floor far above or below are left out. The
      // extra cell size takes in cells that lie only partly within the radius.
      if (!Walkable(cell) || glm::distance(Centre(cell), around) > radius + kCellSize) continue;
      if (!CapsuleFits(physics, Centre(cell), kWalkRadius)) obstructed.push_back(cell);
    }
  }
  return obstructed;
}

std::size_t NavGrid::WalkableCount() const { return walkableCells_.size(); }

bool NavGrid::Inside(const Cell& cell) const {
  return cell.x >= 0 && cell.z >= 0 && cell.x < width_ && cell.z < depth_;
}

// Does no bounds check: callers must have passed the cell through Inside or Walkable first. Cells
// are stored row by row along x.
const NavGrid::CellData& NavGrid::At(const Cell& cell) const {
  return cells_[static_cast<std::size_t>(cell.z * width_ + cell.x)];
}

std::optional<NavGrid::Cell> NavGrid::CellAt(const glm::vec3& point) const {
  // Rounds down rather than toward zero, so a point just before the origin gives cell -1 and is
  // rejected instead of landing in cell 0.
  const Cell cell{static_cast<int>(std::floor((point.x - origin_.x) / kCellSize)),
                  static_cast<int>(std::floor((point.z - origin_.y) / kCellSize))};
  if (!Inside(cell)) return std::nullopt;
  return cell;
}

bool NavGrid::Walkable(const Cell& cell) const { return Inside(cell) && At(cell).walkable; }

glm::vec3 NavGrid::Centre(const Cell& cell) const {
  const float floor = Inside(cell) ? At(cell).floor : 0.0f;
  return {origin_.x + (static_cast<float>(cell.x) + 0.5f) * kCellSize, floor,
          origin_.y + (static_cast<float>(cell.z) + 0.5f) * kCellSize};
}

std::optional<NavGrid::Cell> NavGrid::NearestWalkable(const glm::vec3& point) const {
  // Worked out without CellAt, so that a point a little outside the grid can still find a cell
  // inside it.
  const Cell centre{static_cast<int>(std::floor((point.x - origin_.x) / kCellSize)),
                    static_cast<int>(std::floor((point.z - origin_.y) / kCellSize))};
  std::optional<Cell> best;
  float bestDistance = std::numeric_limits<float>::max();
  // Widens square by square and ends with the first ring that holds a walkable cell; distance only
  // decides between cells of that same ring.
  for (int ring = 0; ring <= kNearestSearchCells && !best; ++ring) {
    for (int dz = -ring; dz <= ring; ++dz) {
      for (int dx = -ring; dx <= ring; ++dx) {
        // Skips the inside of the square, which earlier rings have covered.
        if (std::max(std::abs(dx), std::abs(dz)) != ring) continue;
        const Cell cell{centre.x + dx, centre.z + dz};
        if (!Walkable(cell)) continue;
        const glm::vec3 at = Centre(cell);
        // Measured in 3D, so the floor at the point's height wins over a box top above it.
        const float distance = glm::length(at - point);
        if (distance < bestDistance) {
          bestDistance = distance;
          best = cell;
        }
      }
    }
  }
  return best;
}

// Tells whether one step leads from a cell to its neighbour. Only the climb is limited, so a ledge
// may be joined downward but not upward.
bool NavGrid::Joined(const Cell& from, const Cell& to) const {
  if (!Walkable(to)) return false;
  if (At(to).floor - At(from).floor > kMaxStep) return false;
  // A diagonal step may not cut the corner of a wall.
  if (from.x != to.x && from.z != to.z) {
    return Walkable(Cell{to.x, from.z}) && Walkable(Cell{from.x, to.z});
  }
  return true;
}

// Samples the line at most every 0.125 units, a quarter of a cell, and wants roomy floor at each
// sample. Samples also fall inside both end cells, so a narrow cell at either end fails the test
// and the path goes through it cell by cell.
bool NavGrid::StraightWalk(const Cell& from, const Cell& to) const {
  const glm::vec3 start = Centre(from);
  const glm::vec3 end = Centre(to);
  const float length = glm::length(glm::vec2(end.x - start.x, end.z - start.z));
  const int samples = std::max(1, static_cast<int>(std::ceil(length / (kCellSize * 0.25f))));
  Cell previous = from;
  for (int i = 1; i < samples; ++i) {
    const float t = static_cast<float>(i) / static_cast<float>(samples);
    const std::optional<Cell> cell = CellAt(start + (end - start) * t);
    if (!cell || !Walkable(*cell) || !At(*cell).roomy) return false;
    if (At(*cell).floor - At(previous).floor > kMaxStep) return false;
    previous = *cell;
  }
  return At(to).floor - At(previous).floor <= kMaxStep;
}

std::optional<std::vector<glm::vec3>> NavGrid::FindPath(const glm::vec3& from, const glm::vec3& to,
                                                        const std::vector<Cell>& blocked) const {
  const std::optional<Cell> start = NearestWalkable(from);
  const std::optional<Cell> goal = NearestWalkable(to);
  if (!start || !goal) return std::nullopt;
  const auto index = [this](const Cell& cell) { return static_cast<std::size_t>(cell.z * width_ + cell.x); };
  // The cost of the shortest open route: for 5 cells across and 2 along, 5 + 0.414 * 2 = 5.83. It
  // never exceeds the true cost, which keeps the found path the cheapest.
  const auto heuristic = [&](const Cell& cell) {
    const float dx = static_cast<float>(std::abs(cell.x - goal->x));
    const float dz = static_cast<float>(std::abs(cell.z - goal->z));
    return std::max(dx, dz) + (kDiagonal - 1.0f) * std::min(dx, dz);
  };
  std::vector<float> cost(cells_.size(), std::numeric_limits<float>::max());
  std::vector<int> cameFrom(cells_.size(), -1);
  std::vector<bool> closed(cells_.size(), false);
  for (const Cell& cell : blocked) {
    // Marking blocked cells as already closed keeps the search out of them. The goal is exempt
    // here and the start is reopened below, as a stuck bot may itself stand in a blocked cell.
    if (Inside(cell) && !(cell == *goal)) closed[index(cell)] = true;
  }
  using Entry = std::pair<float, int>;
  std::priority_queue<Entry, std::vector<Entry>, std::greater<>> open;
  cost[index(*start)] = 0.0f;
  closed[index(*start)] = false;
  open.emplace(heuristic(*start), static_cast<int>(index(*start)));
  bool found = false;
  while (!open.empty()) {
    const int current = open.top().second;
    open.pop();
    // A cell is queued again whenever a cheaper way to it turns up; its leftover entries are
    // dropped here.
    if (closed[static_cast<std::size_t>(current)]) continue;
    closed[static_cast<std::size_t>(current)] = true;
    const Cell cell{current % width_, current / width_};
    if (cell == *goal) {
      found = true;
      break;
    }
    for (int dz = -1; dz <= 1; ++dz) {
      for (int dx = -1; dx <= 1; ++dx) {
        if (dx == 0 && dz == 0) continue;
        const Cell next{cell.x + dx, cell.z + dz};
        if (!Inside(next) || closed[index(next)] || !Joined(cell, next)) continue;
        float step = (dx != 0 && dz != 0) ? kDiagonal : 1.0f;
        if (!At(next).roomy) step += kSqueezeCost;
        const float reached = cost[static_cast<std::size_t>(current)] + step;
        if (reached >= cost[index(next)]) continue;
        cost[index(next)] = reached;
        cameFrom[index(next)] = current;
        open.emplace(reached + heuristic(next), static_cast<int>(index(next)));
      }
    }
  }
  if (!found) return std::nullopt;
  std::vector<Cell> cells;
  // Follows the links back from the goal until the start, whose link is still -1.
  for (int at = static_cast<int>(index(*goal)); at != -1; at = cameFrom[static_cast<std::size_t>(at)]) {
    cells.push_back(Cell{at % width_, at / width_});
  }
  std::reverse(cells.begin(), cells.end());
  std::vector<glm::vec3> waypoints;
  std::size_t at = 0;
  // From each kept cell, stretches the straight walk as far as it holds and drops the cells
  // between. The direct neighbour is taken untested, so the loop always moves on.
  while (at + 1 < cells.size()) {
    std::size_t next = at + 1;
    while (next + 1 < cells.size() && StraightWalk(cells[at], cells[next + 1])) ++next;
    waypoints.push_back(Centre(cells[next]));
    at = next;
  }
  // Start and goal share a cell: the caller still gets one point to walk to.
  if (waypoints.empty()) waypoints.push_back(Centre(*goal));
  return waypoints;
}

}  // namespace tavro::game
