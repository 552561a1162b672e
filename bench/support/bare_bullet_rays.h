#pragma once

#include <vector>

#include <benchmark/benchmark.h>
#include <glm/vec3.hpp>

namespace tavro::bench {

struct BoxExtent {
  glm::vec3 center;
  glm::vec3 size;
};

struct Ray {
  glm::vec3 origin;
  glm::vec3 direction;  // unit length
};

// The baseline the engine's ray queries are measured against: the boxes as
// static objects of a plain Bullet collision world, and each iteration one
// of the rays (in turn) through btCollisionWorld::rayTest with a
// ClosestRayResultCallback, `length` units long. Reports "hit_share".
void RunBareBulletRays(benchmark::State& state, const std::vector<BoxExtent>& boxes, const std::vector<Ray>& rays,
                       float length);

}  // namespace tavro::bench
