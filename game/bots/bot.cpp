/*
 * Runs a computer player by writing to its device's input axes and buttons. Update has two
 * rhythms: about every tenth of a second it looks for the scene and thinks, and on every call it
 * drives. Thinking lets the strategy fill the shared BotMind with an intent, a route and an aim
 * point; driving turns these into stick, look and button values from the character's latest
 * position and view. When there is no living, controllable character, the inputs are put to rest.
 */
#include "game/bots/bot.h"

#include <glm/geometric.hpp>

#include "game/bots/bot_mind.h"
#include "game/bots/bot_strategy.h"
#include "game/bots/nav_grid.h"
#include "game/bots/navigator.h"
#include "game/match/game_controller.h"
#include "game/match/game_mode.h"
#include "game/match/game_settings.h"
#include "game/match/player_network_controller.h"
#include "platform/engine/content/map_scene.h"
#include "platform/engine/device.h"
#include "platform/engine/game_object.h"
#include "platform/engine/input/input.h"
#include "platform/engine/physics/device_physics.h"
#include "platform/engine/world.h"
#include "platform/movement/my_character.h"

namespace tavro::game {

Bot::Bot(engine::Device& device, float skill, std::uint32_t seed)
    : device_(&device), mind_(std::make_unique<BotMind>(device, skill, seed)) {
  // Bots that start together think on different frames.
  untilThink_ = kThinkSeconds * static_cast<float>(mind_->random() % 6) / 6.0f;
}

// Clears the device's input so that a held button or stick does not outlive the bot. The
// destructor is defined here because the header only forward-declares the types its unique_ptr
// members own.
Bot::~Bot() { engine::Input::Of(*device_).ResetAll(); }

Navigator& Bot::Legs() { return mind_->navigator; }

void Bot::Update(float dt) {
  mind_->now += static_cast<double>(dt);
  untilThink_ -= dt;
  if (untilThink_ <= 0.0f) {
    // Adding the interval instead of resetting it keeps the average rate. After a long frame of
    // 0.25 s from 0, the counter stands at -0.15, so the bot thinks again on the next frames until
    // it has caught up, once per frame.
    untilThink_ += kThinkSeconds;
    FindScene();
    Think();
  }
  Drive(dt);
}

void Bot::FindScene() {
  if (scene_) return;
  const engine::GameObject* object = device_->world().Find(engine::kMapDescriptorObject);
  auto* descriptor = object != nullptr ? object->GetComponent<engine::MapSceneDescriptor>() : nullptr;
  if (descriptor == nullptr) {
    if (grid_) {
      // The navigator and the mind hold plain pointers to the grid, so both are cleared before the
      // grid is freed.
      mind_->navigator.SetGrid(nullptr, nullptr);
      mind_->grid = nullptr;
      grid_.reset();
    }
    return;
  }
  const engine::PhysicsWorld& physics = engine::DevicePhysics::Of(*device_).world();
  auto grid = std::make_unique<NavGrid>(NavGrid::Build(descriptor->map(), physics));
  // The scene's colliders may not be in the physics world yet: try again later.
  if (grid->WalkableCount() == 0) return;
  scene_ = descriptor;
  grid_ = std::move(grid);
  mind_->grid = grid_.get();
  mind_->navigator.SetGrid(grid_.get(), &physics);
}

void Bot::Think() {
  BotMind& mind = *mind_;
  mind.senses.BeginThink();
  // Every decision starts from an empty intent, so a strategy must set again whatever it wants to
  // continue, such as firing.
  mind.intent = BotIntent{};
  PlayerNetworkController* me = BotSenses::Me();
  const movement::MyCharacter* movement = me != nullptr ? me->Movement() : nullptr;
  if (movement == nullptr || !BotSenses::Alive(*me) || !movement->CanControl()) {
    wasAlive_ = false;
    // Drive reads this handle, so clearing it makes the bot rest until a later think finds a
    // controllable character.
    mind.me.Reset();
    return;
  }
  // A new character, or one that regains life or control, starts afresh: the old route may begin
  // somewhere else entirely.
  if (mind.me.Get() != me || !wasAlive_) {
    mind.spawnedAt = mind.now;
    mind.navigator.Stop();
  }
  mind.me = me;
  wasAlive_ = true;
  mind.position = BotSenses::Position(*me);
  mind.eyes = BotSenses::Eyes(*me);

  if (roaming_) {
    const GameController* controller = GameController::Instance();
    const GameMode* mode = controller != nullptr ? controller->GameMode() : nullptr;
    const Role* role = me->Role();
    const GameType type = mode != nullptr ? mode->Settings().GameType() : GameType::DeathMatch;
    const std::string roleName = role != nullptr ? role->name : std::string();
    const int team = role != nullptr ? role->teamId : 0;
    // The strategy is replaced when the mode, role or team changes, and whatever it remembered
    // goes with it. A death alone keeps it.
    if (!strategy_ || strategyMode_ != type || strategyRole_ != roleName || strategyTeam_ != team) {
      strategy_ = MakeBotStrategy(type, roleName, team);
      strategyMode_ = type;
      strategyRole_ = roleName;
      strategyTeam_ = team;
    }
    strategy_->Think(mind);
  }
  // Both must follow the strategy, which sets the goal and the look point they work from. With
  // roaming off the intent has no look point, so the aim follows the walk.
  mind.navigator.Think(mind.position, kThinkSeconds, mind.random);
  mind.aim.Track(mind.intent.lookAt, mind.intent.lookTarget, kThinkSeconds, mind.random);
}

void Bot::Drive(float dt) {
  BotMind& mind = *mind_;
  PlayerNetworkController* me = mind.me.Get();
  const movement::MyCharacter* movement = me != nullptr ? me->Movement() : nullptr;
  // Checked again because the character can die or lose control between two thinks.
  if (movement == nullptr || !BotSenses::Alive(*me) || !movement->CanControl()) {
    Rest();
    return;
  }
  const BotIntent& intent = mind.intent;
  const glm::vec3 position = BotSenses::Position(*me);
  const glm::vec3 eyes = BotSenses::Eyes(*me);
  const Navigator::Steering steering = intent.hold ? Navigator::Steering{} : mind.navigator.Steer(position);
  const float yaw = movement->yaw();
  const float pitch = movement->pitch();
  const float radians = glm::radians(yaw);
  // Ground vectors hold x and z. At yaw 0 forward is (0, 1); at yaw 90 it is (1, 0), so a route
  // toward +x becomes a full forward push.
  const glm::vec2 forward(std::sin(radians), std::cos(radians));
  const glm::vec2 right(std::cos(radians), -std::sin(radians));
  glm::vec2 move(glm::dot(steering.direction, right), glm::dot(steering.direction, forward));
  // The strafe is already relative to the view, so it is added after the conversion. A sum of (1,
  // 1) is then scaled to about (0.71, 0.71), while shorter moves keep their length.
  if (!intent.hold) move += intent.strafe;
  if (glm::length(move) > 1.0f) move = glm::normalize(move);
  if (!mind.aim.Tracking()) mind.aim.LookAlong(steering.direction);
  const glm::vec2 turn = mind.aim.Turn(yaw, pitch, eyes, dt);

  engine::Input& input = engine::Input::Of(*device_);
  input.SetAxis(engine::Input::kHorizontal, move.x);
  input.SetAxis(engine::Input::kVertical, move.y);
  input.SetAxis(engine::Input::kMouseX, turn.x / PlayerNetworkController::kLookDegreesPerUnit);
  // Negated because a positive pitch looks down.
  input.SetAxis(engine::Input::kMouseY, -turn.y / PlayerNetworkController::kLookDegreesPerUnit);
  // The intent is just a wish to fire: the button is held once the reaction time is over and the
  // view, as it was before this frame's turn, lies on the target.
  input.SetButton(engine::Input::kFire, intent.fire && !intent.hold && mind.aim.OnTarget(yaw, pitch, eyes));
  input.SetButton(engine::Input::kRun, intent.run && !intent.hold);
  input.SetButton(engine::Input::kJump, steering.jump);
}

void Bot::Rest() {
  engine::Input& input = engine::Input::Of(*device_);
  for (const std::string_view axis :
       {engine::Input::kHorizontal, engine::Input::kVertical, engine::Input::kMouseX, engine::Input::kMouseY}) {
    input.SetAxis(axis, 0.0f);
  }
  for (const std::string_view button :
       {engine::Input::kFire, engine::Input::kRun, engine::Input::kJump, engine::Input::kCrouch}) {
    input.SetButton(button, false);
  }
}

}  // namespace tavro::game
