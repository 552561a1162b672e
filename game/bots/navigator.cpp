/*
 * Steers a bot along a grid path and frees it when it stops making headway. GoTo only records a
 * goal; the next Think plans the path and watches progress, and Steer turns the current waypoint
 * into a direction. Being stuck is answered in stages, from a side step to replanning around newly
 * blocked cells to giving up.
 */
#include "game/bots/navigator.h"

#include <algorithm>

#include <glm/geometric.hpp>

namespace tavro::game {
namespace {

// Less than this much ground covered in kStuckSeconds while walking is no progress.
constexpr float kProgressDistance = 0.3f;
constexpr float kStuckSeconds = 0.8f;
constexpr float kSideStepSeconds = 0.5f;
constexpr int kGiveUpAfter = 5;
constexpr std::size_t kMaxBlockedCells = 256;
// How far around a stuck bot the cells are probed again.
constexpr float kReprobeRadius = 2.5f;
// How long, and how near, a failed plan's goal counts as unreachable.
constexpr float kUnreachableSeconds = 2.0f;
constexpr float kUnreachableDistance = 2.0f;

glm::vec2 Flat(const glm::vec3& v) { return {v.x, v.z}; }

}  // namespace

// Blocked cells and the unreachable goal belong to the old grid, so both are forgotten. The grid
// and physics world are kept as pointers and must outlive their use here.
void Navigator::SetGrid(const NavGrid* grid, const engine::PhysicsWorld* physics) {
  grid_ = grid;
  physics_ = physics;
  blocked_.clear();
  unreachable_.reset();
  Stop();
}

void Navigator::GoTo(const glm::vec3& goal, float slack) {
  // Lets callers repeat a goal freely: one that has moved no more than the slack keeps its path
  // and stuck count. A failed goal is taken up afresh.
  if (goal_ && glm::distance(*goal_, goal) <= slack && !failed_) return;
  goal_ = goal;
  arrived_ = false;
  stuckCount_ = 0;
  path_.clear();
  next_ = 0;
  // A search that fails explores the whole grid: not again so soon.
  failed_ = Unreachable(goal);
  needsPlan_ = !failed_;
}

bool Navigator::Unreachable(const glm::vec3& goal) const {
  return unreachable_ && unreachableFor_ > 0.0f && glm::distance(*unreachable_, goal) <= kUnreachableDistance;
}

void Navigator::Stop() {
  goal_.reset();
  path_.clear();
  next_ = 0;
  needsPlan_ = false;
  arrived_ = false;
  failed_ = false;
  stuckCount_ = 0;
  sideStepLeft_ = 0.0f;
}

void Navigator::Plan(const glm::vec3& position) {
  needsPlan_ = false;
  path_.clear();
  next_ = 0;
  progressMark_ = position;
  sinceProgress_ = 0.0f;
  if (grid_ == nullptr || !goal_) return;
  if (auto path = grid_->FindPath(position, *goal_, blocked_)) {
    path_ = std::move(*path);
  } else {
    failed_ = true;
    unreachable_ = goal_;
    unreachableFor_ = kUnreachableSeconds;
  }
}

void Navigator::Think(const glm::vec3& position, float interval, std::mt19937& random) {
  if (sideStepLeft_ > 0.0f) sideStepLeft_ -= interval;
  if (unreachableFor_ > 0.0f) unreachableFor_ -= interval;
  if (needsPlan_) Plan(position);
  if (!goal_ || arrived_ || failed_ || next_ >= path_.size()) return;
  sinceProgress_ += interval;
  if (glm::distance(Flat(position), Flat(progressMark_)) >= kProgressDistance) {
    progressMark_ = position;
    sinceProgress_ = 0.0f;
    // Ground covered during a side step is no proof of being free, so the stuck count survives it.
    if (sideStepLeft_ <= 0.0f) stuckCount_ = 0;
    return;
  }
  if (sinceProgress_ >= kStuckSeconds) Unstick(position, random);
}

// Stage 1 hops and side-steps, stages 2 to 4 replan, and stage 5 gives up. Needs a valid current
// waypoint, which Think checks before calling.
void Navigator::Unstick(const glm::vec3& position, std::mt19937& random) {
  sinceProgress_ = 0.0f;
  progressMark_ = position;
  ++stuckCount_;
  if (stuckCount_ >= kGiveUpAfter) {
    failed_ = true;
    path_.clear();
    return;
  }
  const glm::vec2 toward = Flat(path_[next_]) - Flat(position);
  // Right on top of the waypoint there is no direction to normalize, so a fixed one stands in.
  const glm::vec2 ahead = glm::length(toward) > 1e-3f ? glm::normalize(toward) : glm::vec2(0.0f, 1.0f);
  if (stuckCount_ == 1) {
    // Hop over a lip or slide off a corner.
    jumpNow_ = true;
    const float side = (random() & 1u) != 0u ? 1.0f : -1.0f;
    // Sideways and slightly back: heading (0, 1) with side 1 gives (1, -0.3) before normalizing.
    sideStep_ = glm::normalize(glm::vec2(ahead.y, -ahead.x) * side - ahead * 0.3f);
    sideStepLeft_ = kSideStepSeconds;
    return;
  }
  // Something the grid does not know is in the way: look again and plan around it.
  if (grid_ != nullptr) {
    std::vector<NavGrid::Cell> found;
    if (physics_ != nullptr) found = grid_->Obstructed(position, kReprobeRadius, *physics_);
    // The probe found nothing, so the cell just ahead is taken as the obstacle; otherwise the new
    // plan could repeat the old path.
    if (found.empty()) {
      const glm::vec3 blocker = position + glm::vec3(ahead.x, 0.0f, ahead.y) * NavGrid::kCellSize;
      if (auto cell = grid_->CellAt(blocker)) found.push_back(*cell);
    }
    for (const NavGrid::Cell& cell : found) {
      if (std::find(blocked_.begin(), blocked_.end(), cell) != blocked_.end()) continue;
      // At the limit the oldest blocked cell is forgotten first.
      if (blocked_.size() >= kMaxBlockedCells) blocked_.erase(blocked_.begin());
      blocked_.push_back(cell);
    }
  }
  // Of the replanning stages, only the third also jumps.
  jumpNow_ = stuckCount_ % 2 == 1;
  Plan(position);
}

Navigator::Steering Navigator::Steer(const glm::vec3& position) {
  Steering steering;
  steering.jump = jumpNow_;
  // Each jump request is handed out once.
  jumpNow_ = false;
  if (sideStepLeft_ > 0.0f) {
    steering.direction = sideStep_;
    return steering;
  }
  while (next_ < path_.size() &&
         glm::distance(Flat(position), Flat(path_[next_])) < (next_ + 1 == path_.size() ? kArriveDistance : 0.35f)) {
    ++next_;
  }
  if (next_ >= path_.size()) {
    // An empty path also ends up here, but only a path walked to its end counts as arrival.
    if (goal_ && !needsPlan_ && !failed_ && !path_.empty()) arrived_ = true;
    return steering;
  }
  const glm::vec2 toward = Flat(path_[next_]) - Flat(position);
  if (glm::length(toward) > 1e-4f) steering.direction = glm::normalize(toward);
  return steering;
}

}  // namespace tavro::game
