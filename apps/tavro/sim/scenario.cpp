/*
 * Turns the JSON text of a scenario into a Scenario, throwing at the first fault it meets. The
 * text is parsed twice: into a ContentValue tree, which gives typed reads and errors that carry a
 * path, and into plain nlohmann json, from which Raw copies values by that same path. Parse reads
 * the device names first, because links, system languages and steps are checked against them. Each
 * step then becomes an Action or an Expectation. RejectUnknownMembers takes no list of names, so
 * it comes after the reads of its object.
 */
#include "apps/tavro/sim/scenario.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <iterator>
#include <set>

#include <fmt/format.h>

#include "game/launcher/game_operations.h"
#include "platform/engine/content/content_error.h"
#include "platform/engine/content/content_reader.h"

namespace tavro::sim {
namespace {

using engine::ContentArray;
using engine::ContentError;
using engine::ContentObject;
using engine::ContentValue;
using nlohmann::json;

// Read in both directions: ParseAction looks up the kind by name and ActionName the name by kind.
// A kind without a row here cannot be written in a scenario and prints as "?". The array size is
// spelled out, so a new row needs a new count too.
constexpr std::array<engine::EnumName<ActionKind>, 20> kActionNames = {{
    {"create", ActionKind::Create},
    {"join", ActionKind::Join},
    {"leave", ActionKind::Leave},
    {"disconnect", ActionKind::Disconnect},
    {"pause", ActionKind::Pause},
    {"resume", ActionKind::Resume},
    {"chat", ActionKind::Chat},
    {"input", ActionKind::Input},
    {"press", ActionKind::Press},
    {"type", ActionKind::Type},
    {"bot", ActionKind::Bot},
    {"talk", ActionKind::Talk},
    {"call", ActionKind::Call},
    {"wait", ActionKind::Wait},
    {"login", ActionKind::Login},
    {"register", ActionKind::Register},
    {"power", ActionKind::Power},
    {"grant", ActionKind::Grant},
    {"lose_answer", ActionKind::LoseAnswer},
    {"adverts", ActionKind::Adverts},
}};

// Leaving "adverts" out has the same result as "simulator", since "panel" alone sets advertPanel.
constexpr std::array<std::string_view, 2> kAdvertServices = {"simulator", "panel"};

// ParseExpectation walks this table, so an expectation's comparators end up in this order whatever
// their order in the file.
constexpr std::array<engine::EnumName<Comparison>, 5> kComparisonNames = {{
    {"eq", Comparison::Eq},
    {"in", Comparison::In},
    {"ne", Comparison::Ne},
    {"gt", Comparison::Gt},
    {"lt", Comparison::Lt},
}};

// The names ParseRoundState accepts, matched with case. Its error message spells them out again,
// so the two must change together.
constexpr std::array<std::string_view, 5> kRoundStates = {"None", "WaitPlayer", "BeforeRound", "StartRound",
                                                          "EndRound"};

// ParseExpectation counts how many of these an expectation has. Its chain of branches ends with
// log as the fallback, so a name added here without a branch of its own would be parsed as a log
// expectation.
constexpr std::array<std::string_view, 8> kExpectationKinds = {
    "room_prop", "player_prop", "round_state", "widget", "log", "health", "health_agrees", "state_agrees"};

// Cuts long lists short for error messages: 40 names are printed in full, while 41 give the first
// 40 and ", ...".
std::string JoinNames(const std::vector<std::string>& names, std::size_t limit = 40) {
  std::string out;
  for (std::size_t i = 0; i < names.size() && i < limit; ++i) out += (i == 0 ? "" : ", ") + names[i];
  if (names.size() > limit) out += ", ...";
  return out;
}

// Good for a single Parse call: known_ fills up as the devices are read, so a second call would
// report the first device as listed twice. It keeps a reference to the operation registry, which
// must outlive it.
class Parser {
 public:
  Parser(std::string_view text, std::string file, const game::OperationRegistry& operations)
      : file_(std::move(file)), operations_(operations), root_(engine::ParseContent(text, file_)) {
    // Runs after root_ is built, so text that ParseContent rejects is reported from there, with
    // the file name, before this second parse is reached.
    raw_ = json::parse(text);
  }

  // The order of the reads matters. The common link comes before "links", which start from it, and
  // the devices come before everything that names one.
  Scenario Parse() {
    Scenario scenario;
    scenario.file = file_;
    const ContentObject top = root_.AsObject();
    scenario.description = top.String("description", "");
    // The upper limit is the largest 32-bit signed value, because Integer works in int. The cast
    // to unsigned therefore changes nothing, and 0 is a valid seed.
    scenario.seed = static_cast<std::uint32_t>(Integer(top, "seed", 0, 0x7fffffff, 1));
    // The lower limit keeps out a zero or negative time step. Without "dt" a frame is 1/60 s.
    scenario.dt = Number(top, "dt", 1e-4, 0.1, 1.0 / 60.0, /*exclusiveMin=*/false);
    // The link members sit directly on the top-level object. What they leave out keeps the value
    // of a default LinkConditions.
    scenario.link = Link(top, {});
    scenario.autoLogin = top.Bool("auto_login", true);
    scenario.actionTimeout = Number(top, "action_timeout", 0.1, 3600.0, 20.0, false);
    scenario.expectExit = Integer(top, "expect_exit", 0, 2, 0);
    if (const auto backend = top.Optional("backend")) scenario.backend = BackendSettings(backend->AsObject());

    const ContentArray devices = top.Array("devices", 1);
    // The order of the list is kept because the runner numbers a device by its position in it.
    // Duplicates are refused, as a name is the key to a device's queue, link and language.
    for (const ContentValue& item : devices.Items()) {
      std::string name = item.AsString();
      if (!IsValidDeviceName(name)) throw item.Error("a device name is 1 to 15 letters, digits or '_'");
      if (known_.contains(name)) throw item.Error("device \"" + name + "\" is listed twice");
      known_.insert(name);
      // The move comes last because it empties name; known_ has its own copy by then.
      scenario.devices.push_back(std::move(name));
    }
    // From here on UnknownDevice can list the devices in its message, in the order of the file.
    deviceList_ = scenario.devices;

    if (const auto adverts = top.Optional("adverts")) {
      const std::string service = adverts->AsString();
      if (std::find(kAdvertServices.begin(), kAdvertServices.end(), service) == kAdvertServices.end()) {
        throw adverts->Error("adverts is \"simulator\" or \"panel\"");
      }
      scenario.advertPanel = service == "panel";
    }
    if (const auto languages = top.Optional("system_languages")) {
      for (const auto& [name, value] : languages->AsObject().Members()) {
        // A language for a device that is not listed is an error rather than being ignored, so a
        // misspelled name does not leave the real device on its default.
        if (!known_.contains(name)) throw value.Error(UnknownDevice(name));
        std::string code = value.AsString();
        if (code.empty()) throw value.Error("a system language is a language code such as \"ru\"");
        scenario.systemLanguages[name] = std::move(code);
      }
    }

    if (const auto links = top.Optional("links")) {
      for (const auto& [name, value] : links->AsObject().Members()) {
        if (!known_.contains(name)) throw value.Error(UnknownDevice(name));
        const ContentObject link = value.AsObject();
        // A device's link starts from the scenario's and replaces just what it names. With
        // latency_ms 50 at the top and {"loss": 0.1} for A, A gets 50 ms and a loss of 0.1.
        scenario.links[name] = Link(link, scenario.link);
        link.RejectUnknownMembers();
      }
    }

    // Steps are stored in file order, even when their times are not ascending. The runner does the
    // sorting, and each step's path keeps pointing at its place in the file.
    for (const ContentValue& item : top.Array("steps").Items()) scenario.steps.push_back(ParseStep(item.AsObject()));
    top.RejectUnknownMembers();
    return scenario;
  }

 private:
  // ---- values ----

  json Raw(const ContentValue& value) const {
    // In a JSON pointer the whole document is the empty string, while "/" means a member with an
    // empty name. The root's path is therefore translated first; other paths, such as
    // "/steps/3/expect", are used as they are.
    return raw_.at(json::json_pointer(value.Path() == "/" ? std::string() : value.Path()));
  }

  // The fallback is returned without a range check, so each caller has to pass one that is valid
  // for its own limits.
  double Number(const ContentObject& object, std::string_view name, double min, double max, double fallback,
                bool exclusiveMin) const {
    const auto value = object.Optional(name);
    if (!value) return fallback;
    return NumberOf(*value, min, max, exclusiveMin);
  }

  // Both limits are allowed values unless exclusiveMin is set, which shuts out the lower one. The
  // number is read from the raw json as a double, so 1 and 1.0 are the same here.
  double NumberOf(const ContentValue& value, double min, double max, bool exclusiveMin = false) const {
    if (!value.IsNumber()) throw value.Error("must be a number");
    const double number = Raw(value).get<double>();
    if (number < min || number > max || (exclusiveMin && number == min)) {
      throw value.Error(
          fmt::format("must be {} {} and at most {}, got {}", exclusiveMin ? "above" : "at least", min, max, number));
    }
    return number;
  }

  // As with Number, the range applies to a value in the file and not to the fallback.
  int Integer(const ContentObject& object, std::string_view name, int min, int max, int fallback) const {
    const auto value = object.Optional(name);
    return value ? value->AsIntInRange(min, max) : fallback;
  }

  std::string NonEmpty(const ContentObject& object, std::string_view name) const {
    const ContentValue value = object.Required(name);
    std::string text = value.AsString();
    if (text.empty()) throw value.Error("must not be empty");
    return text;
  }

  std::string UnknownDevice(const std::string& name) const {
    return fmt::format("unknown device \"{}\" (devices: {})", name, JoinNames(deviceList_));
  }

  std::string Device(const ContentObject& object, std::string_view name) const {
    const ContentValue value = object.Required(name);
    std::string device = value.AsString();
    if (!known_.contains(device)) throw value.Error(UnknownDevice(device));
    return device;
  }

  // Compiles the expression while the scenario is read, so a bad one is reported at its place in
  // the file before any device runs. The source text is kept beside it because a std::regex cannot
  // give it back.
  Pattern PatternOf(const ContentValue& value) const {
    Pattern pattern;
    pattern.source = value.AsString();
    try {
      pattern.regex = std::regex(pattern.source, std::regex::ECMAScript);
    } catch (const std::regex_error& error) {
      throw value.Error(std::string("not a valid regular expression: ") + error.what());
    }
    return pattern;
  }

  // Each member is tested for presence before it is read, so one that is left out keeps the
  // default of EmbeddedBackendSettings. The fallback 0 passed to Integer is therefore not used; a
  // 0 written in the file is stored as 0.
  EmbeddedBackendSettings BackendSettings(const ContentObject& object) const {
    EmbeddedBackendSettings settings;
    if (object.Optional("advert_rewards_per_hour")) {
      settings.advertRewardsPerHour = Integer(object, "advert_rewards_per_hour", 0, 100'000, 0);
    }
    if (object.Optional("advert_rewards_per_day")) {
      settings.advertRewardsPerDay = Integer(object, "advert_rewards_per_day", 0, 100'000, 0);
    }
    if (object.Optional("advert_gap_seconds")) {
      settings.advertMinGapSeconds = Integer(object, "advert_gap_seconds", 0, 86'400, 0);
    }
    object.RejectUnknownMembers();
    return settings;
  }

  // The file gives milliseconds and LinkConditions holds seconds: latency_ms 50 is stored as 0.05.
  // The base is turned into milliseconds to serve as the fallback, so a member left out comes back
  // as the base value, apart from rounding.
  protocol::LinkConditions Link(const ContentObject& object, protocol::LinkConditions base) const {
    base.latency = Number(object, "latency_ms", 0.0, 10'000.0, base.latency * 1000.0, false) / 1000.0;
    base.jitter = Number(object, "jitter_ms", 0.0, 10'000.0, base.jitter * 1000.0, false) / 1000.0;
    // Certain loss would retransmit reliable messages forever.
    base.loss = Number(object, "loss", 0.0, 0.9, base.loss, false);
    return base;
  }

  // ---- steps ----

  Step ParseStep(const ContentObject& object) {
    Step step;
    // The runner prints this path in front of a failure, so the reader can find the step.
    step.path = object.Path();
    step.at = NumberOf(object.Required("at"), 0.0, 1e6);
    const bool isAction = object.Has("do");
    const bool isExpectation = object.Has("expect");
    // Equal flags mean that both members are there or neither is, so one test covers the two
    // mistakes.
    if (isAction == isExpectation) throw object.Error("a step has either \"do\" or \"expect\"");
    if (isAction) {
      step.what = ParseAction(object);
    } else {
      // An expectation is a nested object which ParseExpectation checks for unknown members
      // itself. An action's members lie beside "at" and "do" on the step, so the check below
      // covers them.
      step.what = ParseExpectation(object.Object("expect"));
    }
    object.RejectUnknownMembers();
    return step;
  }

  // Reads just the members that belong to the kind. A member of another kind, such as "room" on a
  // leave step, stays unread and is refused by ParseStep, which makes that call a part of this
  // check.
  Action ParseAction(const ContentObject& object) const {
    Action action;
    action.kind = object.Enum("do", kActionNames);
    // A wait may leave out "dev". The empty name then means a wait of the whole run, which the
    // runner handles apart from the device queues. The other kinds must name a device.
    if (action.kind == ActionKind::Wait) {
      if (object.Has("dev")) action.dev = Device(object, "dev");
    } else {
      action.dev = Device(object, "dev");
    }
    switch (action.kind) {
      case ActionKind::Create:
        action.room = NonEmpty(object, "room");
        action.mode = NonEmpty(object, "mode");
        action.map = NonEmpty(object, "map");
        // The fallbacks here repeat the defaults of Action, so a step that leaves them out gives
        // the same room options as an untouched Action.
        action.subMode = object.String("sub_mode", "Normal");
        action.maxPlayers = Integer(object, "max_players", 1, 64, 10);
        action.roundDuration = Integer(object, "round_duration", 0, 2, 1);
        action.language = Integer(object, "language", 0, 3, 0);
        action.password = object.String("password", "");
        break;
      case ActionKind::Join:
        action.room = NonEmpty(object, "room");
        action.password = object.String("password", "");
        break;
      case ActionKind::Chat: action.text = object.String("text"); break;
      case ActionKind::Input: action.input = ParseInput(object); break;
      case ActionKind::Press:
        action.widget = NonEmpty(object, "widget");
        action.index = Integer(object, "index", 0, 1'000'000, 0);
        break;
      case ActionKind::Type:
        action.widget = NonEmpty(object, "widget");
        action.index = Integer(object, "index", 0, 1'000'000, 0);
        action.text = object.String("text");
        break;
      case ActionKind::Power:
      case ActionKind::Talk: action.on = object.Bool("on"); break;
      case ActionKind::Bot:
        action.on = object.Bool("on");
        // Without "skill" the bot keeps the 0.5 that Action starts with.
        if (const auto skill = object.Optional("skill")) action.skill = skill->AsFloatInRange(0.0f, 1.0f);
        break;
      case ActionKind::Call: {
        const ContentValue name = object.Required("name");
        action.name = name.AsString();
        // Looking the operation up now turns a misspelled name into an error of the file, with the
        // known names listed, instead of a failure in the middle of a run.
        if (operations_.Find(action.name) == nullptr) {
          throw name.Error(
              fmt::format("unknown operation \"{}\" (known: {})", action.name, JoinNames(operations_.Names())));
        }
        if (const auto args = object.Optional("args")) {
          // Called for its type check alone; the result is dropped. The arguments are kept as raw
          // json because the runner still has to replace the {"actor_of": ...} objects in them.
          // Without "args" they stay an empty array.
          args->AsArray();
          action.args = Raw(*args);
        }
        break;
      }
      case ActionKind::Wait: action.seconds = Number(object, "seconds", 0.0, 1e6, 0.0, false); break;
      case ActionKind::Login:
        action.user = object.String("user");
        action.password = object.String("password");
        break;
      case ActionKind::Register:
        action.user = object.String("user");
        action.password = object.String("password");
        action.email = object.String("email");
        break;
      case ActionKind::Grant:
        // An item rules out a currency. An "amount" beside an item is not read here, so ParseStep
        // refuses it as unknown. That leaves exactly one of item and currency filled, and the
        // runner tells the two apart by whether item is empty.
        if (object.Optional("item")) {
          action.item = NonEmpty(object, "item");
          if (object.Optional("currency"))
            throw object.Required("currency").Error("a grant gives an item or coins, not both");
        } else {
          action.currency = NonEmpty(object, "currency");
          action.amount = object.Required("amount").AsIntInRange(1, 1'000'000);
        }
        break;
      case ActionKind::LoseAnswer:
        action.path = NonEmpty(object, "path");
        action.count = Integer(object, "count", 1, 100, 1);
        break;
      case ActionKind::Adverts:
        if (object.Has("fail_next_load")) action.advertFailNextLoad = NonEmpty(object, "fail_next_load");
        action.advertSkipNext = object.Bool("skip_next", false);
        action.advertFailNextShow = object.Bool("fail_next_show", false);
        if (object.Has("play_seconds")) {
          action.advertPlaySeconds = NumberOf(object.Required("play_seconds"), 0.0, 3600.0);
        }
        // A false skip_next or fail_next_show counts as not given, since it would change nothing.
        // A play_seconds of 0 does count, because the optional is tested for being set and not for
        // its value. ScriptAdverts in the runner relies on at least one of the four.
        if (!action.advertFailNextLoad && !action.advertSkipNext && !action.advertFailNextShow &&
            !action.advertPlaySeconds) {
          throw object.Error("adverts needs fail_next_load, skip_next, fail_next_show or play_seconds");
        }
        break;
      case ActionKind::Leave:
      case ActionKind::Disconnect:
      case ActionKind::Pause:
      case ActionKind::Resume: break;
    }
    return action;
  }

  // Keeps "not mentioned" apart from "set to false or none", because the runner leaves controls
  // that are not mentioned as they were. `any` records whether the step changes something at all.
  InputChange ParseInput(const ContentObject& object) const {
    InputChange input;
    bool any = false;
    if (const auto move = object.Optional("move")) {
      const ContentArray pair = move->AsArray(2);
      // The size is compared again so that a third component is refused too. Each component has
      // its own range, so [1, 1] is accepted although it is longer than 1.
      if (pair.Size() != 2) throw move->Error("move is [x, y]");
      input.move =
          glm::vec2(static_cast<float>(NumberOf(pair[0], -1.0, 1.0)), static_cast<float>(NumberOf(pair[1], -1.0, 1.0)));
      any = true;
    }
    if (const auto look = object.Optional("look_at")) {
      if (look->IsNull()) {
        // Sets the outer optional and leaves the inner one empty, which means stop turning.
        // Assigning std::nullopt instead would clear the outer one and read as a step without
        // look_at.
        input.lookAt = std::optional<LookTarget>();
      } else if (look->IsString()) {
        const std::string device = look->AsString();
        if (!known_.contains(device)) throw look->Error(UnknownDevice(device));
        input.lookAt = std::optional<LookTarget>(device);
      } else {
        input.lookAt = std::optional<LookTarget>(look->AsVec3());
      }
      any = true;
    }
    if (const auto zone = object.Optional("zone")) {
      // Three layers have to be there: look_at was given, it is not null, and it holds a device
      // name rather than a point. The test needs look_at to be parsed already. The zone does not
      // touch `any`, because a valid one implies look_at has set it.
      const bool atDevice = input.lookAt && *input.lookAt && std::holds_alternative<std::string>(**input.lookAt);
      if (!atDevice) throw zone->Error("zone names a hit zone of the device given in look_at");
      const std::string name = zone->AsString();
      if (name != "head" && name != "body" && name != "leg" && name != "hand") {
        throw zone->Error("zone is one of head, body, leg, hand");
      }
      input.zone = name;
    }
    // For controls that are held down. Here false is a real change, since it lets go of the
    // control, so presence decides and not the value.
    const auto button = [&](std::string_view name, std::optional<bool>& held) {
      if (!object.Has(name)) return;
      held = object.Bool(name);
      any = true;
    };
    button("fire", input.fire);
    button("run", input.run);
    button("jump", input.jump);
    button("crouch", input.crouch);
    // For controls that are pressed once. There is nothing to let go of, so false is an error and
    // not a step without effect.
    const auto press = [&](std::string_view name, bool& pressed) {
      const auto value = object.Optional(name);
      if (!value) return;
      if (!value->AsBool()) throw value->Error(std::string(name) + " is a press: true");
      pressed = true;
      any = true;
    };
    press("reload", input.reload);
    press("change_weapon", input.changeWeapon);
    press("zoom", input.zoom);
    if (!any) {
      throw object.Error("an input step changes move, look_at, fire, run, jump, crouch, reload, change_weapon or zoom");
    }
    return input;
  }

  // Gathers the comparators before it looks at the kind, because the branches below decide whether
  // comparators are allowed, required or limited in type.
  Expectation ParseExpectation(const ContentObject& object) const {
    Expectation expect;
    // Keeps the expectation as compact JSON on one line, which the runner puts into its failure
    // messages.
    expect.text = Raw(object.Value()).dump();
    expect.dev = Device(object, "dev");
    expect.negate = object.Bool("not", false);
    if (const auto within = object.Optional("within")) expect.within = NumberOf(*within, 0.0, 1e6);
    for (const auto& entry : kComparisonNames) {
      if (const auto value = object.Optional(entry.name))
        expect.comparators.push_back(ComparatorOf(entry.value, *value));
    }

    int kinds = 0;
    // Counting catches an expectation with no kind as well as one with two. Without it the first
    // matching branch would win and the other kind would surface as an unknown member.
    for (const auto kind : kExpectationKinds) kinds += object.Has(kind) ? 1 : 0;
    if (kinds != 1) {
      throw object.Error(
          "an expectation checks exactly one of room_prop, player_prop, round_state, widget, log, health, "
          "health_agrees, state_agrees");
    }
    if (object.Has("room_prop")) {
      expect.kind = ExpectKind::RoomProp;
      expect.key = NonEmpty(object, "room_prop");
    } else if (object.Has("player_prop")) {
      expect.kind = ExpectKind::PlayerProp;
      const ContentObject prop = object.Object("player_prop");
      expect.of = Device(prop, "of");
      expect.key = NonEmpty(prop, "key");
      // The inner object needs its own check for unknown members, just as the entries of "links"
      // do.
      prop.RejectUnknownMembers();
    } else if (object.Has("round_state")) {
      expect.kind = ExpectKind::RoundState;
      ParseRoundState(object, expect);
    } else if (object.Has("widget")) {
      expect.kind = ExpectKind::Widget;
      ParseWidget(object, expect);
    } else if (object.Has("health")) {
      expect.kind = ExpectKind::Health;
      expect.of = Device(object, "health");
    } else if (object.Has("health_agrees")) {
      expect.kind = ExpectKind::HealthAgrees;
      const ContentValue value = object.Required("health_agrees");
      // The member is there to name the check, so true is the one value it takes. The opposite is
      // written with "not": true.
      if (!value.IsBool() || !value.AsBool()) throw value.Error("health_agrees is true");
      if (!expect.comparators.empty()) throw object.Error("health_agrees takes no eq/in/ne/gt/lt");
    } else if (object.Has("state_agrees")) {
      expect.kind = ExpectKind::StateAgrees;
      expect.probe = NonEmpty(object, "state_agrees");
      if (!expect.comparators.empty()) throw object.Error("state_agrees takes no eq/in/ne/gt/lt");
    } else {
      expect.kind = ExpectKind::Log;
      ParseLog(object, expect);
    }
    object.RejectUnknownMembers();
    return expect;
  }

  // Checks the operand's type so the comparison can rely on it: "in" holds an array and "gt" and
  // "lt" hold a number. "eq" and "ne" take any JSON value, and an empty array for "in" is
  // accepted.
  Comparator ComparatorOf(Comparison op, const ContentValue& value) const {
    Comparator comparator{op, Raw(value)};
    if (op == Comparison::In && !comparator.value.is_array()) throw value.Error("\"in\" takes an array of values");
    if ((op == Comparison::Gt || op == Comparison::Lt) && !comparator.value.is_number()) {
      throw value.Error(fmt::format("\"{}\" compares with a number", ComparisonName(op)));
    }
    return comparator;
  }

  // Accepts two spellings and leaves both as comparators: "round_state": "StartRound" becomes a
  // single eq with "StartRound", while true leaves the comparators as written. The evaluation then
  // has one form to deal with.
  void ParseRoundState(const ContentObject& object, Expectation& expect) const {
    const ContentValue value = object.Required("round_state");
    // Takes the place and the name apart, because names from a comparator are raw json without a
    // path. Such an error therefore points at round_state and prints the bad value.
    const auto checkName = [](const ContentValue& at, const json& name) {
      if (!name.is_string() ||
          std::find(kRoundStates.begin(), kRoundStates.end(), name.get<std::string>()) == kRoundStates.end()) {
        throw at.Error(
            fmt::format("{} is not a round state (None, WaitPlayer, BeforeRound, StartRound, EndRound)", name.dump()));
      }
    };
    if (value.IsString()) {
      if (!expect.comparators.empty()) throw value.Error("give the state here or compare with eq/in/ne, not both");
      checkName(value, Raw(value));
      expect.comparators.push_back({Comparison::Eq, Raw(value)});
      return;
    }
    if (!value.IsBool() || !value.AsBool()) throw value.Error("round_state is a state name, or true with eq/in/ne");
    if (expect.comparators.empty()) throw value.Error("round_state: true needs eq, in or ne");
    for (const auto& comparator : expect.comparators) {
      if (comparator.op == Comparison::Gt || comparator.op == Comparison::Lt) {
        throw object.Error("round states compare with eq, in or ne");
      }
      if (comparator.op == Comparison::In) {
        for (const auto& name : comparator.value) checkName(value, name);
      } else {
        checkName(value, comparator.value);
      }
    }
  }

  void ParseWidget(const ContentObject& object, Expectation& expect) const {
    expect.widget = NonEmpty(object, "widget");
    expect.index = Integer(object, "index", 0, 1'000'000, 0);
    if (object.Has("text_eq")) expect.textEq = object.String("text_eq");
    if (const auto pattern = object.Optional("text_re")) expect.textRe = PatternOf(*pattern);
    if (object.Has("active")) expect.active = object.Bool("active");
    if (object.Has("interactable")) expect.interactable = object.Bool("interactable");
    if (!expect.comparators.empty())
      throw object.Error("a widget is checked with text_eq, text_re, active or interactable");
    // Several of these may be given together, but one is required. "active": false counts, as the
    // optional is tested for being set.
    if (!expect.textEq && !expect.textRe && !expect.active && !expect.interactable) {
      throw object.Error("a widget expectation needs text_eq, text_re, active or interactable");
    }
  }

  void ParseLog(const ContentObject& object, Expectation& expect) const {
    const ContentValue value = object.Required("log");
    // An array is a sequence that must be seen in order, where a count has no meaning, so
    // comparators are refused. A single object may carry them, and they then apply to the number
    // of matching events.
    if (value.IsArray()) {
      const ContentArray list = value.AsArray(1);
      for (const ContentValue& item : list.Items()) expect.log.push_back(MatcherOf(item.AsObject()));
      if (!expect.comparators.empty()) throw object.Error("a sequence of log events takes no eq/in/ne/gt/lt");
    } else {
      expect.log.push_back(MatcherOf(value.AsObject()));
    }
    for (const auto& comparator : expect.comparators) {
      // Accepts 3 but neither 3.0, which JSON stores as a floating-point number, nor -1.
      const auto isCount = [](const json& v) { return v.is_number_integer() && v.get<long long>() >= 0; };
      const bool ok = comparator.op == Comparison::In
                          ? std::all_of(comparator.value.begin(), comparator.value.end(), isCount)
                          : isCount(comparator.value);
      if (!ok) throw object.Error("a log expectation compares the number of matching events: give whole numbers");
    }
  }

  // Every member becomes a condition on a field of the event, so there are no unknown names here
  // and a misspelled field is not reported while reading. "ev" is the one member that is required.
  LogMatcher MatcherOf(const ContentObject& object) const {
    LogMatcher matcher;
    for (const auto& [name, value] : object.Members()) {
      if (name == "ev") {
        matcher.ev = value.AsString();
        if (matcher.ev.empty()) throw value.Error("must not be empty");
      } else if (name.size() > 3 && name.ends_with("_re")) {
        // Cuts off the three characters of "_re": "text_re" has 7, so the first 4 remain and the
        // field is "text". A member named just "_re" would leave no field name, so the length test
        // sends it to the comparison for equality.
        matcher.patterns.emplace_back(name.substr(0, name.size() - 3), PatternOf(value));
      } else {
        matcher.equal.emplace_back(name, Raw(value));
      }
    }
    if (matcher.ev.empty()) throw object.Error("missing member \"ev\" (the event kind)");
    return matcher;
  }

  // Must stay declared before root_: members are built in the order of declaration, and the
  // constructor passes file_ on to ParseContent.
  std::string file_;
  const game::OperationRegistry& operations_;
  ContentValue root_;
  // The same text as root_ in nlohmann form, read through Raw.
  json raw_;
  // Answers whether a name is a listed device; deviceList_ holds the same names in file order for
  // messages.
  std::set<std::string, std::less<>> known_;
  std::vector<std::string> deviceList_;
};

}  // namespace

std::string_view ActionName(ActionKind kind) {
  for (const auto& entry : kActionNames) {
    if (entry.value == kind) return entry.name;
  }
  return "?";
}

std::string_view ComparisonName(Comparison comparison) {
  for (const auto& entry : kComparisonNames) {
    if (entry.value == comparison) return entry.name;
  }
  return "?";
}

// Compares with explicit ranges so that the result does not depend on the locale and letters
// outside ASCII are refused. 15 characters pass and 16 do not. An empty name must stay invalid,
// because an empty Action::dev means a wait of the whole run.
bool IsValidDeviceName(std::string_view name) {
  if (name.empty() || name.size() > 15) return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
  });
}

// Makes a new Parser for each call, as one can parse only once. The file name is a label here;
// this function opens nothing.
Scenario ParseScenario(std::string_view text, std::string fileName, const game::OperationRegistry& operations) {
  return Parser(text, std::move(fileName), operations).Parse();
}

Scenario ReadScenarioFile(const std::filesystem::path& file, const game::OperationRegistry& operations) {
  // Binary mode hands the bytes on unchanged on every platform, without translating line ends.
  std::ifstream in(file, std::ios::binary);
  // A file that cannot be opened gives the same type of error as a fault in its content, so a
  // caller needs one handler for both.
  if (!in) throw ContentError(file.string(), "/", "cannot read the file");
  // The extra parentheses around the first iterator are needed: without them the line would
  // declare a function named text.
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return ParseScenario(text, file.string(), operations);
}

}  // namespace tavro::sim
