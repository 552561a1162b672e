#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/engine/ui/widget_registry.h"

namespace tavro::engine {
class World;
}

namespace tavro::game {

// The HUD's widgets as a bot's finger finds them: by field name and index.
// Found widgets are remembered (they read as none once destroyed); a name
// that finds nothing is looked up again only after a pause, because a search
// walks the whole scene.
class HudButtons {
 public:
  explicit HudButtons(engine::World& world) : world_(&world) {}

  // The widget is there and shown.
  [[nodiscard]] bool Shown(std::string_view field, std::size_t index = 0, double now = 0.0);
  // Taps the widget when it is shown and takes taps; whether it was tapped.
  bool Press(std::string_view field, std::size_t index = 0, double now = 0.0);
  [[nodiscard]] std::optional<std::string> Text(std::string_view field, std::size_t index = 0, double now = 0.0);
  // Types the text into the input field and confirms it; whether it took it.
  bool Type(std::string_view field, std::string_view text, std::size_t index = 0, double now = 0.0);

 private:
  engine::WidgetRef Find(std::string_view field, std::size_t index, double now);

  struct Entry {
    engine::WidgetRef widget;
    double retryAt = 0.0;
  };

  engine::World* world_;
  std::map<std::pair<std::string, std::size_t>, Entry, std::less<>> found_;
};

}  // namespace tavro::game
