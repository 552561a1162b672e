/*
 * Drives the launcher's screens as a small state machine, from signing in to a running match. Each
 * Update advances the pilot's own clock and runs the handler of the current stage, which looks at
 * widgets by field name, presses or types, and either moves on, waits for a later Update or fails.
 * MoveTo is the one way between stages and restarts the stage's timers, while Fail records a
 * reason first and then goes through it. Joining without a mode loops between choosing and
 * browsing, with one search deadline shared by all rounds. InMatch and Failed are final.
 */
#include "game/bots/launcher_pilot.h"

#include <stdexcept>
#include <utility>

#include <fmt/format.h>
#include <spdlog/spdlog.h>

#include "game/match/game_controller.h"
#include "game/match/main_settings.h"
#include "game/match/realtime_access.h"
#include "platform/engine/device.h"
#include "platform/engine/game_object.h"
#include "platform/engine/localization/localization_store.h"
#include "platform/engine/transform.h"
#include "platform/engine/ui/input_field.h"
#include "platform/engine/ui/widget_query.h"
#include "platform/realtime/realtime_client.h"

namespace tavro::game {
namespace {

// How often the server list is refreshed while the room is not in it.
constexpr double kRefreshSeconds = 1.0;
// Joining without a mode: how long each mode's server list is looked at.
constexpr double kModeGlanceSeconds = 0.25;
// How long a screen may take to show what was asked of it (a panel, a row).
constexpr double kScreenSeconds = 5.0;
// The sign-in screen's text for a registration whose user name is taken.
constexpr std::string_view kNameTaken = "UsernameNotAvailable";
// The e-mail a registered bot account gives; the backend needs one.
constexpr std::string_view kEmailDomain = "@bots.example.com";

}  // namespace

// The texts end up in the log line of MoveTo. A value outside the enumeration gives an empty text.
std::string_view ToString(PilotStage stage) {
  switch (stage) {
    case PilotStage::SigningIn: return "signing in";
    case PilotStage::Connecting: return "connecting";
    case PilotStage::ChoosingMode: return "choosing the mode";
    case PilotStage::Creating: return "creating the room";
    case PilotStage::Browsing: return "looking for the room";
    case PilotStage::Entering: return "entering the room";
    case PilotStage::InMatch: return "in the match";
    case PilotStage::Failed: return "failed";
  }
  return "";
}

// The checks read plan_, since the parameter has already been moved from.
LauncherPilot::LauncherPilot(engine::Device& device, LauncherPlan plan) : device_(&device), plan_(std::move(plan)) {
  if (plan_.user.empty() || plan_.password.empty()) throw std::invalid_argument("launcher pilot: no user or password");
  if (plan_.roomName.empty()) throw std::invalid_argument("launcher pilot: no room name");
  if (plan_.mode.empty() && plan_.room == LauncherPlan::Room::Create) {
    throw std::invalid_argument("launcher pilot: creating a room needs its mode");
  }
}

void LauncherPilot::Update(double dt) {
  // Every deadline is measured on this sum of steps, not on the wall clock, so the waits follow
  // the device's simulated time.
  now_ += dt;
  // Noted before the stage runs and in each stage, because the panel may come and go while the
  // pilot is still signing in, and Connected needs to know that it was there.
  if (Shown("connectionMenu")) sawConnectionPanel_ = true;
  switch (stage_) {
    case PilotStage::SigningIn: SignIn(); break;
    case PilotStage::Connecting: AwaitConnection(); break;
    case PilotStage::ChoosingMode: ChooseMode(); break;
    case PilotStage::Creating: Create(); break;
    case PilotStage::Browsing: Browse(); break;
    case PilotStage::Entering: Enter(); break;
    case PilotStage::InMatch:
    case PilotStage::Failed: break;
  }
}

// Works in two phases told apart by submitted_: first it fills in and sends a form, then it
// watches for an error or for the screen to close. A taken name leads back to the first phase,
// this time with the login form.
void LauncherPilot::SignIn() {
  // A remembered login signs in by itself: the mode list comes up without the sign-in screen.
  if (!submitted_ && !Shown("Login.mainPanel") && Connected()) {
    MoveTo(PilotStage::ChoosingMode);
    return;
  }
  if (!submitted_) {
    // Once the name has proved taken, signInAfterRegistering_ turns this off for good and the
    // login branch below takes over.
    if (plan_.registerFirst && !registered_ && !signInAfterRegistering_) {
      if (Shown("Login.registerPanel")) {
        Type("Login.registerName", plan_.user, true);
        Type("Login.registerEmail", plan_.user + std::string(kEmailDomain), true);
        Type("Login.registerPassword", plan_.password, true);
        // Both flags take the result of the press, so a button that cannot be pressed yet leaves
        // them false and the form is filled in again on the next update.
        registered_ = submitted_ = Press("Login.registerButton");
      } else if (Shown("Login.loginPanel")) {
        Press("Login.openRegisterPanelButton");
      }
    } else if (Shown("Login.loginPanel")) {
      Type("Login.loginName", plan_.user, true);
      Type("Login.loginPassword", plan_.password, true);
      submitted_ = Press("Login.loginButton");
    }
  } else {
    // The taken name is tested before errors in general, which would turn the same text into a
    // failure. It is compared in translation, as the screen shows it.
    const engine::WidgetRef error = Find("Login.errorInfo");
    const std::string text = TextOf(error);
    // An account made on an earlier run: sign in with it instead.
    if (registered_ && !signInAfterRegistering_ && engine::WidgetActive(error) && text == Translated(kNameTaken)) {
      signInAfterRegistering_ = true;
      submitted_ = false;
      Press("Login.registerBackButton");
      return;
    }
    if (engine::WidgetActive(error) && !text.empty()) {
      Fail(fmt::format("cannot sign in: {}", text));
      return;
    }
    // The sign-in screen closes once the backend has let the player in.
    if (!Shown("Login.mainPanel")) {
      MoveTo(PilotStage::Connecting);
      return;
    }
  }
  // The limit covers the whole stage, including a registration and the sign-in that follows a
  // taken name, because only MoveTo restarts the stage's clock.
  if (InStage() > plan_.signInSeconds) {
    // The screen shows nothing when the backend cannot be reached at all.
    Fail(fmt::format("cannot sign in: not signed in within {:.0f} s (is the backend reachable?)", plan_.signInSeconds));
  }
}

void LauncherPilot::AwaitConnection() {
  if (Connected()) {
    MoveTo(PilotStage::ChoosingMode);
    return;
  }
  // Another launcher screen may stand in front of the mode list.
  if (sawConnectionPanel_ && !Shown("connectionMenu") && now_ >= nextRefresh_) {
    Press("openGamesButton");
    // Without this pause the button would be pressed on every update until the mode list comes up.
    nextRefresh_ = now_ + kRefreshSeconds;
  }
  if (InStage() > plan_.connectSeconds) {
    // Whether the connection panel still stands tells the two causes apart: the service was not
    // reached, or it was and the list never came.
    Fail(Shown("connectionMenu")
             ? fmt::format("cannot connect: no connection to the room service within {:.0f} s", plan_.connectSeconds)
             : fmt::format("cannot connect: the mode list did not show within {:.0f} s", plan_.connectSeconds));
  }
}

void LauncherPilot::ChooseMode() {
  const bool creating = plan_.room == LauncherPlan::Room::Create;
  const std::optional<std::size_t> row = ModeRow();
  if (!row) {
    Fail(fmt::format("cannot {}: the mode list has no {}", creating ? "create" : "join", plan_.mode));
    return;
  }
  // Set once only. Browsing without a mode comes back here for each list, and restarting the clock
  // each time would keep listSeconds from ever running out.
  if (!searchStart_) searchStart_ = now_;
  if (Press("gamesList", *row)) {
    MoveTo(creating ? PilotStage::Creating : PilotStage::Browsing);
  } else if (InStage() > kScreenSeconds) {
    Fail(fmt::format("cannot {}: the row of mode {} cannot be pressed", creating ? "create" : "join", *row));
  }
}

// Goes through the panel in a fixed order: open it, pick the map, then type name and password and
// press create. Each return leaves the later steps to a following update. The waits all count from
// the start of the stage, so they share one span of kScreenSeconds.
void LauncherPilot::Create() {
  if (!Shown("createServerPanel")) {
    if (now_ >= nextRefresh_) {
      Press("openCreateServerPanelButton");
      nextRefresh_ = now_ + kRefreshSeconds;
    }
    if (InStage() > kScreenSeconds) Fail("cannot create: the creation panel did not open");
    return;
  }
  if (!mapPicked_) {
    // An empty map name takes row 0; any other must match a row's text exactly.
    const std::optional<std::size_t> row =
        plan_.map.empty() ? std::optional<std::size_t>(0) : RowWithText("mapsList", plan_.map);
    if (row && Press("mapsList", *row)) {
      mapPicked_ = true;
    } else if (InStage() > kScreenSeconds) {
      Fail(fmt::format("cannot create: the creation panel lists no map {}",
                       plan_.map.empty() ? std::string("at all") : plan_.map));
    }
    // Returns even after a successful pick, so the name is typed on the next update at the
    // earliest.
    return;
  }
  Type("serverNameInput", plan_.roomName, true);
  // The panel puts its previous name back when it refuses a typed one.
  if (TextOf(Find("serverNameInput")) != plan_.roomName) {
    Fail(fmt::format("cannot create: the room name \"{}\" was refused", plan_.roomName));
    return;
  }
  Type("passwordInput", plan_.roomPassword, true);
  if (Press("createRoomButton")) {
    MoveTo(PilotStage::Entering);
  } else if (InStage() > kScreenSeconds) {
    Fail("cannot create: the create button cannot be pressed");
  }
}

void LauncherPilot::Browse() {
  if (const std::optional<std::size_t> row = RowWithText("ServerList", plan_.roomName)) {
    // The row has to be selected before connecting, and a failed first press skips the second. The
    // stage then stays as it is and the next update looks the row up afresh, as its index may have
    // changed.
    if (Press("ServerList", *row) && Press("serverConnect")) {
      // Answered at once: a list update before the next frame would select another row.
      if (Shown("serverPasswordPanel")) AnswerPassword();
      MoveTo(PilotStage::Entering);
    }
    return;
  }
  // Dereferencing is valid here because ChooseMode, the only way into this stage, has set
  // searchStart_ by then.
  if (now_ - *searchStart_ > plan_.listSeconds) {
    Fail(fmt::format("cannot join: room \"{}\" is not listed after {:.0f} s", plan_.roomName, plan_.listSeconds));
    return;
  }
  if (!plan_.mode.empty()) {
    if (now_ >= nextRefresh_) {
      Press("updateServerListButton");
      nextRefresh_ = now_ + kRefreshSeconds;
    }
    return;
  }
  // Without its mode the room is looked for in each mode's list in turn.
  if (InStage() >= kModeGlanceSeconds && Press("openGamesButton")) {
    // Counted only when the press went through, so no mode is skipped. ModeRow wraps the count:
    // with 3 modes, counts 0, 1, 2, 3 look at rows 0, 1, 2, 0.
    ++browsedMode_;
    MoveTo(PilotStage::ChoosingMode);
  }
}

// A running match is tested first and wins over whatever a panel still shows. Errors come before
// the password question, and the time limit applies only when none of these settled the turn.
void LauncherPilot::Enter() {
  const bool creating = plan_.room == LauncherPlan::Room::Create;
  if (InMatchScene()) {
    MoveTo(PilotStage::InMatch);
    return;
  }
  if (!creating && Shown("serverPasswordError")) {
    Fail(plan_.roomPassword.empty()
             ? fmt::format("cannot join: room \"{}\" needs a password", plan_.roomName)
             : fmt::format("cannot join: the password of room \"{}\" was refused", plan_.roomName));
    return;
  }
  const engine::WidgetRef errorPanel = Find("errorPanel");
  if (engine::WidgetActive(errorPanel)) {
    // Read beside the panel because another screen has a text of the same field name, and a plain
    // lookup could return that one.
    const std::string info = TextOf(FindBeside(errorPanel, "errorInfo"));
    const std::string subInfo = TextOf(FindBeside(errorPanel, "errorSubInfo"));
    Fail(fmt::format("cannot {}: {}{}{}", creating ? "create" : "join", info, subInfo.empty() ? "" : " ", subInfo));
    return;
  }
  // Browse may have answered already. If the confirm button could not be pressed then,
  // passwordTyped_ is still false and the answer is repeated here.
  if (!creating && !passwordTyped_ && Shown("serverPasswordPanel")) {
    AnswerPassword();
    return;
  }
  if (InStage() > plan_.enterSeconds) {
    Fail(fmt::format("cannot {}: the match did not start within {:.0f} s", creating ? "create" : "join",
                     plan_.enterSeconds));
  }
}

void LauncherPilot::AnswerPassword() {
  // Confirming is the button's job, so the field is left without submitting it.
  Type("serverPasswordInput", plan_.roomPassword, false);
  passwordTyped_ = Press("serverPasswordConfirmButton");
}

// Setting nextRefresh_ to now lets the new stage make its first timed press at once instead of
// sitting out the old pause. The event is raised last, so listeners already see the new stage and
// its timers.
void LauncherPilot::MoveTo(PilotStage stage) {
  spdlog::info("{}: launcher pilot: {}", device_->name(), ToString(stage));
  stage_ = stage;
  stageStart_ = now_;
  nextRefresh_ = now_;
  OnStage.Raise(stage);
}

// The reason is stored before the stage changes, since listeners of OnStage may read Failure() as
// soon as they hear of Failed.
void LauncherPilot::Fail(std::string reason) {
  failure_ = std::move(reason);
  spdlog::info("{}: launcher pilot: {}", device_->name(), failure_);
  MoveTo(PilotStage::Failed);
}

engine::WidgetRef LauncherPilot::Find(std::string_view field, std::size_t index) const {
  return engine::FindWidget(device_->world(), field, index);
}

// Climbs from the sibling's object through its parents and takes the first registry that knows the
// field, so the closest screen wins. When none does, or the sibling has no object, it falls back
// to the lookup over the whole world.
engine::WidgetRef LauncherPilot::FindBeside(const engine::WidgetRef& sibling, std::string_view field) const {
  for (engine::GameObject* object = sibling.gameObject(); object != nullptr;) {
    if (const auto* registry = object->GetComponent<engine::WidgetRegistry>()) {
      if (engine::WidgetRef widget = registry->Lookup(field)) return widget;
    }
    engine::Transform* parent = object->transform().parent();
    object = parent != nullptr ? &parent->gameObject() : nullptr;
  }
  return Find(field);
}

std::string LauncherPilot::Translated(std::string_view key) const {
  const auto* localization = device_->Find<engine::LocalizationStore>();
  // Without a store the key stands in for its text.
  return localization != nullptr ? localization->Get(key) : std::string(key);
}

bool LauncherPilot::Shown(std::string_view field, std::size_t index) const {
  return engine::WidgetActive(Find(field, index));
}

// A widget that yields no text reads as an empty string, so callers cannot tell the two apart.
std::string LauncherPilot::TextOf(const engine::WidgetRef& widget) const {
  return engine::WidgetText(widget).value_or("");
}

// False means that nothing was pressed or the press did not take, be it a hidden, disabled or
// missing widget. Callers mostly try again on a later update until their own deadline passes.
bool LauncherPilot::Press(std::string_view field, std::size_t index) {
  const engine::WidgetRef widget = Find(field, index);
  if (!engine::WidgetActive(widget) || !engine::WidgetInteractable(widget)) return false;
  try {
    return engine::PressWidget(widget);
  } catch (const std::invalid_argument&) {
    // The field names a panel, not a button: nothing to tap.
    return false;
  }
}

// Fails without typing when the field is absent, hidden or not an input field. Otherwise the edit
// is finished in one of two ways: Submit confirms the text, EndEdit merely leaves the field.
bool LauncherPilot::Type(std::string_view field, const std::string& text, bool submit) {
  auto* input = Find(field).As<engine::InputField>();
  if (input == nullptr || !engine::WidgetActive(engine::WidgetRef(input))) return false;
  if (!input->Edit(text)) return false;
  return submit ? input->Submit() : input->EndEdit();
}

std::optional<std::size_t> LauncherPilot::RowWithText(std::string_view field, const std::string& text) const {
  for (std::size_t i = 0;; ++i) {
    const engine::WidgetRef row = Find(field, i);
    // The first index without a widget ends the search. Hidden rows are passed over but do not end
    // it, so a match behind them is still found.
    if (!row) return std::nullopt;
    if (engine::WidgetActive(row) && TextOf(row) == text) return i;
  }
}

bool LauncherPilot::Connected() const {
  // The launcher shows the connection panel until the room service is reached;
  // before it has first shown, the launcher has not started yet.
  const std::optional<std::size_t> row = ModeRow();
  // The row is tested before it is dereferenced, so the order of these conditions matters.
  return sawConnectionPanel_ && !Shown("connectionMenu") && row && Shown("gamesList", *row);
}

bool LauncherPilot::InMatchScene() const {
  const GameController* controller = GameController::Instance();
  const realtime::RealtimeClient* client = RealtimeOf(*device_);
  return controller != nullptr && controller->GameMode() != nullptr && client != nullptr &&
         client->IsMessageQueueRunning();
}

std::optional<std::size_t> LauncherPilot::ModeRow() const {
  const MainSettings* settings = MainSettings::Of(*device_);
  // An empty list has to leave here, or the remainder below would divide by zero.
  if (settings == nullptr || settings->gameModes().empty()) return std::nullopt;
  const auto& modes = settings->gameModes();
  if (plan_.mode.empty()) return browsedMode_ % modes.size();
  for (std::size_t i = 0; i < modes.size(); ++i) {
    if (modes[i]->GameName() == plan_.mode) return i;
  }
  return std::nullopt;
}

}  // namespace tavro::game
