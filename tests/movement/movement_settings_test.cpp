/*
 * Checks that movement settings read from JSON override the fields they name, and that bad values
 * are refused with a usable message. Read parses text under a fixed file name and passes the root
 * object to ReadMovementSettings, so a failure arrives as a ContentError with file, path and
 * reason. Validate is also called directly on structs built by hand, where the failure is a
 * std::invalid_argument.
 */
#include "platform/movement/movement_settings.h"

#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/engine/content/content_reader.h"

namespace tavro::movement {
namespace {

MovementSettings Read(const std::string& text) {
  return ReadMovementSettings(engine::ParseContent(text, "movement.json").AsObject());
}

TEST(MovementSettings, ContentFillsTheFieldsItNamesAndKeepsTheRest) {
  const MovementSettings settings =
      Read(R"({"walkSpeed": 3.5, "crouchHeight": 1.2, "ladderMask": ["Ladder", "Prop"], "collisionMask": ["Ground"]})");
  EXPECT_EQ(settings.walkSpeed, 3.5f);
  EXPECT_EQ(settings.crouchHeight, 1.2f);
  EXPECT_EQ(settings.runSpeed, MovementSettings{}.runSpeed);
  EXPECT_EQ(settings.ladderMask, engine::layers::MaskOf(engine::layers::Ladder, engine::layers::Prop));
  EXPECT_EQ(settings.collisionMask, engine::layers::Mask(engine::layers::Ground));
}

TEST(MovementSettings, BadContentNamesTheMemberAndTheReason) {
  struct Case {
    const char* text;
    const char* path;
    const char* reason;
  };
  // An empty reason matches any message, since find("") returns 0, so those rows check only the
  // path. The last row names just the radius, so it fails only if the rule runs on the merged
  // settings, default height included.
  const std::vector<Case> cases = {
      {R"({"walkSpeed": -1})", "/walkSpeed", ""},
      {R"({"slopeLimit": 120})", "/slopeLimit", ""},
      {R"({"walkSped": 3})", "/walkSped", "unknown"},
      {R"({"ladderMask": ["Ladders"]})", "/ladderMask/0", ""},
      {R"({"height": 1.0, "crouchHeight": 1.2})", "", "crouchHeight must not exceed height"},
      {R"({"radius": 1.0})", "", "twice the radius"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    try {
      Read(c.text);
      ADD_FAILURE() << "accepted";
    } catch (const engine::ContentError& error) {
      EXPECT_EQ(error.file(), "movement.json");
      // A rule between two fields has no single member to blame, so its empty path in the table
      // stands for the root, "/".
      EXPECT_EQ(error.path(), c.path[0] == '\0' ? "/" : c.path);
      EXPECT_NE(error.reason().find(c.reason), std::string::npos) << error.reason();
    }
  }
}

TEST(MovementSettings, ValidateRejectsOutOfRangeAndInconsistentValues) {
  EXPECT_NO_THROW(Validate(MovementSettings{}));
  MovementSettings negative;
  negative.runSpeed = -2.0f;
  EXPECT_THROW(Validate(negative), std::invalid_argument);
  MovementSettings tallCrouch;
  tallCrouch.crouchHeight = tallCrouch.height + 0.1f;
  EXPECT_THROW(Validate(tallCrouch), std::invalid_argument);
  MovementSettings notANumber;
  // NaN compares false with every bound, so a plain "less than zero" test would let it through.
  notANumber.gravity = std::numeric_limits<float>::quiet_NaN();
  EXPECT_THROW(Validate(notANumber), std::invalid_argument);
}

}  // namespace
}  // namespace tavro::movement
