// One frame of a scene of 1,000 objects with three components each.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "platform/engine/component.h"
#include "platform/engine/device.h"
#include "platform/engine/game_object.h"

namespace tavro::engine {
namespace {

class Ticker : public Component {
 public:
  std::uint64_t ticks = 0;

 private:
  void Update() override { ++ticks; }
};

// A component with no per-frame hooks: should cost nothing per frame.
class Passive : public Component {};

void BuildScene(Device& device, int objects, bool allUpdate) {
  for (int i = 0; i < objects; ++i) {
    GameObject& object = device.CreateObject("object");
    object.AddComponent<Ticker>();
    if (allUpdate) {
      object.AddComponent<Ticker>();
      object.AddComponent<Ticker>();
    } else {
      object.AddComponent<Passive>();
      object.AddComponent<Passive>();
    }
  }
  device.Step(1.0 / 60.0);  // Start everything and drop hooks that are not overridden
}

void BM_Step_1000Objects_3UpdatingComponents(benchmark::State& state) {
  Device device;
  BuildScene(device, 1000, true);
  for (auto _ : state) device.Step(1.0 / 60.0);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Step_1000Objects_3UpdatingComponents)->Unit(benchmark::kMicrosecond);

void BM_Step_1000Objects_1UpdatingComponent(benchmark::State& state) {
  Device device;
  BuildScene(device, 1000, false);
  for (auto _ : state) device.Step(1.0 / 60.0);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Step_1000Objects_1UpdatingComponent)->Unit(benchmark::kMicrosecond);

void BM_Step_EmptyDevice(benchmark::State& state) {
  Device device;
  for (auto _ : state) device.Step(1.0 / 60.0);
}
BENCHMARK(BM_Step_EmptyDevice)->Unit(benchmark::kNanosecond);

}  // namespace
}  // namespace tavro::engine
