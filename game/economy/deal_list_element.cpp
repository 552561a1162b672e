/*
 * Builds a deal row whose button announces the deal by message, so the row needs no pointer to the
 * screen that handles it.
 */
#include "game/economy/deal_list_element.h"

#include "game/economy/launcher_panels.h"
#include "platform/engine/device.h"
#include "platform/engine/game_object.h"
#include "platform/engine/messages.h"
#include "platform/engine/ui/button.h"
#include "platform/engine/ui/image.h"
#include "platform/engine/ui/text.h"
#include "platform/engine/ui/widget_registry.h"

namespace tavro::game {

DealListElement& DealListElement::Create(engine::Device& device, engine::GameObject& parent) {
  engine::GameObject& row = device.CreateObject("dealListElement", &parent);
  auto& element = row.AddComponent<DealListElement>();
  auto& widgets = engine::WidgetRegistry::On(row);
  element.desription = widgets.Add<engine::Text>("desription");
  element.award = widgets.Add<engine::Text>("award");
  element.icon = widgets.Add<engine::Image>("icon");
  element.button = widgets.Add<engine::Button>("button");
  // The id is read when the button is pressed, not now: the caller sets it after Create returns,
  // and until then it is 0.
  element.pressed_ =
      element.button->onClick.Subscribe([&element] { element.device().messages().Send("OnStartDeal", element.id); });
  return element;
}

}  // namespace tavro::game
