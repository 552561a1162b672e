#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>
#include <fmt/format.h>

#include "apps/tavro/commands.h"
#include "platform/engine/content/content_error.h"
#include "platform/engine/content/content_registry.h"
#include "platform/engine/content/map_scene.h"
#include "platform/engine/content/map_scene_data.h"
#include "platform/engine/device.h"
#include "platform/engine/game_object.h"
#include "platform/engine/layers.h"
#include "platform/engine/physics/collider.h"
#include "platform/engine/physics/physics.h"
#include "platform/engine/physics/rigidbody.h"
#include "platform/engine/scenes.h"
#include "platform/engine/time.h"
#include "platform/engine/transform.h"

namespace tavro::app {
namespace {

struct DemoOptions {
  std::string contentDir = "content";
  std::string map = "Arena";
  int bodies = 4;
  double seconds = 3.0;
};

void PrintVec(const char* label, const glm::vec3& v) { fmt::print("{} ({:.2f}, {:.2f}, {:.2f})", label, v.x, v.y, v.z); }

// Loads a map scene headless, drops a few balls from the first spawn points,
// steps the world and casts rays, printing what happened.
void RunPhysicsDemo(const DemoOptions& options) {
  const engine::LoadedContent content = engine::LoadAllContent(options.contentDir);
  const auto& maps = content.Get<engine::MapCatalogue>();
  const auto map = maps.Find(options.map);
  if (!map) throw std::runtime_error(fmt::format("demo: no map called \"{}\" in {}", options.map, options.contentDir));

  engine::Device device(engine::DeviceOptions{.name = "demo"});
  engine::Device::Scope current(device);
  engine::RegisterMapScenes(device.scenes(), maps);
  device.LoadScene(map->mapName);
  device.Step(1.0 / 60.0);
  fmt::print("scene \"{}\" ({}): {} static boxes, {} random spawn points\n", device.ActiveSceneName(),
             map->displayName, map->geometry.size(), map->spawns.randomSpawnPoints.size());

  std::vector<engine::GameObject*> balls;
  for (int i = 0; i < options.bodies; ++i) {
    const auto& spawn = map->spawns.randomSpawnPoints[static_cast<std::size_t>(i) % map->spawns.randomSpawnPoints.size()];
    auto& ball = device.CreateObject(fmt::format("Ball{}", i));
    ball.transform().SetPosition(spawn.position + glm::vec3(0.0f, 4.0f + static_cast<float>(i), 0.0f));
    ball.AddComponent<engine::SphereCollider>().SetRadius(0.3f);
    ball.AddComponent<engine::Rigidbody>();
    balls.push_back(&ball);
    PrintVec(fmt::format("drop {} from", ball.name()).c_str(), ball.transform().position());
    fmt::print("\n");
  }

  const double dt = 1.0 / 60.0;
  for (double t = 0.0; t < options.seconds; t += dt) device.Step(dt);

  for (const auto* ball : balls) {
    PrintVec(fmt::format("{} rests at", ball->name()).c_str(), ball->transform().position());
    fmt::print("\n");
  }

  const std::uint32_t groundMask = engine::layers::Mask(engine::layers::Ground);
  for (const auto& spawn : map->spawns.randomSpawnPoints) {
    const glm::vec3 origin = spawn.position + glm::vec3(0.0f, 1.0f, 0.0f);
    const auto hit = engine::Physics::Raycast(origin, glm::vec3(0.0f, -1.0f, 0.0f), 50.0f, groundMask);
    PrintVec("ray down from", origin);
    if (hit) {
      fmt::print(" hits \"{}\" at {:.2f} m\n", hit->collider->gameObject().name(), hit->distance);
    } else {
      fmt::print(" hits nothing\n");
    }
  }
  fmt::print("stepped {} frames, {:.2f} s of game time\n", device.clock().frameCount(), device.clock().time());
}

}  // namespace

void AddDemoCommand(CLI::App& app) {
  auto options = std::make_shared<DemoOptions>();
  CLI::App* demo = app.add_subcommand("demo", "Run the headless demo and print what it did");
  demo->add_option("--content", options->contentDir, "The content folder")->capture_default_str();
  demo->add_option("--map", options->map, "The map scene to load")->capture_default_str();
  demo->add_option("--bodies", options->bodies, "How many balls to drop")->capture_default_str()->check(CLI::Range(1, 100));
  demo->add_option("--seconds", options->seconds, "Game time to simulate")->capture_default_str()->check(CLI::Range(0.1, 600.0));
  demo->callback([options] {
    try {
      RunPhysicsDemo(*options);
    } catch (const engine::ContentError& error) {
      fmt::print(stderr, "{}\n", error.what());
      throw CLI::RuntimeError(engine::kContentErrorExitCode);
    }
  });
}

}  // namespace tavro::app
