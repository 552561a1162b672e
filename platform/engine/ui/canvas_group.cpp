#include "platform/engine/ui/canvas_group.h"

#include <algorithm>

#include "platform/engine/game_object.h"

namespace tavro::engine {

void CanvasGroup::SetAlpha(float alpha) { alpha_ = std::clamp(alpha, 0.0f, 1.0f); }

namespace {

// Calls visit(group) for every enabled group on `object` and its ancestors
// until it returns false; returns whether every visit returned true.
template <class Visit>
bool AllGroups(const GameObject& object, Visit visit) {
  for (const GameObject* at = &object; at != nullptr; at = at->parent()) {
    for (const CanvasGroup* group : at->GetComponents<CanvasGroup>()) {
      if (group->enabled() && !visit(*group)) return false;
    }
  }
  return true;
}

}  // namespace

bool GroupsAllowInteraction(const GameObject& object) {
  return AllGroups(object, [](const CanvasGroup& group) { return group.interactable(); });
}

bool GroupsAllowTap(const GameObject& object) {
  return AllGroups(object, [](const CanvasGroup& group) { return group.interactable() && group.blocksRaycasts(); });
}

float GroupAlpha(const GameObject& object) {
  float alpha = 1.0f;
  AllGroups(object, [&alpha](const CanvasGroup& group) {
    alpha *= group.alpha();
    return true;
  });
  return alpha;
}

}  // namespace tavro::engine
