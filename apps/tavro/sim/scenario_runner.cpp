/*
 * Plays a Scenario frame by frame on a Harness of simulated devices and collects the failures in a
 * RunReport. Steps start when their time comes: actions go into a queue for each device, so one
 * that waits holds up its own device but not the others, and expectations are judged at once or
 * kept as windows. Pump drives a queue through Advance, which is called again in later frames
 * while an action is waiting. A failed step is recorded and the run goes on. It ends when steps,
 * queues, windows and waits of the whole run are all used up.
 */
#include "apps/tavro/sim/scenario_runner.h"

#include <algorithm>
#include <chrono>
#include <deque>
#include <map>
#include <numeric>

#include <fmt/format.h>

#include "apps/tavro/sim/expectations.h"
#include "apps/tavro/sim/harness.h"
#include "apps/tavro/sim/sim_device.h"
#include "apps/tavro/sim/sim_services.h"
#include "game/account/backend.h"
#include "game/account/login.h"
#include "game/combat/weapons_view_controller.h"
#include "game/launcher/game_operations.h"
#include "game/lobby/ads_manager.h"
#include "game/match/game_controller.h"
#include "game/match/match_room.h"
#include "platform/ads/advert_panel_service.h"
#include "platform/ads/local_advert_simulator.h"
#include "platform/backend/backend_client.h"
#include "platform/engine/device.h"
#include "platform/engine/input/input.h"
#include "platform/engine/ui/input_field.h"
#include "platform/engine/ui/widget_query.h"
#include "platform/engine/ui/widget_registry.h"
#include "platform/engine/world.h"
#include "platform/realtime/realtime_client.h"

namespace tavro::sim {
namespace {

using nlohmann::json;

// Step times are compared with this much slack, so 1.0 is reached at the
// 60th frame of 1/60 s despite rounding.
constexpr double kTimeSlack = 1e-9;

// The chat window's text input, by its field name.
constexpr std::string_view kChatInput = "chatInput";

// Waiting leaves the action at the head of its queue for the next frame. Done and Failed both
// remove it, so a failed action does not block the ones behind it.
enum class Progress { Done, Waiting, Failed };

struct Outcome {
  Progress progress = Progress::Done;
  // For an action that waits, this text reaches the report only if the action times out.
  std::string message;  // what it waits for, or why it failed
};

Outcome Done() { return {Progress::Done, {}}; }
Outcome Waiting(std::string what) { return {Progress::Waiting, std::move(what)}; }
Outcome Failed(std::string why) { return {Progress::Failed, std::move(why)}; }

// An action in a device's queue with the state it needs between frames. The pointers lead into
// Scenario::steps, so the scenario must stay alive and unchanged during the run.
struct PendingAction {
  const Step* step = nullptr;
  const Action* action = nullptr;
  bool started = false;
  double startedAt = 0.0;
  // 0 until the request has gone out and 1 while its answer is awaited. EnterRoom and Leave use it
  // so that they do not send the request again in each frame.
  int phase = 0;
  // The device's room outcomes when the request went out.
  int joinedMark = 0;
  // The marks are compared with the device's running counts, so a join or refusal from an earlier
  // step is not taken for the answer to this one.
  int failedMark = 0;
  int leftMark = 0;
};

struct Window {
  const Step* step = nullptr;
  const Expectation* expectation = nullptr;
  // A time of the run and not a length: a step at 2.0 with "within": 3 gives 5.0.
  double until = 0.0;
};

// Prints at most 30 names and then ", ...", or "none" for an empty list, so the message still
// reads as a sentence.
std::string NamesText(const std::vector<std::string>& names) {
  std::string out;
  for (std::size_t i = 0; i < names.size() && i < 30; ++i) out += (i == 0 ? "" : ", ") + names[i];
  if (names.size() > 30) out += ", ...";
  return out.empty() ? "none" : out;
}

// Holds the state of one run. Run moves the report out at its end, so a Runner serves for a single
// call.
class Runner {
 public:
  Runner(const Scenario& scenario, const game::OperationRegistry& operations, const RunOptions& options)
      : scenario_(scenario), operations_(operations), harness_(HarnessFor(scenario, options)) {
    // Set before Run adds the first device, so what the devices log can reach the file from the
    // start.
    if (options.logPath) harness_.Log().WriteTo(*options.logPath);
  }

  RunReport Run(bool keepLogLines) {
    const auto wallStart = std::chrono::steady_clock::now();
    // Sorts indexes and leaves the const steps where they are. The sort is stable, so steps at the
    // same time run in file order: times 2, 1, 1 give the order 1, 2, 0.
    std::vector<std::size_t> order(scenario_.steps.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return scenario_.steps[a].at < scenario_.steps[b].at; });
    for (const auto& name : scenario_.devices) {
      // A device without actions joins before the first frame, as nothing later would bring it in
      // and expectations may still name it. The others join when their first action starts.
      const bool acts = std::any_of(scenario_.steps.begin(), scenario_.steps.end(), [&](const Step& step) {
        const auto* action = std::get_if<Action>(&step.what);
        return action != nullptr && action->dev == name;
      });
      if (!acts) Join(name);
    }

    std::size_t next = 0;
    // One pass is one frame: start the steps that are due, push the queues on, look at the
    // windows, and then move time forward. Windows come after the queues so they see what this
    // frame's actions did.
    for (;;) {
      const double now = harness_.Now();
      // Takes all steps that have come due, so several steps closer together than one frame still
      // start in order.
      while (next < order.size() && scenario_.steps[order[next]].at <= now + kTimeSlack) {
        Start(scenario_.steps[order[next]]);
        ++next;
      }
      for (auto& [name, queue] : queues_) Pump(name, queue);
      CheckWindows();
      const bool busy = std::any_of(queues_.begin(), queues_.end(), [](const auto& q) { return !q.second.empty(); });
      // Each condition covers work the others do not see: steps to come, actions that wait, open
      // windows and waits of the whole run. The test sits before Step, so no frame is added once
      // all is finished.
      if (next == order.size() && !busy && windows_.empty() && now + kTimeSlack >= keepAliveUntil_) break;
      harness_.Step();
    }

    report_.frames = harness_.Frame();
    report_.simulatedSeconds = harness_.Now();
    report_.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    if (keepLogLines) {
      for (const auto& event : harness_.Log().Events()) report_.logLines.push_back(EventLog::Line(event));
    }
    // A member is not moved by a plain return, so the move is spelled out to avoid copying the log
    // lines.
    return std::move(report_);
  }

 private:
  // Static because it is called while the members are still being initialised. The scenario
  // supplies what is simulated, and the run options supply the content root and the connection.
  static HarnessOptions HarnessFor(const Scenario& scenario, const RunOptions& options) {
    HarnessOptions harness;
    harness.seed = scenario.seed;
    harness.dt = scenario.dt;
    harness.link = scenario.link;
    harness.links = scenario.links;
    harness.contentRoot = options.contentRoot;
    harness.connect = options.connect;
    harness.backend = scenario.backend;
    harness.advertPanel = scenario.advertPanel;
    harness.systemLanguages = scenario.systemLanguages;
    return harness;
  }

  // Can be called again for a device that is already there and then returns it unchanged.
  SimDevice& Join(const std::string& name) {
    if (SimDevice* existing = harness_.Find(name)) return *existing;
    // The slot is the position in the scenario's list and not the order of joining. With devices
    // A, B and C, C gets 2 even if it joins first.
    const auto slot = std::find(scenario_.devices.begin(), scenario_.devices.end(), name) - scenario_.devices.begin();
    SimDevice& device = harness_.AddDevice(name, static_cast<std::uint32_t>(slot));
    if (scenario_.autoLogin) device.SignUpAutomatically();
    return device;
  }

  void Fail(const Step& step, const std::string& text) {
    // `at` is the time the step was written for and `t` the time of the failure. They differ for
    // an action that waited or a window that ran for a while.
    report_.failures.push_back(
        fmt::format("FAIL {} (at {:.3f}, t={:.3f}): {}", step.path, step.at, harness_.Now(), text));
  }

  // ---- steps ----

  void Start(const Step& step) {
    if (const auto* action = std::get_if<Action>(&step.what)) {
      // A wait without a device joins no queue and just keeps the run going: at 10 with 5 seconds
      // it lasts until 15. The maximum lets the longest of several such waits decide. It is
      // counted here because Pump does not see it.
      if (action->dev.empty()) {
        keepAliveUntil_ = std::max(keepAliveUntil_, step.at + action->seconds);
        ++report_.actions;
        return;
      }
      Join(action->dev);
      auto& queue = queues_[action->dev];
      queue.push_back(PendingAction{&step, action});
      // Pumped at once and not just later in the frame, so an action that needs no waiting has
      // taken effect before the next step due in this frame. A press and a check written after it
      // for the same time rely on this.
      Pump(action->dev, queue);
      return;
    }
    const auto& expectation = std::get<Expectation>(step.what);
    ++report_.expectations;
    if (expectation.within) {
      windows_.push_back(Window{&step, &expectation, step.at + *expectation.within});
      // Looks at once, before further steps due in this frame can change the state. This goes
      // through all open windows, not just the new one.
      CheckWindows();
      return;
    }
    // Without a window the state at this moment decides, and there is no second look.
    const Observation seen = Observe(expectation, harness_);
    if (!seen.holds) Fail(step, expectation.text + "\n    " + seen.detail);
  }

  // Judges each open window and drops those that are decided. The state is observed even when the
  // time is up, so the last frame of a window still counts.
  void CheckWindows() {
    const double now = harness_.Now();
    std::erase_if(windows_, [&](const Window& window) {
      const Observation seen = Observe(*window.expectation, harness_);
      const bool over = now + kTimeSlack >= window.until;
      // `holds` already takes the negation into account, so false means the unwanted thing was
      // seen. That fails the window in the same frame, while success can be known only at its end.
      if (window.expectation->negate) {
        // Must stay false through the whole window.
        if (!seen.holds) Fail(*window.step, window.expectation->text + "\n    " + seen.detail);
        return !seen.holds || over;
      }
      // One frame that holds is enough and closes the window early. Otherwise the failure is
      // reported at the end, with the details of the last look.
      if (seen.holds) return true;
      if (over) Fail(*window.step, window.expectation->text + "\n    " + seen.detail);
      return over;
    });
  }

  // Works from the head of the queue until it is empty or its head has to wait. Several actions
  // that finish at once can therefore run in the same frame, in their order.
  void Pump(const std::string& name, std::deque<PendingAction>& queue) {
    SimDevice& device = harness_.Get(name);
    while (!queue.empty()) {
      PendingAction& pending = queue.front();
      if (!pending.started) {
        pending.started = true;
        // The timeout counts from when the action reaches the head of the queue and not from its
        // `at`. With 20 s, an action at 3 that was held up until 8 may wait until 28.
        pending.startedAt = harness_.Now();
        ++report_.actions;
      }
      Outcome outcome;
      {
        // Makes this device the current one while the action runs. Calls that take no device, such
        // as game::Backend::LoadInventory or GameController::Instance, depend on it.
        engine::Device::Scope scope(device.Device());
        outcome = Advance(device, pending);
      }
      const std::string what = fmt::format("{} on {}", ActionName(pending.action->kind), name);
      if (outcome.progress == Progress::Waiting) {
        // A wait is exempt because its length is set by the scenario and may well exceed the
        // timeout.
        const bool timedOut = pending.action->kind != ActionKind::Wait &&
                              harness_.Now() > pending.startedAt + scenario_.actionTimeout + kTimeSlack;
        if (!timedOut) return;
        // After this report the action falls through to pop_front, so a timeout costs one failure
        // and the device's next action gets its turn.
        Fail(*pending.step,
             fmt::format("{}: still waiting for {} after {} s", what, outcome.message, scenario_.actionTimeout));
      } else if (outcome.progress == Progress::Failed) {
        Fail(*pending.step, fmt::format("{}: {}", what, outcome.message));
      }
      queue.pop_front();
    }
  }

  // ---- actions ----

  Outcome Advance(SimDevice& device, PendingAction& pending) {
    const Action& action = *pending.action;
    // An action that returns Waiting comes through here again in the next frame. A handler must
    // therefore either wait before it has changed anything or remember in `phase` what it has
    // done.
    switch (action.kind) {
      case ActionKind::Create:
      case ActionKind::Join: return EnterRoom(device, pending);
      case ActionKind::Leave: return Leave(device, pending);
      case ActionKind::Disconnect:
        if (!device.Realtime().IsConnected()) return Failed("the device is not connected");
        if (!harness_.Services().Sever(device.Name())) {
          return Failed("an abrupt disconnect needs the simulated network (not available with --connect)");
        }
        return Done();
      case ActionKind::Pause:
      case ActionKind::Resume: device.Device().SetApplicationPaused(action.kind == ActionKind::Pause); return Done();
      case ActionKind::Chat: return Chat(device, action.text);
      case ActionKind::Input: ApplyInput(device, action.input); return Done();
      case ActionKind::Press: return Press(device, action);
      case ActionKind::Type: return Type(device, action);
      case ActionKind::Bot:
        device.SetBot(action.on, action.skill);
        if (!action.on) {
          // Switching the bot off lets go of movement and fire, so the device does not keep
          // walking or shooting with what the bot last held. The other held controls are left as
          // they are.
          device.Input().move = glm::vec2(0.0f);
          device.Input().fire = false;
        }
        return Done();
      // Tried again in each frame until the device takes it, so a talk step may come before the
      // match is ready, within the action timeout.
      case ActionKind::Talk: return device.PressPushToTalk(action.on) ? Done() : Waiting("a match with voice chat");
      // An exception from the operation becomes a failure of this step, so it does not end the
      // whole run.
      case ActionKind::Call: try { operations_.Call(device.Device(), action.name, ResolveDevices(device, action.args));
        } catch (const std::exception& error) {
          return Failed(error.what());
        }
        return Done();
      case ActionKind::Wait:
        // Counts from the step's `at`, not from when the queue reached it. A wait at 5 for 3
        // seconds ends at 8; if earlier actions held the queue until 9, it is over at once.
        return harness_.Now() + kTimeSlack >= pending.step->at + action.seconds ? Done() : Waiting("the wait to end");
      case ActionKind::Power:
        // Switching off drops the link to the room service at once; the
        // service notices its end as it would a phone's.
        if (!action.on && device.Realtime().IsConnected()) harness_.Services().Sever(device.Name());
        device.SetPowered(action.on);
        return Done();
      case ActionKind::Grant: return Grant(device, action);
      case ActionKind::LoseAnswer: device.LoseBackendAnswers(action.path, action.count); return Done();
      case ActionKind::Adverts: return ScriptAdverts(device, action);
      case ActionKind::Login:
        // Goes through the login screen when the device shows one and straight to the backend
        // otherwise. The step is done once the request is made, so its result has to be checked by
        // an expectation, best with a window. Register works the same way.
        if (auto* login = device.Device().world().FindObjectOfType<game::Login>()) {
          login->LoginWithUsername(action.user, action.password);
        } else {
          game::Backend::LoginWithUsername(action.user, action.password, true);
        }
        return Done();
      case ActionKind::Register:
        if (auto* login = device.Device().world().FindObjectOfType<game::Login>()) {
          login->RegisterNewAccount(action.user, action.password, action.email);
        } else {
          game::Backend::RegisterNewAccount(action.user, action.password, action.email);
        }
        return Done();
    }
    return Failed("unknown action");
  }

  Outcome ScriptAdverts(SimDevice& device, const Action& action) {
    ads::AdvertService& service = game::AdsManager::ServiceOf(device.Device());
    if (auto* panel = dynamic_cast<ads::AdvertPanelService*>(&service)) {
      if (action.advertFailNextLoad || action.advertSkipNext || action.advertFailNextShow) {
        return Failed("adverts on a panel are skipped by pressing advertSkipButton; only play_seconds can be set");
      }
      // The dereference relies on ParseAction, which demands at least one of the four settings.
      // The other three were ruled out just above, so this one is set.
      panel->SetPlaySeconds(*action.advertPlaySeconds);
      return Done();
    }
    // The pointer form of dynamic_cast gives null for another kind of service, which becomes a
    // failure of the step instead of an exception.
    auto* simulator = dynamic_cast<ads::LocalAdvertSimulator*>(&service);
    if (simulator == nullptr) return Failed("the device's advert service cannot be scripted");
    if (action.advertFailNextLoad) simulator->FailNextLoad(*action.advertFailNextLoad);
    if (action.advertSkipNext) simulator->SkipNext();
    if (action.advertFailNextShow) simulator->FailNextShow();
    if (action.advertPlaySeconds) simulator->SetPlaySeconds(*action.advertPlaySeconds);
    return Done();
  }

  // Works in two phases over several frames: it waits until the device is connected to the master
  // and sends the request, then waits for the answer. Both share one action timeout.
  Outcome EnterRoom(SimDevice& device, PendingAction& pending) {
    const Action& action = *pending.action;
    realtime::RealtimeClient& client = device.Realtime();
    // Must come before the InRoom test below: after a successful join the device is in a room, and
    // that test would report the success as a failure.
    if (pending.phase == 1) {
      // A refusal is an outcome too: the room event in the log tells which.
      if (device.Rooms().joined > pending.joinedMark || device.Rooms().failed > pending.failedMark) return Done();
      return Waiting("the room service's answer");
    }
    if (client.InRoom()) return Failed("already in room \"" + client.CurrentRoom()->name + "\"");
    if (client.State() != realtime::ClientState::ConnectedToMaster) {
      // Tells apart a device that is signed in but not yet connected from one that has no session,
      // so a timeout names the part that is missing.
      if (device.BackendClient().HasSession()) return Waiting("the connection to the room service");
      return Waiting(scenario_.autoLogin ? "the automatic sign-in (see the device's backend events)"
                                         : "a sign-in (auto_login is off: add a login or register step)");
    }
    auto& rooms = device.Device().Get<game::MatchRooms>();
    bool sent = false;
    if (action.kind == ActionKind::Create) {
      game::MatchRoomOptions options;
      options.gameMode = action.mode;
      options.mapName = action.map;
      options.gameSubMode = action.subMode;
      options.maxPlayers = action.maxPlayers;
      options.roundDuration = action.roundDuration;
      options.language = action.language;
      options.password = action.password;
      sent = rooms.CreateRoom(action.room, options);
    } else {
      sent = rooms.JoinRoom(action.room, action.password);
    }
    if (!sent) return Failed("the realtime client refused the request");
    pending.phase = 1;
    // If the device has joined one room before, the mark is 1 and the action is done when the
    // count reads 2, or when the count of refusals has grown.
    pending.joinedMark = device.Rooms().joined;
    pending.failedMark = device.Rooms().failed;
    return Waiting("the room service's answer");
  }

  // Gives the signed-in player the item or the coins through the backend,
  // then reloads the device's inventory as a purchase does.
  Outcome Grant(SimDevice& device, const Action& action) {
    // The grant is addressed by player id, so it waits for a session. Nothing has been given yet
    // at this point, so trying again in the next frame cannot give it twice.
    if (!device.BackendClient().HasSession()) {
      return Waiting(scenario_.autoLogin ? "the automatic sign-in (see the device's backend events)"
                                         : "a sign-in (auto_login is off: add a login or register step)");
    }
    try {
      if (!action.item.empty()) {
        harness_.Services().GrantItem(device.BackendClient().PlayerId(), action.item);
      } else {
        harness_.Services().GrantCurrency(device.BackendClient().PlayerId(), action.currency, action.amount);
      }
    } catch (const std::exception& error) {
      return Failed(error.what());
    }
    // Loads for the device that Pump made current. The step is done without waiting for the
    // inventory to arrive, so a check of it needs a window.
    game::Backend::LoadInventory();
    return Done();
  }

  Outcome Leave(SimDevice& device, PendingAction& pending) {
    realtime::RealtimeClient& client = device.Realtime();
    // Comes before the InRoom test because a device that has left is no longer in a room, which
    // would otherwise count as a failure.
    if (pending.phase == 1) return device.Rooms().left > pending.leftMark ? Done() : Waiting("the room to be left");
    if (!client.InRoom()) return Failed("the device is not in a room");
    pending.phase = 1;
    // Taken before the request, so a leave that is counted during the call itself is still
    // noticed.
    pending.leftMark = device.Rooms().left;
    // Leaves through the match's controller when there is one, so the game does its own part of
    // leaving, and directly through the client otherwise.
    if (game::GameController* controller = game::GameController::Instance()) {
      controller->LeaveServer();
    } else {
      client.LeaveRoom();
    }
    return Waiting("the room to be left");
  }

  Outcome Press(SimDevice& device, const Action& action) {
    const engine::World& world = device.Device().world();
    const engine::WidgetRef widget = engine::FindWidget(world, action.widget, static_cast<std::size_t>(action.index));
    // The index is shown only when it is not 0: "slot" for the first match and "slot[2]" for index
    // 2.
    const std::string name = action.index == 0 ? action.widget : fmt::format("{}[{}]", action.widget, action.index);
    if (!widget) {
      return Failed(fmt::format("no widget {} (widgets: {})", name, NamesText(engine::KnownWidgetNames(world))));
    }
    try {
      // A refused tap is a failure of the step, and the message gives the widget's state to show
      // why. The surrounding try also turns an exception raised by the press into a failure.
      if (!engine::PressWidget(widget)) {
        return Failed(fmt::format("widget {} did not take the tap (active {}, interactable {})", name,
                                  engine::WidgetActive(widget), engine::WidgetInteractable(widget)));
      }
    } catch (const std::exception& error) {
      return Failed(error.what());
    }
    return Done();
  }

  // Types the text into an input field and leaves it, as a player closing the keyboard does.
  static Outcome Type(SimDevice& device, const Action& action) {
    const engine::World& world = device.Device().world();
    const engine::WidgetRef widget = engine::FindWidget(world, action.widget, static_cast<std::size_t>(action.index));
    const std::string name = action.index == 0 ? action.widget : fmt::format("{}[{}]", action.widget, action.index);
    auto* input = widget.As<engine::InputField>();
    // A widget that exists but is not an input field ends here too.
    if (input == nullptr) {
      return Failed(fmt::format("no input field {} (widgets: {})", name, NamesText(engine::KnownWidgetNames(world))));
    }
    // EndEdit runs only if Edit took the text, because || stops at the first refusal.
    if (!input->Edit(action.text) || !input->EndEdit()) {
      return Failed(fmt::format("input field {} did not take the text (active {}, interactable {})", name,
                                engine::WidgetActive(widget), engine::WidgetInteractable(widget)));
    }
    return Done();
  }

  // Types the line into the match's chat window and sends it, as a player does.
  static Outcome Chat(SimDevice& device, const std::string& text) {
    auto* input = engine::FindWidget<engine::InputField>(device.Device().world(), kChatInput);
    if (input == nullptr) {
      return Failed("chat needs the in-match chat window (a \"chatInput\" field), which this device does not show");
    }
    if (!input->Edit(text) || !input->Submit()) return Failed("the chat input did not take the line");
    return Done();
  }

  // Writes just the controls the step names. The rest stay held from earlier steps until another
  // step changes them.
  static void ApplyInput(SimDevice& device, const InputChange& change) {
    HeldInput& held = device.Input();
    if (change.move) held.move = *change.move;
    if (change.lookAt) {
      held.lookAt = *change.lookAt;
      // The zone belongs to the target, so a new look_at without a zone clears the old one and
      // does not carry it over.
      held.lookZone = change.zone.value_or("");
    }
    if (change.fire) held.fire = *change.fire;
    if (change.run) held.run = *change.run;
    if (change.jump) held.jump = *change.jump;
    if (change.crouch) held.crouch = *change.crouch;
    engine::Device::Scope scope(device.Device());
    if (change.reload) engine::Input::Of(device.Device()).PressReload();
    auto* weapons = game::WeaponsViewController::Instance();
    // Outside a match there may be no weapons controller. The press then has no effect and the
    // step still counts as done.
    if (change.changeWeapon && weapons != nullptr) weapons->ChangeWeaponButton();
    if (change.zoom && weapons != nullptr) weapons->ZoomButton();
  }

  // {"actor_of": "B"} in call arguments becomes B's actor number as this
  // device's room knows it (0 when B is not there).
  json ResolveDevices(const SimDevice& device, const json& value) const {
    // Only an object with this single string member is a device reference. One with further
    // members is treated as ordinary data and searched below.
    if (value.is_object() && value.size() == 1 && value.contains("actor_of") && value["actor_of"].is_string()) {
      const std::string of = value["actor_of"].get<std::string>();
      if (device.Realtime().InRoom()) {
        for (const realtime::Player* player : device.Realtime().PlayerList()) {
          if (harness_.DeviceOf(device, *player) == of) return player->actorNumber;
        }
      }
      return 0;
    }
    if (value.is_array() || value.is_object()) {
      // Replaces references at any depth in a copy, so the scenario's own arguments stay as
      // written. If B has actor number 2, [{"actor_of": "B"}, 5] becomes [2, 5].
      json out = value;
      for (auto& item : out) item = ResolveDevices(device, item);
      return out;
    }
    return value;
  }

  const Scenario& scenario_;
  const game::OperationRegistry& operations_;
  Harness harness_;
  // Elements of a std::map stay in place when others are added, so a reference to one device's
  // queue remains valid. The queues are pumped in order of device name.
  std::map<std::string, std::deque<PendingAction>> queues_;
  std::vector<Window> windows_;
  // The latest end among the waits of the whole run; 0 holds nothing back.
  double keepAliveUntil_ = 0.0;
  RunReport report_;
};

}  // namespace

// The scenario and the registry are held by reference, which is enough because the Runner is gone
// when this returns.
RunReport RunScenario(const Scenario& scenario, const game::OperationRegistry& operations, const RunOptions& options) {
  return Runner(scenario, operations, options).Run(options.keepLogLines);
}

}  // namespace tavro::sim
