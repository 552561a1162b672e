/*
 * Checks what the account code leaves in a device's preference file and who gets to read it back.
 * SaveManager and Settings are called without naming a device, so the tests enter a Device::Scope
 * first, or run through Phone::Do, which enters one. A restart is played by destroying one device
 * and building another on the same directory. Values saved per user are looked up under the
 * current user, so SetUser or a sign-in has to come before they are read.
 */
#include <gtest/gtest.h>

#include "game/account/backend.h"
#include "game/account/cool_extension.h"
#include "game/account/display_settings.h"
#include "game/account/login.h"
#include "game/account/save_manager.h"
#include "game/account/settings.h"
#include "platform/engine/game_object.h"
#include "platform/engine/prefs/preference_store.h"
#include "test_support.h"

namespace tavro::test {
namespace {

using game::Backend;
using game::SaveManager;
using game::Settings;

TEST(SaveManagerTest, ListFormats) {
  TempDir dir;
  engine::DeviceOptions options;
  options.dataDirectory = dir.path();
  engine::Device device(options);
  engine::Device::Scope scope(device);
  SaveManager::SetUser("ann");

  // The two list readers treat empty pieces differently. Integers skip them, so "3||7|" gives 3
  // and 7, while texts keep them, so the closing separator of "a|b|" yields a third, empty entry.
  SaveManager::SaveString("ints", "3||7|", true);
  EXPECT_EQ(SaveManager::GetIntList("ints"), (std::vector<int>{3, 7}));
  SaveManager::SaveString("texts", "a|b|", true);
  EXPECT_EQ(SaveManager::GetStringList("texts"), (std::vector<std::string>{"a", "b", ""}));
  EXPECT_TRUE(SaveManager::GetIntList("absent").empty());
  EXPECT_TRUE(SaveManager::GetStringList("absent").empty());

  SaveManager::SaveIntList("ints", {3, 7});
  EXPECT_EQ(SaveManager::GetString("ints", "", true), "3|7|");
  SaveManager::SaveIntList("ints", {});
  // An empty list is stored as an empty text and not removed, so the default "none" is not
  // returned.
  EXPECT_EQ(SaveManager::GetString("ints", "none", true), "");
  SaveManager::SaveStringList("texts", {"x", "", "y"});
  EXPECT_EQ(SaveManager::GetString("texts", "", true), "x||y|");

  // Per-user lists carry the login name in front.
  EXPECT_TRUE(SaveManager::isSaved("annints", false));
  SaveManager::SaveString("ints", "1|x|", true);
  // An empty piece is skipped, but one that is not a number makes the whole read throw.
  EXPECT_THROW(SaveManager::GetIntList("ints"), std::invalid_argument);
}

TEST(SaveManagerTest, TwoAccountsOnOneDeviceShareOnlyTheDeviceKeys) {
  TestBackend backend;
  Phone phone(backend, "A");
  const std::string ann = UniqueName("ann");
  const std::string ben = UniqueName("ben");
  // Waits for the user name to change and then for the backend to go quiet, so that requests
  // started by the sign-up are done before the next step looks at the settings.
  const auto signUp = [&](const std::string& user) {
    phone.Do([&] { Backend::RegisterNewAccount(user, "password1", user + "@example.com"); });
    phone.StepUntil([&] { return SaveManager::GetUser() == user; }, "the sign-up");
    phone.Settle();
  };
  const auto signIn = [&](const std::string& user) {
    phone.Do([&] { Backend::LoginWithUsername(user, "password1", true); });
    phone.StepUntil([&] { return SaveManager::GetUser() == user; }, "the sign-in");
    phone.Settle();
  };

  signUp(ann);
  // One setting of each kind: the quality belongs to the user, the language to the device.
  phone.Do([] {
    Settings::SetQuality(1);
    Settings::SetLanguage(2);
  });
  signUp(ben);
  phone.Do([&] {
    // Ben has chosen nothing yet, so 3 is the default and not ann's 1, while ann's language 2
    // carries over.
    EXPECT_EQ(Settings::GetCurrentQuality(), 3);
    EXPECT_EQ(game::DisplaySettings::Current().QualityLevel(), 3) << "the sign-in applied ben's own quality";
    EXPECT_EQ(Settings::GetCurrentLanguage(), 2);
    EXPECT_EQ(Settings::GetLogin(), ben);
    // Differs from both ann's 1 and the default 3, so the checks after ann's return can tell all
    // three apart.
    Settings::SetQuality(5);
  });
  signIn(ann);
  phone.Do([&] {
    EXPECT_EQ(Settings::GetCurrentQuality(), 1);
    EXPECT_EQ(game::DisplaySettings::Current().QualityLevel(), 1);
    EXPECT_EQ(Settings::GetCurrentLanguage(), 2);
    EXPECT_EQ(Settings::GetLogin(), ann);
  });
}

// Every text value in the preference file (read back from disk).
std::vector<std::string> StoredTexts(const std::filesystem::path& dataDir) {
  // Opens the file with a store of its own, so the result shows what reached the disk and not what
  // a device holds in memory.
  engine::PreferenceStore store(dataDir / "preferences.dat");
  std::vector<std::string> texts;
  for (const auto& key : store.Keys()) {
    // Keys are collected as well, because a secret could end up in a name as easily as in a value.
    texts.push_back(key);
    texts.push_back(store.GetString(key));
  }
  return texts;
}

TEST(SaveManagerTest, RememberedLoginSurvivesARestartWithoutThePassword) {
  TestBackend backend;
  TempDir phoneDir;
  const std::string user = UniqueName("keep");
  const std::string password = "correct-horse-battery";
  {
    // The directory belongs to the test and outlives this phone. The block ends the phone before
    // the file is read.
    Phone phone(backend, "A", phoneDir.path());
    phone.Do([&] { Backend::RegisterNewAccount(user, password, user + "@example.com"); });
    phone.StepUntil([] { return Backend::playerAccountInfo().has_value(); }, "the sign-up");
    phone.Settle();
  }
  std::string firstToken;
  {
    const auto texts = StoredTexts(phoneDir.path());
    for (const auto& text : texts) EXPECT_EQ(text.find(password), std::string::npos) << text;
    engine::PreferenceStore store(phoneDir.path() / "preferences.dat");
    EXPECT_EQ(store.GetString(Settings::logKey), user);
    // The value under passKey is a device token. It is kept to show later that signing in replaced
    // it.
    firstToken = store.GetString(Settings::passKey);
    EXPECT_FALSE(firstToken.empty());
  }

  // The same phone started again: the login screen signs in by itself.
  Phone phone(backend, "A", phoneDir.path());
  auto& screen = phone.device().CreateObject("Login").AddComponent<game::Login>();
  phone.StepUntil([] { return Backend::playerAccountInfo().has_value(); }, "the automatic sign-in");
  phone.Settle();
  EXPECT_EQ(phone.transport().Count("/v1/sessions/device"), 1);
  // Count compares whole paths, so the device sign-in above is not included here.
  EXPECT_EQ(phone.transport().Count("/v1/sessions"), 0) << "no password sign-in";
  EXPECT_FALSE(screen.mainPanel->activeSelf());
  phone.Do([&] {
    EXPECT_EQ(Backend::GetUserName(), user);
    EXPECT_TRUE(Settings::logged());
    // The answer rotated the token; the remembered one follows it.
    EXPECT_NE(Settings::GetPass(), firstToken);
    EXPECT_EQ(Settings::GetPass(), phone.client().DeviceToken());
  });
  // Looked at again because the automatic sign-in has written to the file since the first check.
  for (const auto& text : StoredTexts(phoneDir.path())) EXPECT_EQ(text.find(password), std::string::npos) << text;
}

TEST(CoolExtensionTest, KickListBelongsToTheMonthAndTheUser) {
  TempDir dir;
  engine::DeviceOptions options;
  options.dataDirectory = dir.path();
  const auto now = std::chrono::floor<std::chrono::days>(std::chrono::system_clock::now());
  const std::chrono::year_month_day today{now};
  // The month has no leading zero: May 2024 ends in "5.2024". The user's name is not part of the
  // key, so the separation checked at the end has to come from how the list is stored.
  const std::string key = "ABCDEFG_ROP " + std::to_string(static_cast<unsigned>(today.month())) + "." +
                          std::to_string(static_cast<int>(today.year()));
  {
    engine::Device device(options);
    engine::Device::Scope scope(device);
    SaveManager::SetUser("ann");
    EXPECT_EQ(game::CoolExtension::Key(), key);
    game::CoolExtension::Init();
    game::CoolExtension::Cool("Room 1");
    EXPECT_TRUE(game::CoolExtension::IsCool("Room 1"));
    EXPECT_FALSE(game::CoolExtension::IsCool("Room 2"));
  }
  // A second device on the same directory finds the list on disk, as the first one is gone by now.
  engine::Device device(options);
  engine::Device::Scope scope(device);
  SaveManager::SetUser("ann");
  game::CoolExtension::Init();
  EXPECT_TRUE(game::CoolExtension::IsCool("Room 1"));
  SaveManager::SetUser("ben");
  // Init has to run again after the user changes, for it loads the list of the user who is current
  // at that moment.
  game::CoolExtension::Init();
  EXPECT_FALSE(game::CoolExtension::IsCool("Room 1"));
}

}  // namespace
}  // namespace tavro::test
