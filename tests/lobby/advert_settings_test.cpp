/*
 * Checks how advert settings are read from JSON text: which unit each kind uses in production and
 * in tests, and which path and reason a refused setting reports. The texts are put together from a
 * fixed valid part and a piece that the test varies, so that one defect at a time decides the
 * result.
 */
#include <string>

#include <gtest/gtest.h>

#include "game/lobby/advert_settings.h"
#include "match_fixture.h"
#include "platform/engine/content/content_error.h"
#include "platform/engine/content/content_reader.h"

namespace tavro::game {
namespace {

AdvertSettings ReadAdverts(const std::string& text) {
  return ReadAdvertSettings(engine::ParseContent(text, "adverts.json").AsObject());
}

// Members of the "units" object without its braces; the video entry is left for the caller.
constexpr const char* kUnitsExceptVideo =
    R"("interstitial": {"production": "i-main", "test": "i-test"},
       "rewardedInterstitial": {"production": "ri-main", "test": "ri-test"})";

// An empty video adds no comma, so the text stays valid JSON and only the entry is missing. The
// tail must bring its own leading comma.
std::string AdvertsWith(const std::string& video, const std::string& tail) {
  return std::string(R"({"units": {)") + kUnitsExceptVideo + (video.empty() ? "" : ", " + video) + "}" + tail + "}";
}

TEST(AdvertSettingsTest, EachKindHasItsProductionAndTestUnit) {
  const AdvertSettings settings =
      ReadAdverts(AdvertsWith(R"("rewardedVideo": {"production": "v-main", "test": "v-test"})",
                              R"(, "privacyPolicy": "https://example.com/ads")"));
  // The argument asks for the test unit.
  EXPECT_EQ(settings.rewardedVideo.For(false), "v-main");
  EXPECT_EQ(settings.rewardedVideo.For(true), "v-test");
  EXPECT_EQ(settings.interstitial.For(true), "i-test");
  EXPECT_EQ(settings.rewardedInterstitial.For(false), "ri-main");

  const AdvertSettings shipped = LoadAdvertSettings(testing::ShippedContentDir() / "ads");
  // Equal ids would mean that tests use the production unit.
  EXPECT_NE(shipped.rewardedVideo.production, shipped.rewardedVideo.test);
}

TEST(AdvertSettingsTest, MalformedSettingsAreRefusedAtTheirPath) {
  struct Case {
    std::string text;
    const char* path;
    const char* reason;
  };
  const std::string policy = R"(, "privacyPolicy": "https://example.com/ads")";
  const Case cases[] = {
      {AdvertsWith("", policy), "/units/rewardedVideo", "missing"},
      {AdvertsWith(R"("rewardedVideo": {"production": "", "test": "v"})", policy), "/units/rewardedVideo/production",
       "must not be empty"},
      {AdvertsWith(R"("rewardedVideo": {"production": "v", "test": "v", "debug": "x"})", policy),
       "/units/rewardedVideo/debug", "unknown"},
      {AdvertsWith(R"("rewardedVideo": {"production": "v", "test": "v"})", R"(, "privacyPolicy": "http://x")"),
       "/privacyPolicy", "https://"},
  };
  for (const Case& c : cases) {
    try {
      ReadAdverts(c.text);
      // Reached only when nothing was thrown; the remaining cases still run.
      ADD_FAILURE() << c.text << " was taken";
    } catch (const engine::ContentError& error) {
      EXPECT_EQ(error.path(), c.path) << c.text;
      // The path must match exactly, the reason only contain the given words, so its wording can
      // grow.
      EXPECT_NE(error.reason().find(c.reason), std::string::npos) << c.text << ": " << error.reason();
    }
  }
}

}  // namespace
}  // namespace tavro::game
