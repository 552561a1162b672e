/*
 * Checks a scenario's expectations against the devices of a run and words what was seen. Observe
 * finds the device, hands the expectation to the function for its kind, then applies negation
 * itself, so those functions return the plain result. The property, round state and health kinds
 * reduce what they read to one JSON value and judge it through AllHold, Compare and JsonEqual,
 * with null standing for an absent value. Widgets, logs and the two agreement kinds have rules of
 * their own. Nothing here steps the harness, so a result describes the present frame, and
 * GameController::Instance() is read only while a Scope makes the right device current.
 */
#include "apps/tavro/sim/expectations.h"

#include <algorithm>
#include <map>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "apps/tavro/sim/event_log.h"
#include "apps/tavro/sim/harness.h"
#include "apps/tavro/sim/sim_device.h"
#include "game/launcher/game_operations.h"
#include "game/match/character_health.h"
#include "game/match/game_controller.h"
#include "game/match/match_enums.h"
#include "game/match/player_network_controller.h"
#include "game/match/state_probes.h"
#include "platform/engine/device.h"
#include "platform/engine/ui/widget_query.h"
#include "platform/engine/ui/widget_registry.h"
#include "platform/engine/world.h"
#include "platform/realtime/realtime_client.h"

namespace tavro::sim {
namespace {

using nlohmann::json;

// Each pair begins with a space, so the text can directly follow the "(wanted" that Observe puts
// before it.
std::string ComparatorsText(const std::vector<Comparator>& comparators) {
  std::string out;
  for (const auto& c : comparators) out += fmt::format(" {} {}", ComparisonName(c.op), CompactJson(c.value));
  return out;
}

// Every comparator holds; none at all asks only for a value to be there.
bool AllHold(const std::vector<Comparator>& comparators, const json& actual) {
  // With comparators present a null is compared like any other value, so Ne 5 holds for an absent
  // value while Gt and Lt fail.
  if (comparators.empty()) return !actual.is_null();
  return std::all_of(comparators.begin(), comparators.end(),
                     [&](const Comparator& c) { return Compare(c.op, actual, c.value); });
}

// A property stored as JSON null reads the same as one that is missing, here as well as in
// AllHold.
std::string ValueText(const json& value) { return value.is_null() ? "absent" : CompactJson(value); }

Observation ObserveValue(const std::vector<Comparator>& comparators, const json& actual, std::string what) {
  return {AllHold(comparators, actual), fmt::format("{} is {}", what, ValueText(actual))};
}

// Player numbers and names mean something only from the observer's side, so each player in its
// room is mapped back to a device by Harness::DeviceOf. Returns null outside a room or when no
// player maps to `of`; the pointer belongs to the observer's client and is used at once, before
// another step.
const realtime::Player* PlayerOfDevice(const SimDevice& observer, const Harness& harness, const std::string& of) {
  const realtime::RealtimeClient& client = observer.Realtime();
  if (!client.InRoom()) return nullptr;
  for (const realtime::Player* player : client.PlayerList()) {
    if (harness.DeviceOf(observer, *player) == of) return player;
  }
  return nullptr;
}

Observation ObserveRoomProp(const Expectation& e, const SimDevice& device, const Harness& harness) {
  const realtime::Room* room = device.Realtime().CurrentRoom();
  // Being outside a room counts as an absent value rather than a plain failure, so Ne still holds
  // here, and only the wording of the detail differs from a missing property.
  if (room == nullptr) return {AllHold(e.comparators, nullptr), fmt::format("{} is not in a room", e.dev)};
  json actual;
  if (const auto* value = protocol::FindProperty(room->properties, e.key)) {
    // Comparators see the value after the log's Aliased has processed it, so a scenario has to
    // give expected values in that form.
    actual = harness.Log().Aliased(game::PropertyValueToJson(*value));
  }
  return ObserveValue(e.comparators, actual, fmt::format("room property {} on {}", e.key, e.dev));
}

Observation ObservePlayerProp(const Expectation& e, const SimDevice& device, const Harness& harness) {
  const realtime::Player* player = PlayerOfDevice(device, harness, e.of);
  if (player == nullptr) {
    // As with a missing room, an unseen player is judged as null: without comparators it fails,
    // with only Ne against a real value it holds.
    return {AllHold(e.comparators, nullptr), fmt::format("{} does not see {} in its room", e.dev, e.of)};
  }
  json actual;
  if (const auto* value = protocol::FindProperty(player->properties, e.key)) {
    actual = harness.Log().Aliased(game::PropertyValueToJson(*value));
  }
  return ObserveValue(e.comparators, actual, fmt::format("{}'s property {} on {}", e.of, e.key, e.dev));
}

Observation ObserveRoundState(const Expectation& e, const SimDevice& device) {
  // Instance() depends on the current device, so the scope has to be open before it is called and
  // stay open while the controller is read.
  engine::Device::Scope scope(device.Device());
  const game::GameController* controller = game::GameController::Instance();
  // A device without a controller reads as RoundState::None. The value is therefore never null,
  // and an expectation without comparators holds on every joined device.
  const auto state = controller != nullptr ? controller->RoundState() : game::RoundState::None;
  return ObserveValue(e.comparators, std::string(game::EnumName(state)), fmt::format("round state on {}", e.dev));
}

// Only the conditions that the expectation sets are checked, and all of them must hold; with none
// set, finding the widget is enough. Comparators play no part in the result.
Observation ObserveWidget(const Expectation& e, const SimDevice& device) {
  const engine::WidgetRef widget =
      engine::FindWidget(device.Device().world(), e.widget, static_cast<std::size_t>(e.index));
  const std::string name = e.index == 0 ? e.widget : fmt::format("{}[{}]", e.widget, e.index);
  // A missing widget fails even when the expectation asks for active to be false: inactive means
  // found but not active. To expect that there is no such widget, negate the expectation.
  if (!widget) return {false, fmt::format("{} has no widget {}", e.dev, name)};
  const std::optional<std::string> text = engine::WidgetText(widget);
  const bool active = engine::WidgetActive(widget);
  const bool interactable = engine::WidgetInteractable(widget);
  bool holds = true;
  // The text is optional, and an empty optional equals no string, so a widget without text fails
  // here even against an empty expected text.
  if (e.textEq) holds = holds && text == *e.textEq;
  // The search accepts a match anywhere in the text; a pattern that must cover the whole text
  // needs its own anchors.
  if (e.textRe) holds = holds && text && std::regex_search(*text, e.textRe->regex);
  if (e.active) holds = holds && active == *e.active;
  if (e.interactable) holds = holds && interactable == *e.interactable;
  return {holds, fmt::format("widget {} on {} shows {}, active {}, interactable {}", name, e.dev,
                             text ? CompactJson(*text) : "no text", active, interactable)};
}

// The hit points of every character as `device` sees it, by owning device.
std::vector<std::pair<std::string, int>> HealthCopies(const SimDevice& device, const Harness& harness) {
  engine::Device::Scope scope(device.Device());
  std::vector<std::pair<std::string, int>> copies;
  const game::GameController* controller = game::GameController::Instance();
  if (controller == nullptr) return copies;
  for (const game::PlayerNetworkController* character : controller->Players()) {
    const realtime::Player* owner = character->Owner();
    const game::CharacterHealth* health = character->Health();
    // Characters that have no owner or no health yet are left out, and so are those whose owner is
    // no device of this run. Callers see them as absent, not as having 0 hit points.
    if (owner == nullptr || health == nullptr) continue;
    if (auto name = harness.DeviceOf(device, *owner)) copies.emplace_back(std::move(*name), health->HP());
  }
  return copies;
}

Observation ObserveHealth(const Expectation& e, const SimDevice& device, const Harness& harness) {
  for (const auto& [owner, hp] : HealthCopies(device, harness)) {
    if (owner == e.of) return ObserveValue(e.comparators, hp, fmt::format("{}'s health on {}", e.of, e.dev));
  }
  // No copy of the character is an absent value, which differs from a character at 0: Eq 0 fails
  // here but holds for the latter.
  return {AllHold(e.comparators, nullptr), fmt::format("{} has no character of {}", e.dev, e.of)};
}

// Every device's copy of every character has the hit points its owner's own
// copy has; characters whose owner has none (not spawned) are skipped.
Observation ObserveHealthAgrees(const Harness& harness) {
  // The owners' values are gathered in a pass of their own, because a device early in the list may
  // hold a copy of a character whose owner comes later.
  std::map<std::string, int> owned;
  for (const auto& device : harness.Devices()) {
    for (const auto& [owner, hp] : HealthCopies(*device, harness)) {
      if (owner == device->Name()) owned[owner] = hp;
    }
  }
  int compared = 0;
  for (const auto& device : harness.Devices()) {
    for (const auto& [owner, hp] : HealthCopies(*device, harness)) {
      const auto own = owned.find(owner);
      // A device's own character is the reference and is not compared with itself. With three
      // devices that each see all three characters, nine copies are read, three are skipped here
      // and six are compared.
      if (owner == device->Name() || own == owned.end()) continue;
      if (own->second != hp) {
        return {false, fmt::format("{} has {} at {} hit points, {} itself at {}", device->Name(), owner, hp, owner,
                                   own->second)};
      }
      ++compared;
    }
  }
  // Without this check a run with one device, or one before any character has spawned, would pass
  // with nothing compared.
  if (compared == 0) return {false, "no device sees another's character"};
  return {true, fmt::format("{} copies of {} characters agree with their owners", compared, owned.size())};
}

// Every device that shows the probe shows the same; at least two must show it.
Observation ObserveStateAgrees(const Expectation& e, const Harness& harness) {
  // The first device that shows the probe becomes the reference, and each later one is compared
  // with it alone. That is enough, since values equal to the same reference are equal to each
  // other.
  std::optional<std::pair<std::string, json>> first;
  int shown = 0;
  for (const auto& device : harness.Devices()) {
    engine::Device::Scope scope(device->Device());
    const auto state = game::StateProbes::Of(device->Device()).Read(e.probe);
    // A device that does not show the probe is passed over and neither agrees nor disagrees; only
    // the count below notices it.
    if (!state) continue;
    ++shown;
    if (!first) {
      first.emplace(device->Name(), *state);
    } else if (!JsonEqual(*state, first->second)) {
      return {false, fmt::format("{} shows {} as {}, {} as {}", device->Name(), e.probe, state->dump(), first->first,
                                 first->second.dump())};
    }
  }
  if (shown < 2) return {false, fmt::format("{} device(s) show {}; two are needed to compare", shown, e.probe)};
  return {true, fmt::format("{} devices show the same {}: {}", shown, e.probe, first->second.dump())};
}

// Adds up to three of the device's latest events of this kind to a detail. They are picked by kind
// alone, not by the matcher's fields, so near misses show up next to the expectation they failed.
std::string Recent(const Harness& harness, const std::string& dev, const std::string& ev) {
  const auto& events = harness.Log().Events();
  const auto& mine = harness.Log().OfDevice(dev);
  std::vector<std::string> lines;
  // The entries of `mine` are indexes into the whole log, not events. Walking them from the back
  // finds the newest first, and the reverse below puts the lines back in the order they happened.
  for (auto it = mine.rbegin(); it != mine.rend() && lines.size() < 3; ++it) {
    if (events[*it].ev == ev) lines.push_back(EventLog::Line(events[*it]));
  }
  if (lines.empty()) return fmt::format("; {} logged no {} event", dev, ev);
  std::reverse(lines.begin(), lines.end());
  std::string out = fmt::format("; its last {} events:", ev);
  for (const auto& line : lines) out += "\n      " + line;
  return out;
}

// One matcher counts matching events; several must be met in order. In the second form comparators
// are not looked at.
Observation ObserveLog(const Expectation& e, const Harness& harness) {
  const auto& events = harness.Log().Events();
  const auto& mine = harness.Log().OfDevice(e.dev);
  if (e.log.size() == 1) {
    const LogMatcher& matcher = e.log.front();
    const auto count =
        std::count_if(mine.begin(), mine.end(), [&](std::size_t i) { return Matches(matcher, events[i]); });
    // The count is a number and never null, so AllHold without comparators would accept even 0.
    // That case therefore asks for at least one match; an Eq 0 comparator is the way to expect
    // none.
    const bool holds = e.comparators.empty() ? count > 0 : AllHold(e.comparators, json(count));
    return {holds, fmt::format("{} matching events on {}", count, e.dev) + Recent(harness, e.dev, matcher.ev)};
  }
  // `next` is the matcher being waited for, and an event can satisfy only that one. For matchers
  // A, B the events A, C, B move it 0 to 1, leave it at 1, then move it to 2, which holds. The
  // events B, A end at 1 and report B as missing. Other events may lie in between.
  std::size_t next = 0;
  for (std::size_t i : mine) {
    if (next < e.log.size() && Matches(e.log[next], events[i])) ++next;
  }
  if (next == e.log.size()) return {true, fmt::format("{} saw all {} events in order", e.dev, e.log.size())};
  return {false, fmt::format("{} saw the first {} of {} events in order; missing the one of kind {}", e.dev, next,
                             e.log.size(), e.log[next].ev) +
                     Recent(harness, e.dev, e.log[next].ev)};
}

}  // namespace

bool JsonEqual(const json& a, const json& b) {
  if (a.is_number() && b.is_number()) return a.get<double>() == b.get<double>();
  if (a.is_array() && b.is_array()) {
    // Elements are compared by this same function, so the number rule also reaches nested values:
    // [1, 2] equals [1.0, 2.0]. Order matters in arrays.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), JsonEqual);
  }
  if (a.is_object() && b.is_object()) {
    // Keys are unique within an object, so equal sizes plus every key of `a` found in `b` mean the
    // same set of keys.
    if (a.size() != b.size()) return false;
    for (auto it = a.begin(); it != a.end(); ++it) {
      const auto other = b.find(it.key());
      if (other == b.end() || !JsonEqual(it.value(), *other)) return false;
    }
    return true;
  }
  return a == b;
}

bool Compare(Comparison op, const json& actual, const json& expected) {
  switch (op) {
    case Comparison::Eq: return JsonEqual(actual, expected);
    case Comparison::Ne: return !JsonEqual(actual, expected);
    case Comparison::In:
      // One equal element is enough: 2 is in [1, 2.0], and nothing is in an empty list.
      return std::any_of(expected.begin(), expected.end(), [&](const json& v) { return JsonEqual(actual, v); });
    case Comparison::Gt:
      return actual.is_number() && expected.is_number() && actual.get<double>() > expected.get<double>();
    case Comparison::Lt:
      return actual.is_number() && expected.is_number() && actual.get<double>() < expected.get<double>();
  }
  return false;
}

// An event matches when its kind is the same and each field the matcher names fits. Fields it does
// not name are ignored, so a matcher without any accepts every event of the kind.
bool Matches(const LogMatcher& matcher, const LoggedEvent& event) {
  if (event.ev != matcher.ev) return false;
  for (const auto& [key, expected] : matcher.equal) {
    const auto it = event.fields.find(key);
    // A field has to be present, even when the expected value is null.
    if (it == event.fields.end() || !JsonEqual(*it, expected)) return false;
  }
  for (const auto& [key, pattern] : matcher.patterns) {
    const auto it = event.fields.find(key);
    if (it == event.fields.end()) return false;
    // Strings are searched without their JSON quotes, so an anchored pattern works on the bare
    // text; other values are searched as compact JSON.
    const std::string text = it->is_string() ? it->get<std::string>() : CompactJson(*it);
    if (!std::regex_search(text, pattern.regex)) return false;
  }
  return true;
}

Observation Observe(const Expectation& expectation, const Harness& harness) {
  // The lookup comes first for every kind, so the agreement kinds, which go through all devices,
  // also need `dev` to name one that has joined.
  const SimDevice* device = harness.Find(expectation.dev);
  Observation seen;
  if (device == nullptr) {
    seen = {false, fmt::format("{} has not joined the run yet", expectation.dev)};
  } else {
    switch (expectation.kind) {
      case ExpectKind::RoomProp: seen = ObserveRoomProp(expectation, *device, harness); break;
      case ExpectKind::PlayerProp: seen = ObservePlayerProp(expectation, *device, harness); break;
      case ExpectKind::RoundState: seen = ObserveRoundState(expectation, *device); break;
      case ExpectKind::Widget: seen = ObserveWidget(expectation, *device); break;
      case ExpectKind::Log: seen = ObserveLog(expectation, harness); break;
      case ExpectKind::Health: seen = ObserveHealth(expectation, *device, harness); break;
      case ExpectKind::HealthAgrees: seen = ObserveHealthAgrees(harness); break;
      case ExpectKind::StateAgrees: seen = ObserveStateAgrees(expectation, harness); break;
    }
  }
  // Negation comes last and flips every outcome, including the failures for a device that has not
  // joined or a widget that is not there.
  if (expectation.negate) seen.holds = !seen.holds;
  // A log detail can end in a list of recent events, where this suffix would run into the last
  // event's line.
  if (!expectation.comparators.empty() && expectation.kind != ExpectKind::Log) {
    seen.detail += " (wanted" + ComparatorsText(expectation.comparators) + ")";
  }
  return seen;
}

}  // namespace tavro::sim
