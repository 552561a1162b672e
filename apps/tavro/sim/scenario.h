#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <glm/vec2.hpp>
#include <nlohmann/json.hpp>

#include "apps/tavro/sim/embedded_backend_settings.h"
#include "apps/tavro/sim/sim_device.h"
#include "protocol/sim_network.h"

namespace tavro::game {
class OperationRegistry;
}

namespace tavro::sim {

// ---- actions ----

enum class ActionKind {
  Create,
  Join,
  Leave,
  Disconnect,
  Pause,
  Resume,
  Chat,
  Input,
  Press,
  Type,
  Bot,
  Talk,
  Call,
  Wait,
  Login,
  Register,
  Power,
  Grant,
  LoseAnswer,
  Adverts
};
std::string_view ActionName(ActionKind kind);

// The controls an input step changes; the others keep what they held.
struct InputChange {
  std::optional<glm::vec2> move;
  // Set: look there from now on; set to none: stop turning.
  std::optional<std::optional<LookTarget>> lookAt;
  std::optional<std::string> zone;  // with a device look_at: the hit zone aimed at
  std::optional<bool> fire, run, jump, crouch;
  bool reload = false;        // one press of the reload control
  bool changeWeapon = false;  // one press of the change-weapon button
  bool zoom = false;          // one press of the zoom button
};

struct Action {
  ActionKind kind = ActionKind::Wait;
  std::string dev;  // empty only for a wait of the whole run
  // create / join
  std::string room;
  std::string mode;
  std::string map;
  std::string subMode = "Normal";
  int maxPlayers = 10;
  int roundDuration = 1;
  int language = 0;
  std::string password;
  // chat
  std::string text;
  // input
  InputChange input;
  // press, type (its text in `text`)
  std::string widget;
  int index = 0;
  // bot: on or off, and how well it plays (0 a beginner, 1 a sharpshooter);
  // talk: the push-to-talk button held or let go
  bool on = false;
  float skill = 0.5f;
  // call
  std::string name;
  nlohmann::json args = nlohmann::json::array();
  // wait
  double seconds = 0.0;
  // login / register
  std::string user;
  std::string email;
  // grant: the catalogue item id given to the device's player, or an amount
  // of a currency
  std::string item;
  std::string currency;
  int amount = 0;
  // lose_answer: the next `count` backend requests of the device whose path
  // contains `path` reach the service, but their answers are lost
  std::string path;
  int count = 1;
  // adverts: scripts the device's in-process advert service
  std::optional<std::string> advertFailNextLoad;  // the next load fails with this error
  bool advertSkipNext = false;                    // the next advert shown is closed before its reward
  bool advertFailNextShow = false;                // the next advert shown fails to show
  std::optional<double> advertPlaySeconds;        // how long adverts shown from now on play
};

// ---- expectations ----

enum class Comparison { Eq, In, Ne, Gt, Lt };
std::string_view ComparisonName(Comparison comparison);

struct Comparator {
  Comparison op = Comparison::Eq;
  nlohmann::json value;
};

// A regular expression with the text it came from.
struct Pattern {
  std::string source;
  std::regex regex;
};

// One event of a device's log: its kind, fields equal to values, fields
// matching patterns ("text_re" matches the field "text").
struct LogMatcher {
  std::string ev;
  std::vector<std::pair<std::string, nlohmann::json>> equal;
  std::vector<std::pair<std::string, Pattern>> patterns;
};

enum class ExpectKind { RoomProp, PlayerProp, RoundState, Widget, Log, Health, HealthAgrees, StateAgrees };

struct Expectation {
  ExpectKind kind = ExpectKind::RoomProp;
  std::string dev;
  std::string key;    // room_prop, player_prop
  std::string of;     // player_prop: whose table; health: whose character
  std::string probe;  // state_agrees: the state probe's name
  std::string widget;
  int index = 0;
  std::optional<std::string> textEq;
  std::optional<Pattern> textRe;
  std::optional<bool> active;
  std::optional<bool> interactable;
  // log: one matcher, or several that must be seen in this order
  std::vector<LogMatcher> log;
  std::vector<Comparator> comparators;  // all must hold
  bool negate = false;
  // Evaluated once at the step's time; with a window, it must come true at
  // some frame of it (or, negated, stay false through all of it).
  std::optional<double> within;
  std::string text;  // the expectation as written, for reports
};

struct Step {
  double at = 0.0;
  std::string path;  // where the step is in the file, e.g. "/steps/3"
  std::variant<Action, Expectation> what;
};

struct Scenario {
  std::string file;
  std::string description;
  std::uint32_t seed = 1;
  double dt = 1.0 / 60.0;
  protocol::LinkConditions link;                          // every device...
  std::map<std::string, protocol::LinkConditions> links;  // ...unless given here
  std::vector<std::string> devices;
  bool autoLogin = true;
  double actionTimeout = 20.0;  // seconds of the run an action may wait for its device
  int expectExit = 0;
  EmbeddedBackendSettings backend;  // "backend": the embedded backend's advert caps
  // Every device's adverts: the in-process simulator, or a panel of its widget tree.
  bool advertPanel = false;
  // The system language of devices that are not in English, by device name.
  std::map<std::string, std::string> systemLanguages;
  std::vector<Step> steps;  // in file order
};

// Reads a scenario and checks everything that can be checked before running:
// types, ranges, device names, operation names, patterns. Every fault is an
// engine::ContentError naming the file, the JSON path and the reason.
Scenario ParseScenario(std::string_view text, std::string fileName, const game::OperationRegistry& operations);
Scenario ReadScenarioFile(const std::filesystem::path& file, const game::OperationRegistry& operations);

// Device names: 1 to 15 letters, digits or '_'.
bool IsValidDeviceName(std::string_view name);

}  // namespace tavro::sim
