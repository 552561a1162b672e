/*
 * Checks that a colour becomes "#RRGGBB" by clamping each channel to 0..1, scaling it by 255 and
 * dropping the fraction, with alpha left out.
 */
#include "game/match/color_type_converter.h"

#include <limits>
#include <string>

#include <gtest/gtest.h>

namespace tavro::game {
namespace {

struct ColourCase {
  glm::vec4 colour;
  const char* text;
};

class ToRGBHex : public testing::TestWithParam<ColourCase> {};

TEST_P(ToRGBHex, FormatsClampedTruncatedChannels) {
  EXPECT_EQ(ColorTypeConverter::ToRGBHex(GetParam().colour), GetParam().text);
}

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// 0.999 scales to 254.7 and gives FE, and 0.0039 scales to 0.99 and gives 00; rounding would give
// FF and 01. A NaN channel must come out as 00, since converting NaN to an integer is undefined.
INSTANTIATE_TEST_SUITE_P(Table, ToRGBHex,
                         testing::Values(ColourCase{{1, 1, 1, 1}, "#FFFFFF"}, ColourCase{{0, 0, 0, 1}, "#000000"},
                                         ColourCase{{1, 0.5f, 0, 1}, "#FF7F00"},  // 127.5 truncates to 7F
                                         ColourCase{{0.999f, 0.001f, 0.0039f, 1}, "#FE0000"},
                                         ColourCase{{0.2f, 0.4f, 0.6f, 1}, "#336699"},
                                         ColourCase{{2, -1, 1.5f, 1}, "#FF00FF"},       // clamped
                                         ColourCase{{0.1f, 0.1f, 0.1f, 0}, "#191919"},  // alpha ignored
                                         ColourCase{{kNaN, 1, 0, 1}, "#00FF00"}));

}  // namespace
}  // namespace tavro::game
