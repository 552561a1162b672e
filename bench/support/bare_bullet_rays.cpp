/*
 * Builds a static Bullet collision world from the boxes once, then times one closest-hit ray query
 * per benchmark iteration and reports the share that hit. Setup and teardown stay outside the
 * timed loop. The world only borrows its shapes and objects, so the two vectors own them while it
 * is in use.
 */
#include "bench/support/bare_bullet_rays.h"

#include <cstddef>
#include <memory>

#include <btBulletCollisionCommon.h>

namespace tavro::bench {
namespace {

btVector3 ToBt(const glm::vec3& v) { return btVector3(v.x, v.y, v.z); }

}  // namespace

void RunBareBulletRays(benchmark::State& state, const std::vector<BoxExtent>& boxes, const std::vector<Ray>& rays,
                       float length) {
  btDefaultCollisionConfiguration configuration;
  btCollisionDispatcher dispatcher(&configuration);
  btDbvtBroadphase broadphase;
  btCollisionWorld world(&dispatcher, &broadphase, &configuration);
  std::vector<std::unique_ptr<btBoxShape>> shapes;
  std::vector<std::unique_ptr<btCollisionObject>> objects;
  for (const BoxExtent& box : boxes) {
    // Bullet boxes take half extents: a size of 4 reaches 2 to each side of the center.
    shapes.push_back(std::make_unique<btBoxShape>(ToBt(box.size * 0.5f)));
    objects.push_back(std::make_unique<btCollisionObject>());
    objects.back()->setCollisionShape(shapes.back().get());
    objects.back()->setWorldTransform(btTransform(btQuaternion::getIdentity(), ToBt(box.center)));
    world.addCollisionObject(objects.back().get());
  }
  std::size_t next = 0;
  std::size_t hits = 0;
  for (auto _ : state) {
    const Ray& ray = rays[next];
    // Three rays run as 0, 1, 2, then 0 again; `rays` must not be empty.
    next = (next + 1) % rays.size();
    const btVector3 from = ToBt(ray.origin);
    const btVector3 to = ToBt(ray.origin + ray.direction * length);
    btCollisionWorld::ClosestRayResultCallback callback(from, to);
    world.rayTest(from, to, callback);
    hits += callback.hasHit() ? 1 : 0;
    benchmark::DoNotOptimize(callback.m_hitPointWorld);
  }
  state.counters["hit_share"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
  // The vectors, declared after the world, are destroyed before it, so the objects must leave it
  // first.
  for (auto& object : objects) world.removeCollisionObject(object.get());
}

}  // namespace tavro::bench
