#pragma once

#include <array>

#include "platform/engine/handle.h"

namespace tavro::engine {
class Button;
class Device;
class GameObject;
class Image;
class Text;
class WidgetRegistry;
}  // namespace tavro::engine

namespace tavro::game {

// The widgets of the customization screen, registered by these field names.
struct CustomizationUI {
  static constexpr std::size_t kCategoryButtons = 6;  // hat to dance
  static constexpr std::size_t kCategories = 7;       // hat to dance, then character

  engine::Handle<engine::Text> selectedCategory;
  engine::Handle<engine::Text> selectedItemName;
  std::array<engine::Handle<engine::Button>, kCategoryButtons> categoryButtons;
  std::array<engine::Handle<engine::Text>, kCategories> categoryTextElements;
  std::array<engine::Handle<engine::Image>, kCategories> categoryIcons;
  engine::Handle<engine::GameObject> customizationRoot;
  engine::Handle<engine::GameObject> customizationElement;

  static CustomizationUI Build(engine::Device& device, engine::GameObject& screen, engine::WidgetRegistry& widgets);
};

}  // namespace tavro::game
