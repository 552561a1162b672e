/*
 * Makes a row of the remove-player page that starts a vote when its button is pressed.
 * RegisterTemplate describes how a row is built, and Awake connects its button to the match's
 * VotingController.
 */
#include "game/match/vote_list_element.h"

#include "game/match/game_controller.h"
#include "game/match/voting_controller.h"
#include "platform/engine/device.h"
#include "platform/engine/game_object.h"
#include "platform/engine/templates.h"
#include "platform/engine/ui/button.h"
#include "platform/engine/ui/image.h"
#include "platform/engine/ui/rect_transform.h"
#include "platform/engine/ui/text.h"
#include "platform/engine/ui/widget_registry.h"

namespace tavro::game {

void VoteListElement::Awake() {
  if (!button) return;
  // `voteSubject` and the controller are read at the moment of the press, so the list may fill in
  // the actor number after the row was created. Without a controller or its voting part the press
  // does nothing.
  pressed_ = button->onClick.Subscribe([this] {
    GameController* controller = GameController::Instance();
    if (VotingController* voting = controller != nullptr ? controller->Voting() : nullptr) {
      voting->TryStartVote(voteSubject);
    }
  });
}

void VoteListElement::RegisterTemplate(engine::Device& device) {
  device.templates().Register(kTemplate, [](engine::Device& dev) -> engine::GameObject& {
    engine::GameObject& row = dev.CreateObject(kTemplate);
    row.AddComponent<engine::RectTransform>();
    row.AddComponent<engine::Image>();
    auto& button = row.AddComponent<engine::Button>();
    auto& element = row.AddComponent<VoteListElement>();
    element.button = &button;
    element.name = &dev.CreateObject("name", &row).AddComponent<engine::Text>();
    // Makes the label reachable by the name "name" on the row.
    engine::WidgetRegistry::On(row).Register("name", element.name);
    return row;
  });
}

}  // namespace tavro::game
