#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/engine/event.h"
#include "platform/engine/ui/widget_registry.h"

namespace tavro::engine {
class Device;
}

namespace tavro::game {

// Where a launcher pilot takes its device, and how long it waits for each part.
struct LauncherPlan {
  std::string user;
  std::string password;
  // Create the account on the registration panel first; when its name is
  // taken (an earlier run made it), sign in with it instead.
  bool registerFirst = false;
  enum class Room { Create, Join };
  Room room = Room::Join;
  std::string roomName;
  // A GameType name: the row of gamesList to pick. Joining without one looks
  // through every mode's server list in turn.
  std::string mode;
  std::string map;  // creating: the map row's text; empty takes the first row
  std::string roomPassword;
  double signInSeconds = 15.0;   // from the start until the backend has let us in
  double connectSeconds = 15.0;  // from signing in until the connection panel has gone
  double listSeconds = 15.0;     // joining: until the room shows in the server list
  double enterSeconds = 20.0;    // from pressing create or join until the match runs
};

// How far a pilot has come.
enum class PilotStage {
  SigningIn,
  Connecting,
  ChoosingMode,
  Creating,
  Browsing,
  Entering,
  InMatch,
  Failed,
};

[[nodiscard]] std::string_view ToString(PilotStage stage);

// Takes a device from the sign-in screen into a room as a person does: by
// the widgets' field names only, typing into input fields, pressing buttons
// and reading texts and visibility. It signs in (registering first when the
// plan says so), waits for the connection panel to go, picks the mode's row,
// then creates the room on the creation panel or finds it in the server
// list, typing the room password when asked. Each failure carries its reason
// as the screen gave it. Once the match scene runs the device is the match's.
class LauncherPilot {
 public:
  // Throws std::invalid_argument when the plan names no user, password or
  // room, or creates without a mode.
  LauncherPilot(engine::Device& device, LauncherPlan plan);

  // One look at the screen and at most one action, with the device current,
  // before the device's step of dt seconds.
  void Update(double dt);

  [[nodiscard]] PilotStage Stage() const { return stage_; }
  [[nodiscard]] bool Done() const { return stage_ == PilotStage::InMatch || stage_ == PilotStage::Failed; }
  // Why the pilot gave up, e.g. "cannot join: the room password was refused"; empty otherwise.
  [[nodiscard]] const std::string& Failure() const { return failure_; }

  // Each new stage as it is reached (Failed included, after Failure is set).
  engine::Event<PilotStage> OnStage;

 private:
  void SignIn();
  void AwaitConnection();
  void ChooseMode();
  void Create();
  void Browse();
  void Enter();
  void AnswerPassword();

  void MoveTo(PilotStage stage);
  void Fail(std::string reason);
  [[nodiscard]] double InStage() const { return now_ - stageStart_; }

  [[nodiscard]] engine::WidgetRef Find(std::string_view field, std::size_t index = 0) const;
  // The widget `field` of the same registry as `sibling`: which of two
  // screens' "errorInfo" texts is meant.
  [[nodiscard]] engine::WidgetRef FindBeside(const engine::WidgetRef& sibling, std::string_view field) const;
  [[nodiscard]] bool Shown(std::string_view field, std::size_t index = 0) const;
  [[nodiscard]] std::string TextOf(const engine::WidgetRef& widget) const;
  // The text the screens show for a localization key.
  [[nodiscard]] std::string Translated(std::string_view key) const;
  bool Press(std::string_view field, std::size_t index = 0);
  // Types into the input field and leaves it, confirming the text when `submit`.
  bool Type(std::string_view field, const std::string& text, bool submit);
  // The index of the row of the array `field` whose text is `text`.
  [[nodiscard]] std::optional<std::size_t> RowWithText(std::string_view field, const std::string& text) const;
  // The connection panel has come and gone, and the mode list is up.
  [[nodiscard]] bool Connected() const;
  [[nodiscard]] bool InMatchScene() const;
  [[nodiscard]] std::optional<std::size_t> ModeRow() const;

  engine::Device* device_;
  LauncherPlan plan_;
  PilotStage stage_ = PilotStage::SigningIn;
  std::string failure_;
  double now_ = 0.0;
  double stageStart_ = 0.0;
  double nextRefresh_ = 0.0;
  bool submitted_ = false;               // the sign-in (or registration) was sent
  bool registered_ = false;              // the registration was sent
  bool signInAfterRegistering_ = false;  // the name was taken: signing in instead
  bool sawConnectionPanel_ = false;
  bool mapPicked_ = false;             // creating: the map row was pressed
  std::size_t browsedMode_ = 0;        // joining without a mode: the row whose list is looked at
  std::optional<double> searchStart_;  // when the mode list was first reached
  bool passwordTyped_ = false;         // joining: the room password was confirmed
};

}  // namespace tavro::game
