/*
 * Checks the launcher's version gate against an in-process backend: whether its update panel shows
 * for an accepted, different, absent or unreachable service version, and whether the update button
 * opens the configured store link. Each case builds its own backend and phone, so accounts and
 * request counts do not carry over. The title data and the failure rule are set before the
 * component exists, so they cover any request it makes.
 */
#include <gtest/gtest.h>

#include "game/account/backend.h"
#include "game/account/external_link.h"
#include "game/account/settings.h"
#include "game/account/version_control.h"
#include "platform/engine/game_object.h"
#include "platform/engine/ui/text.h"
#include "platform/engine/ui/widget_query.h"
#include "platform/engine/ui/widget_registry.h"
#include "test_support.h"

namespace tavro::test {
namespace {

TEST(VersionControlTest, AsksForAnUpdateUnlessTheServiceVersionIsAccepted) {
  struct Case {
    const char* what;
    const char* titleData;
    bool requestFails;
    bool panelShown;
  };
  const Case cases[] = {
      {"an accepted older version", R"({"Version": "1.4"})", false, false},
      {"a newer version", R"({"Version": "1.6"})", false, true},
      {"no version at all", R"({})", false, true},
      {"the request fails", R"({"Version": "1.6"})", true, false},
  };
  for (const auto& c : cases) {
    TestBackend backend;
    backend.SetTitleData(c.titleData);
    Phone phone(backend, "A");
    if (c.requestFails) phone.transport().FailWhenContains("keys=Version");
    auto& gate = phone.device().CreateObject("launcher").AddComponent<game::VersionControl>();
    gate.currentVersions = {"1.4", "1.5"};
    gate.googlePlayLink = "https://play.example.com/tavro";

    const std::string user = UniqueName("ver");
    phone.Do([&] { game::Backend::RegisterNewAccount(user, "password1", user + "@example.com"); });
    phone.StepUntil([] { return game::Settings::logged(); }, "the sign-up");
    // Being logged in does not mean the title data has arrived. Once nothing is in flight, a
    // hidden panel is the gate's decision and not a late answer.
    phone.Settle();

    // The label comes from the last entry of currentVersions, so it reads 1.5 even when the
    // service names 1.4.
    EXPECT_EQ(gate.version->text(), "v 1.5") << c.what;
    EXPECT_EQ(gate.updateGamePanel->activeSelf(), c.panelShown) << c.what;
    // A failed request counts too, so the last case also expects 2.
    EXPECT_EQ(phone.transport().Count("/v1/title-data"), 2) << c.what << ": deals and version";
  }
}

TEST(VersionControlTest, UpdateButtonOpensTheStorePage) {
  TestBackend backend;
  Phone phone(backend, "A");
  auto& gate = phone.device().CreateObject("launcher").AddComponent<game::VersionControl>();
  gate.googlePlayLink = "https://play.example.com/tavro";
  gate.updateGamePanel->SetActive(true);
  std::vector<std::string> opened;
  phone.Do([&] {
    auto watch = game::ExternalLink::OnOpen().Subscribe([&](const std::string& url) { opened.push_back(url); });
    ASSERT_TRUE(engine::PressWidget(engine::FindWidget(phone.device().world(), "updateAppButton")));
  });
  EXPECT_EQ(opened, std::vector<std::string>{"https://play.example.com/tavro"});
}

}  // namespace
}  // namespace tavro::test
