// The hit check of one shot in the arena with ten characters: the shot ray
// through the engine's physics plus the hit-zone lookup, against a bare
// Bullet closest-hit ray on the same boxes (BM_BulletShotRay).
#include <cmath>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>
#include <glm/geometric.hpp>

#include "bench/support/bare_bullet_rays.h"
#include "game/combat/hit_box.h"
#include "game/combat/weapon_hit_check.h"
#include "platform/engine/device.h"
#include "platform/engine/game_object.h"
#include "platform/engine/layers.h"
#include "platform/engine/physics/collider.h"
#include "platform/engine/physics/device_physics.h"
#include "platform/engine/transform.h"

namespace {

namespace engine = tavro::engine;
namespace layers = tavro::engine::layers;
using Shot = tavro::bench::Ray;

// Builds one fixed set of boxes and one fixed list of rays, then times two ways of tracing them.
// The engine benchmark turns each box into a game object with a collider, while the Bullet one
// keeps only center and size. The rays are aimed at the characters' body boxes, so the boxes have
// to exist before the rays can be made. The engine scene is built before its timed loop starts.
struct Box {
  glm::vec3 center;
  glm::vec3 size;
  int layer;
  bool zone;
};

// Longer than the 40 by 40 floor's diagonal of about 57, so range does not cut a shot short inside
// the walls.
constexpr float kShotDistance = 200.0f;
constexpr int kCharacters = 10;

// The arena's floor, walls and cover, and four hit zones per character.
std::vector<Box> ArenaWithCharacters() {
  std::vector<Box> boxes = {
      {{0, -0.25f, 0}, {40, 0.5f, 40}, layers::Ground, false},
      {{0, 2.5f, -20.25f}, {41, 5, 0.5f}, layers::Ground, false},
      {{0, 2.5f, 20.25f}, {41, 5, 0.5f}, layers::Ground, false},
      {{-20.25f, 2.5f, 0}, {0.5f, 5, 40}, layers::Ground, false},
      {{20.25f, 2.5f, 0}, {0.5f, 5, 40}, layers::Ground, false},
      {{0, 0.5f, 0}, {6, 1, 6}, layers::Ground, false},
  };
  for (const glm::vec3 crate : {glm::vec3(-10, 0.75f, -10), glm::vec3(10, 0.75f, -10), glm::vec3(-10, 0.75f, 10),
                                glm::vec3(10, 0.75f, 10), glm::vec3(0, 0.75f, -12), glm::vec3(0, 0.75f, 12)}) {
    boxes.push_back({crate, {2, 1.5f, 2}, layers::Ground, false});
  }
  // Each benchmark calls this function for itself, and the fixed seed gives both the same
  // characters.
  std::mt19937 random(5);
  std::uniform_real_distribution<float> place(-17.0f, 17.0f);
  for (int i = 0; i < kCharacters; ++i) {
    const glm::vec3 feet(place(random), 0.0f, place(random));
    boxes.push_back({feet + glm::vec3(0, 1.62f, 0), {0.26f, 0.3f, 0.26f}, layers::RemotePlayer, true});
    // Shots() finds the body box by this 0.7 height, so the two must change together.
    boxes.push_back({feet + glm::vec3(0, 1.12f, 0), {0.5f, 0.7f, 0.3f}, layers::RemotePlayer, true});
    boxes.push_back({feet + glm::vec3(0, 0.39f, 0), {0.42f, 0.78f, 0.26f}, layers::RemotePlayer, true});
    boxes.push_back({feet + glm::vec3(0, 1.05f, 0), {0.95f, 0.14f, 0.14f}, layers::RemotePlayer, true});
  }
  return boxes;
}

// Shots from head height toward the characters' bodies, with some spread.
std::vector<Shot> Shots(const std::vector<Box>& boxes) {
  std::vector<glm::vec3> bodies;
  for (const Box& box : boxes) {
    // The exact float comparison works because both sides come from the literal 0.7f. If nothing
    // matched, the modulo below would divide by zero.
    if (box.zone && box.size.y == 0.7f) bodies.push_back(box.center);
  }
  std::vector<Shot> shots;
  std::mt19937 random(11);
  std::uniform_real_distribution<float> place(-18.0f, 18.0f);
  std::uniform_real_distribution<float> spread(-0.05f, 0.05f);
  for (int i = 0; i < 4096; ++i) {
    // A height of 1.6 is just above the crates' tops at 1.5, so no shot starts inside cover.
    const glm::vec3 origin(place(random), 1.6f, place(random));
    const glm::vec3 target = bodies[static_cast<std::size_t>(i) % bodies.size()];
    // The spread is added to a unit vector, so it acts as an angle: 0.05 sideways is about 2.9
    // degrees at any range. The sum no longer has length 1 and is normalized again.
    shots.push_back({origin, glm::normalize(glm::normalize(target - origin) +
                                            glm::vec3(spread(random), spread(random), spread(random)))});
  }
  return shots;
}

void BM_ShotHitCheck(benchmark::State& state) {
  engine::Device device;
  engine::Device::Scope scope(device);
  const std::vector<Box> boxes = ArenaWithCharacters();
  for (const Box& box : boxes) {
    engine::GameObject& object = device.CreateObject(box.zone ? "Zone" : "Cover");
    object.SetLayer(box.layer);
    object.transform().SetPosition(box.center);
    auto& collider = object.AddComponent<engine::BoxCollider>();
    collider.SetSize(box.size);
    if (box.zone) {
      collider.SetIsTrigger(true);
      object.AddComponent<tavro::game::HitBox>();
    }
  }
  // Has to follow the placing of all objects and precede the first ray. Nothing moves afterwards,
  // so once is enough.
  engine::DevicePhysics::Of(device).SyncTransforms();
  const std::uint32_t mask = layers::MaskOf(layers::Default, layers::Ground, layers::RemotePlayer);
  const std::vector<Shot> shots = Shots(boxes);
  std::size_t next = 0;
  std::size_t zoneHits = 0;
  for (auto _ : state) {
    const Shot& shot = shots[next];
    next = (next + 1) % shots.size();
    const auto hit = tavro::game::TraceShot(shot.origin, shot.direction, kShotDistance, mask);
    // Misses and hits on cover both add 0, and hitBox is read only when there is a hit.
    zoneHits += hit && hit->hitBox != nullptr ? 1 : 0;
    benchmark::DoNotOptimize(hit);
  }
  state.counters["zone_share"] = static_cast<double>(zoneHits) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_ShotHitCheck);

void BM_BulletShotRay(benchmark::State& state) {
  const std::vector<Box> boxes = ArenaWithCharacters();
  std::vector<tavro::bench::BoxExtent> extents;
  // Layer and zone flag are dropped here, so Bullet gets plain boxes.
  for (const Box& box : boxes) extents.push_back({box.center, box.size});
  tavro::bench::RunBareBulletRays(state, extents, Shots(boxes), kShotDistance);
}
BENCHMARK(BM_BulletShotRay);

}  // namespace

BENCHMARK_MAIN();
