/*
 * Runs one simulated phone: it builds an engine device on the harness's services, feeds it input
 * each frame and turns what it reports into events of the shared run log. Step drives the whole: a
 * bot or the held input acts first, outstanding backend requests are waited out, the engine
 * advances, then voice is reported and a pending sign-up may start. Between steps, callers change
 * the held input, the bot, the power or the push-to-talk. Subscriptions and realtime callbacks
 * point back at this object, so the destructor releases them before it destroys the device.
 */
#include "apps/tavro/sim/sim_device.h"

#include <chrono>
#include <stdexcept>
#include <thread>

#include "apps/tavro/sim/answer_dropping_transport.h"
#include "apps/tavro/sim/bot.h"
#include "apps/tavro/sim/harness.h"
#include "apps/tavro/sim/sim_services.h"
#include "game/account/backend.h"
#include "game/bots/bot.h"
#include "game/launcher/device_setup.h"
#include "game/launcher/game_operations.h"
#include "game/match/game_controller.h"
#include "game/match/match_event.h"
#include "game/match/match_event_log.h"
#include "game/match/voice_manager.h"
#include "platform/ads/advert_panel_service.h"
#include "platform/backend/backend_client.h"
#include "platform/engine/device.h"
#include "platform/engine/input/input.h"
#include "platform/realtime/realtime_client.h"
#include "platform/voice/test_signal_input.h"
#include "platform/voice/voice_client.h"

namespace tavro::sim {
namespace {

// The backend's error code for a user name that is taken.
constexpr int kUsernameNotAvailable = 1009;
// Mixed into the device's seed so that its bot's choices differ from the
// device's own draws.
constexpr std::uint32_t kBotSeedSalt = 0x9E3779B9u;

}  // namespace

// name_ is declared before autoUser_ in the class, so it is already filled when AutoUserFor reads
// it; the moved-from parameter must not be used past this point. The body uses name_ for the same
// reason.
SimDevice::SimDevice(Harness& harness, std::string name, std::uint32_t seed, std::filesystem::path dataDirectory)
    : harness_(&harness), name_(std::move(name)), autoUser_(AutoUserFor(name_)), seed_(seed) {
  std::filesystem::create_directories(dataDirectory);
  engine::DeviceOptions options;
  options.name = name_;
  options.seed = seed;
  options.dataDirectory = dataDirectory;
  if (auto language = harness.Options().systemLanguages.find(name_);
      language != harness.Options().systemLanguages.end()) {
    options.systemLanguage = language->second;
  }
  device_ = std::make_unique<engine::Device>(options);

  // A device without an entry in links gets nullopt, so the services decide what link it has.
  auto link = harness.Options().links.find(name_);
  game::DeviceServices services;
  services.realtimeTransport = harness.Services().RealtimeTransport(
      name_, link != harness.Options().links.end() ? std::optional(link->second) : std::nullopt);
  // Kept as a member as well as handed to the device, so that LoseBackendAnswers can still reach
  // the transport once the device is running.
  backendTransport_ = std::make_shared<AnswerDroppingTransport>(harness.Services().BackendTransport());
  services.backendTransport = backendTransport_;
  services.embeddedImages = harness.Services().ImageSource();
  // One worker answers in request order, so answers never race each other.
  services.backendOptions.workers = 1;
  services.backendOptions.clock = harness.Services().WallClock();
  game::SetUpDevice(*device_, harness.Content(), services, harness.Options().matchContent.get());
  if (harness.Options().advertPanel)
    device_->Set<ads::AdvertService>(std::make_unique<ads::AdvertPanelService>(*device_));

  // The observers come after SetUpDevice because the realtime client, the event log and the
  // backend client are looked up on the device.
  engine::Device::Scope scope(*device_);
  realtimeNotices_ = Realtime().AddCallbackTarget(*this);
  matchEvents_ = device_->Get<game::MatchEventLog>().OnEvent.Subscribe(
      [this](const game::MatchEvent& event) { Log(event.ev, event.fields); });
  backendAnswers_ = BackendClient().OnAnswer.Subscribe([this](const std::string& call, bool ok) {
    // Comes before the log call, so the alias for a newly learned player id is registered before
    // this answer's own event is added.
    RememberPlayerId();
    Log("backend", {{"call", call}, {"ok", ok}});
  });
}

void SimDevice::LoseBackendAnswers(const std::string& pathFragment, int count) {
  backendTransport_->DropAnswers(pathFragment, 1, count);
}

SimDevice::~SimDevice() {
  engine::Device::Scope scope(*device_);
  // The order matters. The observers capture this object and the bot was built on the device, so
  // both go while the device still exists. The microphone is detached because the voice client was
  // given a plain pointer to microphone_, which this object owns.
  voiceHeard_.Reset();
  if (voice_ != nullptr) voice_->SetInput(nullptr);
  realtimeNotices_.Reset();
  matchEvents_.Reset();
  backendAnswers_.Reset();
  autoSignUpRefused_.Reset();
  bot_.reset();
  device_.reset();
}

void SimDevice::SetBot(bool on, float skill) {
  botSkill_ = skill;
  engine::Device::Scope scope(*device_);
  // The old bot goes before a new one is made, so two bots do not drive the same controls.
  // botMemory_ is left alone: a bot switched off and on again does not greet a second time.
  bot_.reset();
  // The seed is the same at each switch-on, so runs repeat. Device seed 1, for example, gives bot
  // seed 0x9E3779B8.
  if (on) bot_ = std::make_unique<game::Bot>(*device_, skill, seed_ ^ kBotSeedSalt);
}

realtime::RealtimeClient& SimDevice::Realtime() const { return device_->Get<realtime::RealtimeClient>(); }

backend::BackendClient& SimDevice::BackendClient() const { return device_->Get<backend::BackendClient>(); }

std::string SimDevice::RoomName() const {
  const realtime::Room* room = Realtime().CurrentRoom();
  return room != nullptr ? room->name : std::string();
}

int SimDevice::Actor() const { return Realtime().InRoom() ? Realtime().LocalPlayer().actorNumber : 0; }

std::string SimDevice::AutoUserFor(const std::string& deviceName) {
  // "Bob" has 3 characters and becomes "PlayerBob"; "Anna" has 4 and stays as it is. The length is
  // counted in bytes.
  return deviceName.size() < 4 ? "Player" + deviceName : deviceName;
}

std::string SimDevice::AutoPasswordFor(const std::string& user) { return user + "-password"; }

// Only sets a flag; Step does the work once the launcher scene is active, so this may be called
// before the first frame.
void SimDevice::SignUpAutomatically() { autoSignUpPending_ = true; }

void SimDevice::StartAutomaticSignUp() {
  // Cleared first, so that one request starts one sign-up although Step tests the flag each frame.
  // The refusal handler is subscribed before the registration is sent, so that no refusal can be
  // missed.
  autoSignUpPending_ = false;
  engine::Device::Scope scope(*device_);
  // Running services keep the accounts of earlier runs: then the user signs in instead.
  autoSignUpRefused_ = game::Backend::OnRegistrationError().Subscribe([this](int code) {
    autoSignUpRefused_.Reset();
    if (code == kUsernameNotAvailable) game::Backend::LoginWithUsername(autoUser_, AutoPasswordFor(autoUser_), true);
  });
  game::Backend::RegisterNewAccount(autoUser_, AutoPasswordFor(autoUser_), autoUser_ + "@example.com");
}

void SimDevice::Log(std::string ev, nlohmann::json fields) const {
  harness_->Log().Add(harness_->Now(), name_, std::move(ev), std::move(fields));
}

void SimDevice::Step(double dt) {
  // Nothing below runs while the phone is off, so backend requests are not waited for and no voice
  // events are logged either.
  if (!powered_) return;
  {
    engine::Device::Scope scope(*device_);
    if (bot_) {
      bot_->Update(static_cast<float>(dt));
      GreetOnce(*this);
    } else {
      ApplyHeldInput();
    }
  }
  // Waiting here, after the input and before the engine, covers requests the bot has just made and
  // keeps the backend's real speed from deciding in which frame an answer is there.
  WaitForBackend();
  device_->Step(dt);
  ReportVoice();
  // The player signs up on the launcher's screens, as on a phone.
  if (autoSignUpPending_ && device_->ActiveSceneName() == game::kLauncherScene) StartAutomaticSignUp();
}

bool SimDevice::PressPushToTalk(bool pressed) {
  auto* controller = game::GameController::Instance();
  auto* manager = controller != nullptr ? controller->VoiceChat() : nullptr;
  if (manager == nullptr || manager->Comms() == nullptr) return false;
  if (!microphone_) microphone_ = std::make_unique<voice::TestSignalInput>();
  // Set on each press and release, so the voice client of the current match has the microphone
  // even if an earlier match used another client. The test signal is created once and reused.
  manager->Comms()->SetInput(microphone_.get());
  manager->PushToTalk(pressed);
  return true;
}

void SimDevice::ReportVoice() {
  auto* voice = device_->Find<voice::VoiceClient>();
  if (voice == nullptr) return;
  // A different client means the old subscription is of no use; the assignment to voiceHeard_
  // replaces it.
  if (voice != voice_) {
    voice_ = voice;
    voiceHeard_ = voice->OnTalkEnded.Subscribe([this](const voice::HeardTalk& talk) { VoiceHeard(talk); });
  }
  // Logs changes only, not each frame. The count of sent frames is added on the stop event, when
  // the talk is complete.
  if (voice->IsTransmitting() != transmitting_) {
    transmitting_ = voice->IsTransmitting();
    nlohmann::json fields{{"on", transmitting_}};
    if (!transmitting_) fields["sent"] = voice->FramesSent();
    Log("talk", std::move(fields));
  }
  const double now = harness_->Now();
  for (const voice::VoicePlayer& player : voice->Players()) {
    const voice::TalkStats* talk = voice->PlayingTalk(player.actor);
    if (talk == nullptr) continue;
    // The first frame of a talk only sets the due time. Heard first at 10.0, a talker is due at
    // 11.0; if the frame at 11.02 logs it, the next is due at 12.0, not 12.02, so the reports do
    // not drift. A talk shorter than a second gets just its end event.
    const auto [due, started] = nextVoiceReport_.try_emplace(player.actor, now + 1.0);
    if (started || now < due->second) continue;
    due->second += 1.0;
    Log("voice",
        {{"from", player.name}, {"talking", true}, {"received", talk->received}, {"concealed", talk->concealed}});
  }
}

void SimDevice::VoiceHeard(const voice::HeardTalk& talk) {
  // Forgetting the due time makes the same actor's next talk start a fresh one-second wait.
  nextVoiceReport_.erase(talk.actor);
  Log("voice", {{"from", talk.name},
                {"talking", false},
                {"received", talk.stats.received},
                {"concealed", talk.stats.concealed}});
}

// Writes the axes and buttons each frame, including those at rest, so letting go in held_ reaches
// the controls as a release. The view is turned only while a look target is set.
void SimDevice::ApplyHeldInput() {
  auto& input = engine::Input::Of(*device_);
  input.SetAxis(engine::Input::kHorizontal, held_.move.x);
  input.SetAxis(engine::Input::kVertical, held_.move.y);
  input.SetButton(engine::Input::kFire, held_.fire);
  input.SetButton(engine::Input::kRun, held_.run);
  input.SetButton(engine::Input::kJump, held_.jump);
  input.SetButton(engine::Input::kCrouch, held_.crouch);
  if (held_.lookAt) LookAt(*this, *harness_, *held_.lookAt, held_.lookZone);
}

// The limit is real time, not simulated time, which stands still during this loop. With nothing
// pending it returns at once; past the deadline it throws, and the exception leaves Step before
// the engine has advanced.
void SimDevice::WaitForBackend() const {
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::duration<double>(harness_->Options().backendTimeoutSeconds);
  const auto& client = BackendClient();
  while (client.PendingRequests() > 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      throw std::runtime_error("device '" + name_ + "': the backend did not answer within " +
                               std::to_string(harness_->Options().backendTimeoutSeconds) + " s");
    }
    std::this_thread::sleep_for(std::chrono::microseconds(50));
  }
}

void SimDevice::RememberPlayerId() {
  const std::string id = BackendClient().PlayerId();
  // Runs on each backend answer, so an empty id, as before sign-in, and one already known are
  // passed over.
  if (id.empty() || id == knownPlayerId_) return;
  knownPlayerId_ = id;
  harness_->Log().AddAlias(id, "id:" + name_);
}

nlohmann::json SimDevice::PlayerFields(const realtime::Player& player) const {
  nlohmann::json fields = {{"actor", player.actorNumber}, {"name", player.nickName}};
  // "of" is present only when the harness can match the player to one of its devices.
  if (const auto device = harness_->DeviceOf(*this, player)) fields["of"] = *device;
  return fields;
}

void SimDevice::OnConnectedToMaster() { Log("connection", {{"state", "connected"}}); }

void SimDevice::OnDisconnected(realtime::DisconnectCause cause) {
  Log("connection", {{"state", "disconnected"}, {"cause", realtime::ToString(cause)}});
}

// Not counted in rooms_: a create that works is counted through the joined notice.
void SimDevice::OnCreatedRoom() { Log("room", {{"event", "created"}, {"room", RoomName()}}); }

void SimDevice::OnCreateRoomFailed(realtime::ErrorCode code, const std::string& message) {
  RoomRefused("create_failed", code, message);
}

void SimDevice::OnJoinedRoom() {
  // Counted before the early return below, so a waiting action sees the join even if no room can
  // be read.
  ++rooms_.joined;
  Log("room", {{"event", "joined"}, {"room", RoomName()}, {"actor", Actor()}});
  // What the room already held arrives with the join, not as change notices.
  const realtime::Room* room = Realtime().CurrentRoom();
  if (room == nullptr) return;
  for (const auto& [key, value] : room->properties) {
    Log("room_prop", {{"key", key}, {"value", game::PropertyValueToJson(value)}, {"on_join", true}});
  }
  for (const auto& [actor, player] : room->players) {
    auto playerFields = PlayerFields(player);
    playerFields.erase("name");
    for (const auto& [key, value] : player.properties) {
      auto fields = playerFields;
      fields["key"] = key;
      fields["value"] = game::PropertyValueToJson(value);
      fields["on_join"] = true;
      Log("player_prop", std::move(fields));
    }
  }
}

void SimDevice::OnJoinRoomFailed(realtime::ErrorCode code, const std::string& message) {
  RoomRefused("join_failed", code, message);
}

void SimDevice::RoomRefused(const char* event, realtime::ErrorCode code, const std::string& message) {
  // Failed creates and joins share one counter, so a caller compares it with its value before the
  // request: 2 before and 3 after means refused. lastFailure keeps the latest message and is not
  // cleared by a later success.
  ++rooms_.failed;
  rooms_.lastFailure = message;
  Log("room", {{"event", event}, {"code", static_cast<int>(code)}, {"reason", message}});
}

void SimDevice::OnLeftRoom() {
  ++rooms_.left;
  Log("room", {{"event", "left"}});
}

void SimDevice::OnPlayerEnteredRoom(const realtime::Player& player) {
  auto fields = PlayerFields(player);
  fields["event"] = "entered";
  Log("player", std::move(fields));
}

void SimDevice::OnPlayerLeftRoom(const realtime::Player& player) {
  auto fields = PlayerFields(player);
  fields["event"] = "left";
  Log("player", std::move(fields));
}

void SimDevice::OnMasterClientSwitched(const realtime::Player& newMaster) { Log("master", PlayerFields(newMaster)); }

void SimDevice::OnRoomPropertiesUpdate(const realtime::PropertyTable& changed) {
  for (const auto& [key, value] : changed)
    Log("room_prop", {{"key", key}, {"value", game::PropertyValueToJson(value)}});
}

void SimDevice::OnPlayerPropertiesUpdate(const realtime::Player& target, const realtime::PropertyTable& changed) {
  for (const auto& [key, value] : changed) {
    // Built anew for each property, because the log call takes the fields over. The name is
    // dropped, as for properties logged on joining; the actor number still identifies the player.
    auto fields = PlayerFields(target);
    fields.erase("name");
    fields["key"] = key;
    fields["value"] = game::PropertyValueToJson(value);
    Log("player_prop", std::move(fields));
  }
}

}  // namespace tavro::sim
