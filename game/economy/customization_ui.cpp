/*
 * Creates the widgets of the customization screen under the given panel and returns handles to
 * them. The position of a category in the three arrays is its type's value, which the screen
 * relies on when it subscribes to buttons and highlights texts.
 */
#include "game/economy/customization_ui.h"

#include "platform/engine/device.h"
#include "platform/engine/game_object.h"
#include "platform/engine/ui/button.h"
#include "platform/engine/ui/canvas_group.h"
#include "platform/engine/ui/image.h"
#include "platform/engine/ui/text.h"
#include "platform/engine/ui/widget_registry.h"

namespace tavro::game {

CustomizationUI CustomizationUI::Build(engine::Device& device, engine::GameObject& screen,
                                       engine::WidgetRegistry& widgets) {
  CustomizationUI ui;
  ui.selectedCategory = widgets.Add<engine::Text>("selectedCategory", &screen);
  ui.selectedItemName = widgets.Add<engine::Text>("selectedItemName", &screen);
  engine::GameObject& categories = device.CreateObject("categories", &screen);
  for (std::size_t i = 0; i < kCategories; ++i) {
    engine::GameObject& category = device.CreateObject("category", &categories);
    // The last category, index 6, is the character one: it gets an icon and a text but no button.
    // The canvas group lets SetActiveCategorys fade a whole category at once.
    if (i < kCategoryButtons) {
      ui.categoryButtons[i] = category.AddComponent<engine::Button>();
      category.AddComponent<engine::CanvasGroup>();
    }
    ui.categoryIcons[i] = device.CreateObject("categoryIcon", &category).AddComponent<engine::Image>();
    ui.categoryTextElements[i] = device.CreateObject("categoryText", &category).AddComponent<engine::Text>();
  }
  widgets.RegisterArray("categoryButtons", ui.categoryButtons);
  widgets.RegisterArray("categoryTextElements", ui.categoryTextElements);
  widgets.RegisterArray("categoryIcons", ui.categoryIcons);
  ui.customizationRoot = widgets.AddObject("customizationRoot", &screen);
  ui.customizationElement = widgets.AddObject("customizationElement", &screen);
  // Hidden from the start; the visible rows are created separately under customizationRoot.
  ui.customizationElement->SetActive(false);
  return ui;
}

}  // namespace tavro::game
