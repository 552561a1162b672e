// Ray queries against an arena: a floor, four walls and 40 boxes of cover.
// BM_BulletRayTest is the baseline: the same arena in a plain Bullet world,
// queried with btCollisionWorld::rayTest and ClosestRayResultCallback.
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/support/bare_bullet_rays.h"
#include "platform/engine/layers.h"
#include "platform/engine/physics/physics_world.h"

namespace {

using tavro::engine::BoxShape;
using tavro::engine::ColliderDesc;
using tavro::engine::PhysicsWorld;

using ArenaBox = tavro::bench::BoxExtent;
using tavro::bench::Ray;

// Times ray queries on one arena through PhysicsWorld, as closest hit and as all hits, and through
// plain Bullet. The boxes and rays come from generators with fixed seeds, so each benchmark builds
// its own copy and still gets the same input. The PhysicsWorld loops walk the ray list and wrap at
// its end, so any number of iterations works. The length of 200 exceeds the 60 by 60 floor's
// diagonal of about 85.
constexpr float kRayLength = 200.0f;

std::vector<ArenaBox> ArenaBoxes() {
  std::vector<ArenaBox> boxes = {
      {{0, -0.5f, 0}, {60, 1, 60}},  // floor
      {{0, 3, 30.5f}, {62, 6, 1}},   // walls
      {{0, 3, -30.5f}, {62, 6, 1}}, {{30.5f, 3, 0}, {1, 6, 60}}, {{-30.5f, 3, 0}, {1, 6, 60}},
  };
  std::mt19937 random(7);
  std::uniform_real_distribution<float> place(-26.0f, 26.0f);
  std::uniform_real_distribution<float> extent(0.8f, 3.5f);
  for (int i = 0; i < 40; ++i) {
    const glm::vec3 size(extent(random), extent(random), extent(random));
    // Half the height as the center puts each box on the floor: a box 3 high is centered at 1.5
    // and its bottom is at 0.
    boxes.push_back({{place(random), size.y * 0.5f, place(random)}, size});
  }
  return boxes;
}

// Shots from head height in all directions, most of them roughly level.
std::vector<Ray> Rays() {
  std::vector<Ray> rays;
  std::mt19937 random(11);
  std::uniform_real_distribution<float> place(-28.0f, 28.0f);
  std::uniform_real_distribution<float> turn(0.0f, 6.2831853f);
  std::uniform_real_distribution<float> pitch(-0.4f, 0.2f);
  for (int i = 0; i < 4096; ++i) {
    const float yaw = turn(random);
    // The pitch is a slope and not an angle, because the horizontal part has length 1 before
    // normalizing. The range -0.4 to 0.2 therefore means about 22 degrees down to 11 degrees up.
    const glm::vec3 direction = glm::normalize(glm::vec3(std::sin(yaw), pitch(random), std::cos(yaw)));
    rays.push_back({{place(random), 1.6f, place(random)}, direction});
  }
  return rays;
}

// The arena's boxes as static colliders on one layer.
void AddArena(PhysicsWorld& world, int layer) {
  for (const ArenaBox& box : ArenaBoxes()) {
    ColliderDesc desc;
    desc.shape = BoxShape{box.size};
    desc.position = box.center;
    // The collider takes the plain layer number, while Raycast takes a mask made from it.
    desc.layer = static_cast<std::uint32_t>(layer);
    world.AddCollider(desc);
  }
}

void BM_TavroRaycast(benchmark::State& state) {
  PhysicsWorld world;
  AddArena(world, tavro::engine::layers::Ground);
  const std::vector<Ray> rays = Rays();
  std::size_t next = 0;
  std::size_t hits = 0;
  for (auto _ : state) {
    const Ray& ray = rays[next];
    next = (next + 1) % rays.size();
    const auto hit = world.Raycast(ray.origin, ray.direction, kRayLength,
                                   tavro::engine::layers::Mask(tavro::engine::layers::Ground));
    hits += hit.has_value() ? 1 : 0;
    benchmark::DoNotOptimize(hit);
  }
  // The share can stay below 1 because the arena has no ceiling. At the steepest slope of 0.2 a
  // ray climbs from 1.6 to the walls' top at 6 within 22 units.
  state.counters["hit_share"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_TavroRaycast);

void BM_TavroRaycastAll(benchmark::State& state) {
  PhysicsWorld world;
  // The query below passes no mask, and the boxes are on Default here instead of Ground.
  AddArena(world, tavro::engine::layers::Default);
  const std::vector<Ray> rays = Rays();
  std::size_t next = 0;
  for (auto _ : state) {
    const Ray& ray = rays[next];
    next = (next + 1) % rays.size();
    auto hits = world.RaycastAll(ray.origin, ray.direction, kRayLength);
    benchmark::DoNotOptimize(hits);
  }
}
BENCHMARK(BM_TavroRaycastAll);

void BM_BulletRayTest(benchmark::State& state) {
  tavro::bench::RunBareBulletRays(state, ArenaBoxes(), Rays(), kRayLength);
}
BENCHMARK(BM_BulletRayTest);

}  // namespace

BENCHMARK_MAIN();
