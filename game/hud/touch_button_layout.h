#pragma once

namespace tavro::game {

class UIController;

// The touch buttons a layout holds, by button id (the ids a mode record's
// availableButtons lists).
enum class TouchButton { Fire = 0, Run = 1, Jump = 2, Crouch = 3, Reload = 4, PickUp = 5 };

// Gives a layout the selectable sizes and transparencies and one entry per
// touch button with its stored name and defaults; the entries get their
// widgets afterwards.
void ApplyTouchButtonLayout(UIController& layout);

}  // namespace tavro::game
