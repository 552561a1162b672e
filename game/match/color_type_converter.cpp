#include "game/match/color_type_converter.h"

#include <fmt/format.h>

namespace tavro::game {

namespace {

unsigned ChannelByte(float channel) {
  // NaN reads as 0 rather than reaching an undefined float-to-int conversion.
  if (!(channel > 0.0f)) return 0;
  if (channel >= 1.0f) return 255;
  return static_cast<unsigned>(channel * 255.0f);
}

}  // namespace

std::string ColorTypeConverter::ToRGBHex(glm::vec4 color) {
  return fmt::format("#{:02X}{:02X}{:02X}", ChannelByte(color.r), ChannelByte(color.g), ChannelByte(color.b));
}

}  // namespace tavro::game
