/*
 * Exercises the Login component on a simulated phone: the automatic sign-in at start, the checks
 * made before a registration is sent, the texts and markers shown for service errors, and
 * forgetting a remembered login. Widgets are found by name, filled with Type and pressed with
 * Press, or the component's methods are called directly. Results are read from the panels, the
 * error text and the set of active markers, along with the number of requests sent. Tests that
 * need a remembered login prepare a directory with one phone and open it with the next.
 */
#include <gtest/gtest.h>

#include <set>

#include "game/account/backend.h"
#include "game/account/login.h"
#include "game/account/save_manager.h"
#include "game/account/settings.h"
#include "platform/engine/game_object.h"
#include "platform/engine/localization/localization_store.h"
#include "platform/engine/prefs/preference_store.h"
#include "platform/engine/time.h"
#include "platform/engine/ui/input_field.h"
#include "platform/engine/ui/text.h"
#include "platform/engine/ui/toggle.h"
#include "platform/engine/ui/widget_query.h"
#include "platform/engine/ui/widget_registry.h"
#include "test_support.h"

namespace tavro::test {
namespace {

using game::Login;
using game::Settings;

// Returns indexes into errorFlags, so one comparison checks both that the expected markers are on
// and that all others are off.
std::set<std::size_t> ShownMarkers(const Login& screen) {
  std::set<std::size_t> shown;
  for (std::size_t i = 0; i < screen.errorFlags.size(); ++i) {
    if (screen.errorFlags[i]->activeSelf()) shown.insert(i);
  }
  return shown;
}

std::string Localized(Phone& phone, const std::string& key) {
  return phone.device().Get<engine::LocalizationStore>().Get(key);
}

// One frame is stepped before returning, so the tests work with a component that has already been
// through an update of the device.
Login& OpenScreen(Phone& phone) {
  auto& screen = phone.device().CreateObject("Login").AddComponent<Login>();
  phone.Step();
  return screen;
}

// Helpers with ASSERT must return void, and a failure leaves only the helper. A missing widget is
// thus reported by name, and the test goes on.
void Type(Phone& phone, const char* field, const std::string& text) {
  auto* input = engine::FindWidget<engine::InputField>(phone.device().world(), field);
  ASSERT_NE(input, nullptr) << field;
  ASSERT_TRUE(input->Edit(text)) << field;
}

void Press(Phone& phone, const char* widget) {
  ASSERT_TRUE(engine::PressWidget(engine::FindWidget(phone.device().world(), widget))) << widget;
}

// The phone is destroyed on return, so the next phone given the same directory starts from what
// was stored there.
void Remember(TestBackend& backend, const std::filesystem::path& dir, const std::string& user,
              const std::string& token) {
  Phone setup(backend, "setup", dir);
  setup.Do([&] { Settings::RememberAccount(user, token); });
}

// Signs up on a separate phone, so the account exists on the service while the phone under test
// still has no remembered login. Without an e-mail argument the address is built from the unique
// name, which keeps it free of clashes.
std::string SignedUpUser(TestBackend& backend, const std::string& prefix, const std::string& email = {}) {
  Phone other(backend, "other");
  const std::string user = UniqueName(prefix);
  other.Do(
      [&] { game::Backend::RegisterNewAccount(user, "password1", email.empty() ? user + "@example.com" : email); });
  other.StepUntil([] { return game::Settings::logged() && game::Backend::playerAccountInfo().has_value(); },
                  "the other account");
  return user;
}

TEST(LoginTest, FirstStartOpensTheLoginPanelATenthOfASecondAfterStart) {
  TestBackend backend;
  Phone phone(backend, "A");
  Login& screen = OpenScreen(phone);
  const double start = phone.device().clock().time();
  // Steps while the next frame would still end before a tenth of a second. At 60 frames a second
  // that makes five frames with the panel closed; the sixth ends at 6 / 60 = 0.1 and opens it. The
  // epsilon keeps rounding from adding a frame.
  while (phone.device().clock().time() + 1.0 / 60.0 < start + 0.1 - engine::kTimeEpsilon) {
    phone.Step();
    ASSERT_FALSE(screen.mainPanel->activeSelf()) << "open at " << phone.device().clock().time() - start;
  }
  phone.Step();
  EXPECT_TRUE(screen.mainPanel->activeSelf());
  EXPECT_TRUE(screen.loginPanel->activeSelf());
  EXPECT_FALSE(screen.registerPanel->activeSelf());
  EXPECT_EQ(phone.transport().Total(), 0);
}

TEST(LoginTest, FailedAutomaticSignInReportsItsCodeWithoutOpeningThePanel) {
  TestBackend backend;
  const std::string user = SignedUpUser(backend, "auto");
  TempDir dir;
  // The account does exist, so the service refuses the token and not the name; for an unknown name
  // the text would be AccountNotFound.
  Remember(backend, dir.path(), user, "a-token-the-service-never-issued");

  Phone phone(backend, "A", dir.path());
  Login& screen = OpenScreen(phone);
  phone.StepUntil([&] { return !ShownMarkers(screen).empty(); }, "the error markers");
  EXPECT_EQ(ShownMarkers(screen), (std::set<std::size_t>{0, 1}));
  EXPECT_EQ(screen.errorInfo->text(), Localized(phone, "InvalidUsernameOrPassword"));
  EXPECT_FALSE(screen.mainPanel->activeSelf());
  // The loading panel stays up and the main panel closed: a failed automatic sign-in sets the
  // error without switching panels.
  EXPECT_TRUE(screen.introLoadingPanel->activeSelf());
  EXPECT_EQ(phone.transport().Count("/v1/sessions/device"), 1);
}

TEST(LoginTest, RegistrationChecksRunBeforeAnythingIsSent) {
  TestBackend backend;
  Phone phone(backend, "A");
  Login& screen = OpenScreen(phone);
  struct Case {
    std::string name;
    std::string email;
    std::string password;
    std::optional<std::size_t> marker;  // none: accepted and sent
    const char* key;
  };
  // Fifteen characters is the longest name accepted, so this case gets past the name check and
  // stops at the empty e-mail.
  const std::string fifteen = (UniqueName("n") + std::string(15, 'n')).substr(0, 15);
  const std::string valid = UniqueName("reg");
  // The checks run in the order name, e-mail, password, and the first failure alone is shown: the
  // third case is wrong in all three fields but marks only the name. Passwords of 35 and 34
  // characters lie on either side of the limit. The accepted case comes last, because it signs in
  // and closes the screen.
  const Case cases[] = {
      {"abc", "abc@example.com", "password1", Login::kRegisterNameFlag, "InvalidUsername"},
      {fifteen, "", "password1", Login::kRegisterEmailFlag, "InvalidEmailAddress"},
      {"abc", "", "short", Login::kRegisterNameFlag, "InvalidUsername"},
      {valid, valid + "@example.com", std::string(35, 'p'), Login::kRegisterPasswordFlag, "InvalidPassword"},
      {valid, valid + "@example.com", std::string(34, 'p'), std::nullopt, nullptr},
  };
  for (const auto& c : cases) {
    screen.OpenRegisterPanel();
    // Taken for every case, since the phone is shared and the total keeps growing.
    const int sent = phone.transport().Total();
    Type(phone, "registerName", c.name);
    Type(phone, "registerEmail", c.email);
    Type(phone, "registerPassword", c.password);
    Press(phone, "registerButton");
    if (c.marker) {
      // The exact set is compared, so a marker left over from the previous case would fail this
      // one.
      EXPECT_EQ(ShownMarkers(screen), std::set<std::size_t>{*c.marker}) << c.name;
      EXPECT_EQ(screen.errorInfo->text(), Localized(phone, c.key));
      EXPECT_EQ(phone.transport().Total(), sent) << c.name;
      EXPECT_FALSE(screen.introLoadingPanel->activeSelf());
    } else {
      EXPECT_TRUE(screen.introLoadingPanel->activeSelf());
      phone.StepUntil([&] { return !screen.mainPanel->activeSelf(); }, "the screen to close on sign-in");
      EXPECT_EQ(phone.transport().Count("/v1/accounts"), 1);
    }
  }
}

// All attempts share one screen, and each starts by opening the login panel again. The ten frames
// after the start last about 0.17 seconds, longer than the 0.1 seconds after which the screen
// opens its panel by itself.
TEST(LoginTest, ServiceErrorsShowTheirTextsAndMarkers) {
  TestBackend backend;
  const std::string takenEmail = UniqueName("mail") + "@example.com";
  const std::string taken = SignedUpUser(backend, "taken", takenEmail);
  Phone phone(backend, "A");
  Login& screen = OpenScreen(phone);
  // Past the automatic sign-in check, which opens the panel and clears the errors.
  for (int i = 0; i < 10; ++i) phone.Step();

  struct Case {
    const char* what;
    std::function<void()> attempt;
    std::set<std::size_t> markers;
    const char* key;  // none: the screen stays as it was
  };
  // Two cases can use the same new name because both are refused for their e-mail, so the name is
  // never registered.
  const std::string fresh = UniqueName("fresh");
  const Case cases[] = {
      {"unknown user", [&] { screen.LoginWithUsername(UniqueName("ghost"), "password1"); }, {0, 1}, "AccountNotFound"},
      {"wrong password", [&] { screen.LoginWithUsername(taken, "password2"); }, {0, 1}, "InvalidUsernameOrPassword"},
      {"name taken",
       [&] { screen.RegisterNewAccount(taken, "password1", fresh + "@example.com"); },
       {2},
       "UsernameNotAvailable"},
      {"e-mail taken",
       [&] { screen.RegisterNewAccount(fresh, "password1", takenEmail); },
       {3},
       "EmailAddressNotAvailable"},
      {"e-mail malformed",
       [&] { screen.RegisterNewAccount(fresh, "password1", "not-an-address"); },
       {3},
       "InvalidEmailAddress"},
      {"service unreachable",
       [&] {
         // Set up inside the attempt, so the earlier sign-in cases still reach the service and get
         // its real answers.
         phone.transport().FailWhenContains("/v1/sessions");
         screen.LoginWithUsername(taken, "password1");
       },
       {},
       nullptr},
  };
  for (const auto& c : cases) {
    screen.OpenLoginPanel();
    c.attempt();
    phone.Settle();
    EXPECT_EQ(ShownMarkers(screen), c.markers) << c.what;
    // An unreachable service has no text of its own on this screen: the error text stays empty,
    // its object stays inactive and no marker is shown.
    EXPECT_EQ(screen.errorInfo->text(), c.key ? Localized(phone, c.key) : "") << c.what;
    EXPECT_EQ(screen.errorInfo->gameObject().activeSelf(), c.key != nullptr) << c.what;
  }
}

// Only the name is typed, so the password is the empty field. The loading panel must not appear
// either: with nothing sent, no answer would come to take it away again.
TEST(LoginTest, AnEmptyFieldSendsNothingAndLeavesTheScreenUsable) {
  TestBackend backend;
  Phone phone(backend, "A");
  Login& screen = OpenScreen(phone);
  screen.OpenLoginPanel();
  Type(phone, "loginName", "someone");
  Press(phone, "loginButton");
  phone.Settle();
  EXPECT_EQ(phone.transport().Total(), 0);
  EXPECT_FALSE(screen.introLoadingPanel->activeSelf());
  EXPECT_TRUE(screen.mainPanel->activeSelf());
}

TEST(LoginTest, SwitchingRememberOffForgetsTheLoginAtOnce) {
  TestBackend backend;
  TempDir dir;
  // The name and token need not exist on the service, because the test looks only at what is
  // stored on the phone.
  Remember(backend, dir.path(), "someone", "token");
  Phone phone(backend, "A", dir.path());
  Login& screen = OpenScreen(phone);
  screen.OpenLoginPanel();
  // Without this check the test could pass simply because nothing had been remembered to begin
  // with.
  phone.Do([] { ASSERT_TRUE(Settings::HaveLoginData()); });
  Press(phone, "loginRemember");
  phone.Do([] {
    EXPECT_FALSE(game::SaveManager::isSaved(Settings::logKey, false));
    EXPECT_FALSE(game::SaveManager::isSaved(Settings::passKey, false));
  });
  // Already on disk, not only in memory.
  engine::PreferenceStore store(dir.path() / "preferences.dat");
  // The phone is still alive here, so the missing key cannot be the result of a save made when it
  // shuts down; the second store reads what the button press itself wrote.
  EXPECT_FALSE(store.HasKey(Settings::logKey));
}

}  // namespace
}  // namespace tavro::test
