// Cost of a call through the realtime stack, beside plain msgpack-cxx doing
// the least the same job needs.
#include "platform/realtime/realtime_client.h"
#include "platform/realtime/sim_client_transport.h"
#include "protocol/codec.h"
#include "protocol/sim_network.h"
#include "services/roomd/sim_host.h"

#include <benchmark/benchmark.h>
#include <msgpack.hpp>

#include <array>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tavro {
namespace {

constexpr int kReceivers = 9;
constexpr int kView = 1001;

// A hit as the game sends it: damage, weapon, attacker, hit point, headshot.
protocol::RpcArgs TypicalArgs() {
  return {35, std::string("AK47"), protocol::PlayerRef{2}, glm::vec3(1.5f, 0.25f, -3.0f), true};
}

protocol::RpcCall TypicalCall() {
  return {2, 1234.5, protocol::RpcTarget::Others, 0, kView, "DoDamage", TypicalArgs()};
}

// The same values as a plain msgpack-cxx tuple.
using RawArgs = std::tuple<int, std::string, int, std::array<float, 3>, bool>;
using RawCall = std::tuple<int, double, int, int, int, std::string, RawArgs>;

RawCall TypicalRaw() {
  return {2, 1234.5, 1, 0, kView, "DoDamage", RawArgs{35, "AK47", 2, {1.5f, 0.25f, -3.0f}, true}};
}

// ---- fan-out: one sender, nine receivers, all through the in-process transport ----

struct FanOut {
  protocol::SimNetwork network{1};
  std::unique_ptr<roomd::SimHost> host;
  std::vector<std::unique_ptr<realtime::RealtimeClient>> clients;
  double now = 0;
  std::int64_t delivered = 0;

  FanOut() {
    roomd::RoomServiceSettings settings;
    settings.verifyTickets = false;
    // The limits are not what is measured here.
    settings.peerMessagesPerSecond = std::numeric_limits<double>::max();
    settings.peerBytesPerSecond = std::numeric_limits<double>::max();
    settings.roomMessagesPerSecond = std::numeric_limits<double>::max();
    host = std::make_unique<roomd::SimHost>(network, network.AddEndpoint("roomd"), settings);
    const int service = host->Endpoint();
    for (int i = 0; i <= kReceivers; ++i) {
      const int endpoint = network.AddEndpoint("device");
      auto client = std::make_unique<realtime::RealtimeClient>([this, endpoint, service] {
        return std::make_unique<realtime::SimClientTransport>(network, endpoint, service);
      });
      client->SetNickName("P" + std::to_string(i));
      client->SetUserId("P" + std::to_string(i));
      client->SetAppVersion("v1");
      client->Connect();
      client->RegisterRpc(kView, "DoDamage", [this](const protocol::RpcArgs& args, const realtime::RpcInfo&) {
        benchmark::DoNotOptimize(args.data());
        ++delivered;
      });
      clients.push_back(std::move(client));
    }
    Pump([&] { return std::all_of(clients.begin(), clients.end(), [](auto& c) { return c->IsConnectedAndReady(); }); });
    clients[0]->CreateRoom("Bench", {});
    Pump([&] { return clients[0]->InRoom(); });
    for (int i = 1; i <= kReceivers; ++i) clients[i]->JoinRoom("Bench");
    Pump([&] { return clients[0]->CurrentRoom()->PlayerCount() == kReceivers + 1; });
    Pump([&] { return std::all_of(clients.begin(), clients.end(), [](auto& c) { return c->InRoom(); }); });
  }

  void Step() {
    now += 0.001;
    network.Advance(now);
    host->Step(now);
    network.Advance(now);
    for (auto& client : clients) client->Service(now);
  }

  template <typename Done>
  void Pump(Done done) {
    for (int i = 0; i < 10000 && !done(); ++i) Step();
  }
};

// Deliveries as items, and the time per delivery as the ns_per_delivery counter.
void ReportDeliveries(benchmark::State& state, std::int64_t delivered) {
  state.SetItemsProcessed(delivered);
  state.counters["ns_per_delivery"] =
      benchmark::Counter(static_cast<double>(delivered), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_CallFannedOutToNine(benchmark::State& state) {
  FanOut fan;
  realtime::RealtimeClient& sender = *fan.clients[0];
  const protocol::RpcArgs args = TypicalArgs();
  for (auto _ : state) {
    sender.Rpc(kView, "DoDamage", protocol::RpcTarget::Others, args);
    sender.Flush();
    fan.Step();
  }
  if (fan.delivered != static_cast<std::int64_t>(state.iterations()) * kReceivers) {
    state.SkipWithError("not every call reached every receiver");
  }
  ReportDeliveries(state, fan.delivered);
}

void BM_BaselinePackOnceCopyNine(benchmark::State& state) {
  const RawCall call = TypicalRaw();
  msgpack::sbuffer buffer;
  std::array<std::vector<char>, kReceivers> copies;
  std::int64_t delivered = 0;
  for (auto _ : state) {
    buffer.clear();
    msgpack::pack(buffer, call);
    for (auto& copy : copies) {
      copy.assign(buffer.data(), buffer.data() + buffer.size());
      benchmark::DoNotOptimize(copy.data());
    }
    delivered += kReceivers;
  }
  ReportDeliveries(state, delivered);
}

// A second, clearly different baseline: the least a fan-out needs when every
// receiver decodes what it got, as each device does. Pack once with
// msgpack-cxx, copy nine times, unpack and convert every copy.
void BM_BaselinePackOnceDecodeAtNine(benchmark::State& state) {
  const RawCall call = TypicalRaw();
  msgpack::sbuffer buffer;
  std::array<std::vector<char>, kReceivers> copies;
  std::int64_t delivered = 0;
  for (auto _ : state) {
    buffer.clear();
    msgpack::pack(buffer, call);
    for (auto& copy : copies) {
      copy.assign(buffer.data(), buffer.data() + buffer.size());
      const msgpack::object_handle handle = msgpack::unpack(copy.data(), copy.size());
      auto decoded = handle.get().as<RawCall>();
      benchmark::DoNotOptimize(decoded);
    }
    delivered += kReceivers;
  }
  ReportDeliveries(state, delivered);
}

// ---- codec round trip of one call ----

void BM_CodecRoundTrip(benchmark::State& state) {
  const protocol::Message call = TypicalCall();
  protocol::Bytes bytes;
  for (auto _ : state) {
    protocol::Encode(call, bytes);
    auto decoded = protocol::Decode(bytes);
    benchmark::DoNotOptimize(decoded);
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_BaselineMsgpackRoundTrip(benchmark::State& state) {
  const RawCall call = TypicalRaw();
  msgpack::sbuffer buffer;
  for (auto _ : state) {
    buffer.clear();
    msgpack::pack(buffer, call);
    const msgpack::object_handle handle = msgpack::unpack(buffer.data(), buffer.size());
    auto decoded = handle.get().as<RawCall>();
    benchmark::DoNotOptimize(decoded);
  }
  state.SetItemsProcessed(state.iterations());
}

}  // namespace
}  // namespace tavro

// `--iterations=N` runs each benchmark exactly N times, once. Instruction
// counts under `valgrind --tool=callgrind --toggle-collect='*BM_<name>*'` then
// repeat exactly; the difference of two such runs over the difference of
// their N is the cost of one iteration without the set-up.
int main(int argc, char** argv) {
  using Function = void (*)(benchmark::State&);
  const std::pair<const char*, Function> benchmarks[] = {
      {"BM_CallFannedOutToNine", tavro::BM_CallFannedOutToNine},
      {"BM_BaselinePackOnceCopyNine", tavro::BM_BaselinePackOnceCopyNine},
      {"BM_BaselinePackOnceDecodeAtNine", tavro::BM_BaselinePackOnceDecodeAtNine},
      {"BM_CodecRoundTrip", tavro::BM_CodecRoundTrip},
      {"BM_BaselineMsgpackRoundTrip", tavro::BM_BaselineMsgpackRoundTrip},
  };
  std::int64_t fixedIterations = 0;
  std::vector<char*> rest;
  for (int i = 0; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg.starts_with("--iterations=")) {
      fixedIterations = std::stoll(std::string(arg.substr(13)));
    } else {
      rest.push_back(argv[i]);
    }
  }
  for (const auto& [name, function] : benchmarks) {
    auto* registered = benchmark::RegisterBenchmark(name, function);
    if (fixedIterations > 0) registered->Iterations(fixedIterations);
  }
  int restCount = static_cast<int>(rest.size());
  benchmark::Initialize(&restCount, rest.data());
  if (benchmark::ReportUnrecognizedArguments(restCount, rest.data())) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
