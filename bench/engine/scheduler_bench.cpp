// Delayed calls: the engine's scheduler beside a bare binary heap
// (std::priority_queue) of the same callbacks.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <functional>
#include <queue>
#include <random>
#include <vector>

#include "platform/engine/delay_queue.h"
#include "platform/engine/device.h"

namespace tavro::engine {
namespace {

// Times the same 100,000 delayed calls through a bare heap, the engine's DelayQueue and a whole
// Device. All of them read one shared list of delays, and each callback only bumps a counter, so
// the difference lies in the scheduling. The containers are created inside the timed loop, so
// filling and destroying them counts too. The frame variants move a clock on by kFrame until
// nothing is left to fire.
constexpr int kCalls = 100'000;
constexpr double kSpanSeconds = 10.0;
constexpr double kFrame = 1.0 / 60.0;

// Filled once on first use and then shared, so every benchmark gets identical delays in the same
// order.
const std::vector<double>& Delays() {
  static const std::vector<double> delays = [] {
    std::mt19937 random(42);
    std::uniform_real_distribution<double> within(0.0, kSpanSeconds);
    std::vector<double> out(kCalls);
    for (double& d : out) d = within(random);
    return out;
  }();
  return delays;
}

struct BareEntry {
  double due;
  std::function<void()> action;
};
// std::priority_queue keeps its largest element on top, so the comparison is reversed to bring up
// the earliest. With due times 2 and 5, the entry due at 5 ranks lower and 2 comes out first.
struct BareLater {
  bool operator()(const BareEntry& a, const BareEntry& b) const { return a.due > b.due; }
};
using BareHeap = std::priority_queue<BareEntry, std::vector<BareEntry>, BareLater>;

// Schedule every call, then fire them all in one pass.
void BM_BareHeap_AllAtOnce(benchmark::State& state) {
  const auto& delays = Delays();
  std::uint64_t fired = 0;
  for (auto _ : state) {
    BareHeap heap;
    for (double d : delays) heap.push(BareEntry{d, [&fired] { ++fired; }});
    while (!heap.empty()) {
      // top() gives only const access, and the cast allows a move instead of a copy of the
      // function. Only action is moved out; due stays intact, so pop() can still order the heap.
      std::function<void()> action = std::move(const_cast<BareEntry&>(heap.top()).action);
      heap.pop();
      action();
    }
  }
  benchmark::DoNotOptimize(fired);
  state.SetItemsProcessed(state.iterations() * kCalls);
}
BENCHMARK(BM_BareHeap_AllAtOnce)->Unit(benchmark::kMillisecond);

void BM_DelayQueue_AllAtOnce(benchmark::State& state) {
  const auto& delays = Delays();
  std::uint64_t fired = 0;
  for (auto _ : state) {
    DelayQueue queue;
    for (double d : delays) queue.Schedule(0.0, d, [&fired] { ++fired; });
    // The delays are drawn from below kSpanSeconds, so a single pass at that time reaches them
    // all.
    queue.RunDue(kSpanSeconds);
  }
  benchmark::DoNotOptimize(fired);
  state.SetItemsProcessed(state.iterations() * kCalls);
}
BENCHMARK(BM_DelayQueue_AllAtOnce)->Unit(benchmark::kMillisecond);

// Schedule every call, then fire them frame by frame at 60 fps.
void BM_BareHeap_Frames(benchmark::State& state) {
  const auto& delays = Delays();
  std::uint64_t fired = 0;
  for (auto _ : state) {
    BareHeap heap;
    for (double d : delays) heap.push(BareEntry{d, [&fired] { ++fired; }});
    // A call fires on the first frame at or after its due time: one due at 0.02 waits through 0
    // and 0.0167 and fires at 0.0333. The ten seconds take about 600 frames, with some 167 calls
    // in each.
    for (double now = 0.0; !heap.empty(); now += kFrame) {
      while (!heap.empty() && heap.top().due <= now) {
        std::function<void()> action = std::move(const_cast<BareEntry&>(heap.top()).action);
        heap.pop();
        action();
      }
    }
  }
  benchmark::DoNotOptimize(fired);
  state.SetItemsProcessed(state.iterations() * kCalls);
}
BENCHMARK(BM_BareHeap_Frames)->Unit(benchmark::kMillisecond);

void BM_DelayQueue_Frames(benchmark::State& state) {
  const auto& delays = Delays();
  std::uint64_t fired = 0;
  for (auto _ : state) {
    DelayQueue queue;
    for (double d : delays) queue.Schedule(0.0, d, [&fired] { ++fired; });
    for (double now = 0.0; queue.pending() > 0; now += kFrame) queue.RunDue(now);
  }
  benchmark::DoNotOptimize(fired);
  state.SetItemsProcessed(state.iterations() * kCalls);
}
BENCHMARK(BM_DelayQueue_Frames)->Unit(benchmark::kMillisecond);

// The whole path a game uses: Device::Delay and stepping the device.
void BM_DeviceDelay_Frames(benchmark::State& state) {
  const auto& delays = Delays();
  std::uint64_t fired = 0;
  for (auto _ : state) {
    Device device;
    // The delay is narrowed to float here, so due times can differ by rounding from those in the
    // other benchmarks.
    for (double d : delays) device.Delay(static_cast<float>(d), [&fired] { ++fired; });
    while (device.delays().pending() > 0) device.Step(kFrame);
  }
  benchmark::DoNotOptimize(fired);
  state.SetItemsProcessed(state.iterations() * kCalls);
}
BENCHMARK(BM_DeviceDelay_Frames)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tavro::engine
