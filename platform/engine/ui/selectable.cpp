/*
 * Combines a widget's own flag with its canvas groups; the tap check additionally needs the
 * component enabled and its object active.
 */
#include "platform/engine/ui/selectable.h"

#include "platform/engine/game_object.h"
#include "platform/engine/ui/canvas_group.h"

namespace tavro::engine {

bool Selectable::IsInteractable() const { return interactable_ && GroupsAllowInteraction(gameObject()); }

bool Selectable::CanBeOperated() const { return interactable_ && isActiveAndEnabled() && GroupsAllowTap(gameObject()); }

}  // namespace tavro::engine
