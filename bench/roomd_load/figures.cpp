/*
 * Turns the raw counts and round-trip times of the load workers into the figures of a run. Each
 * worker's numbers cross the process boundary as one JSON line, which ToJson writes and
 * WorkerFiguresFromJson reads back. Merge then sums the counts, pools the round trips and takes
 * percentiles over the pool. The per-client and CPU rates are worked out on demand from those
 * totals, so the caller has to fill in what Merge leaves alone, such as the CPU seconds, before
 * RunJson or RunTable prints the run.
 */
#include "bench/roomd_load/figures.h"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace tavro::roomd_load {
namespace {

using nlohmann::json;

// IPv4 and UDP headers of one datagram.
constexpr double kDatagramHeaderBytes = 28;

// Picks the value at the 1-based rank ceil(fraction * n) from samples in ascending order. With 150
// samples the p99 rank is ceil(148.5) = 149, which is index 148; below 100 samples the p99 is
// simply the largest one. `sorted` must not be empty, because the bounds of the clamp would then
// cross.
double NearestRank(const std::vector<double>& sorted, double fraction) {
  const auto rank = static_cast<std::size_t>(std::ceil(fraction * static_cast<double>(sorted.size())));
  return sorted[std::clamp<std::size_t>(rank, 1, sorted.size()) - 1];
}

// A figure that was not measured becomes null, so a reader of the JSON can tell it from a measured
// zero.
json Optional(const std::optional<double>& value) { return value ? json(*value) : json(nullptr); }

}  // namespace

Percentiles PercentilesOf(std::vector<double> samples) {
  // NearestRank needs at least one sample. The sample count of 0 tells callers that the zero times
  // are not measurements.
  if (samples.empty()) return {};
  std::sort(samples.begin(), samples.end());
  return {NearestRank(samples, 0.50), NearestRank(samples, 0.99), samples.size()};
}

double RunFigures::DownBytesPerClientPerSecond() const {
  // The negated comparison also catches a NaN window, which `windowSeconds <= 0` would let through
  // to the division.
  if (inRooms == 0 || !(windowSeconds > 0)) return 0;
  return static_cast<double>(bytesDown) / inRooms / windowSeconds;
}

double RunFigures::DownWireBytesPerClientPerSecond() const {
  if (inRooms == 0 || !(windowSeconds > 0)) return 0;
  // For example, 12,000,000 payload bytes in 60,000 datagrams carry another 1,680,000 bytes of
  // headers; for 100 clients over 10 s that makes 13,680 B/s each, against 12,000 B/s of payload.
  return (static_cast<double>(bytesDown) + kDatagramHeaderBytes * static_cast<double>(datagramsDown)) / inRooms /
         windowSeconds;
}

std::optional<double> RunFigures::ServiceCores() const {
  if (!serviceCpuSeconds || !(windowSeconds > 0)) return std::nullopt;
  // 2.5 CPU seconds over a 10 s window are 0.25 cores. A process with several busy threads can
  // come out above 1.
  return *serviceCpuSeconds / windowSeconds;
}

std::optional<double> RunFigures::CpuMsPerThousandMessages() const {
  if (!serviceCpuSeconds || messagesIn == 0) return std::nullopt;
  // CPU seconds become milliseconds and messages become thousands: 2.5 s for 50,000 messages is
  // 2500 / 50 = 50 ms per thousand.
  return *serviceCpuSeconds * 1000.0 / (static_cast<double>(messagesIn) / 1000.0);
}

std::optional<double> RunFigures::ClientsPerCore() const {
  const auto cores = ServiceCores();
  // CPU time advances in whole clock ticks, so a short or quiet window can measure exactly 0
  // cores, and then there is no ratio to give.
  if (!cores || !(*cores > 0)) return std::nullopt;
  // A linear projection from this run's load: 500 clients on 0.25 cores give 2000 per core.
  return inRooms / *cores;
}

// Combines workers that ran side by side against one service. Rooms, clients per room, processes,
// traffic and CPU seconds keep their defaults here, because only the caller knows them.
RunFigures Merge(const std::vector<WorkerFigures>& workers) {
  RunFigures run;
  std::vector<double> service;
  std::vector<double> echo;
  for (const auto& worker : workers) {
    run.clients += worker.clients;
    run.inRooms += worker.inRooms;
    run.failed += worker.failed;
    for (const auto& failure : worker.failures) {
      // Keeps the first five reasons over all workers so the report stays short; `failed` still
      // counts every failure.
      if (run.failures.size() < 5) run.failures.push_back(failure);
    }
    // The round trips themselves are pooled, since a percentile of the whole run cannot be derived
    // from the percentiles of its workers.
    service.insert(service.end(), worker.serviceRoundTripsMs.begin(), worker.serviceRoundTripsMs.end());
    echo.insert(echo.end(), worker.echoRoundTripsMs.begin(), worker.echoRoundTripsMs.end());
    run.serviceProbesSent += worker.serviceProbesSent;
    run.echoProbesSent += worker.echoProbesSent;
    run.messagesIn += worker.messagesSent;
    run.messagesOut += worker.messagesReceived;
    run.bytesDown += worker.bytesReceived;
    run.datagramsDown += worker.datagramsReceived;
    // The windows overlap in time, so the longest one counts. Adding them up would divide the
    // summed counts by too many seconds.
    run.windowSeconds = std::max(run.windowSeconds, worker.windowSeconds);
  }
  run.service = PercentilesOf(std::move(service));
  run.echo = PercentilesOf(std::move(echo));
  return run;
}

std::string ReadinessJson(const WorkerFigures& figures) {
  return json{{"inRooms", figures.inRooms}, {"failed", figures.failed}}.dump();
}

// The keys must match those WorkerFiguresFromJson asks for. dump() without an indent escapes line
// breaks inside strings, so the result stays on one line whatever a failure reason contains.
std::string ToJson(const WorkerFigures& figures) {
  return json{{"clients", figures.clients},
              {"inRooms", figures.inRooms},
              {"failed", figures.failed},
              {"failures", figures.failures},
              {"serviceRoundTripsMs", figures.serviceRoundTripsMs},
              {"echoRoundTripsMs", figures.echoRoundTripsMs},
              {"serviceProbesSent", figures.serviceProbesSent},
              {"echoProbesSent", figures.echoProbesSent},
              {"messagesSent", figures.messagesSent},
              {"messagesReceived", figures.messagesReceived},
              {"bytesReceived", figures.bytesReceived},
              {"datagramsReceived", figures.datagramsReceived},
              {"windowSeconds", figures.windowSeconds}}
      .dump();
}

// Strict on purpose: at() throws on a missing key and get_to() on a wrong type, and like a parse
// error both arrive as json::exception. A new field therefore has to be added here and in ToJson
// together.
WorkerFigures WorkerFiguresFromJson(const std::string& line) {
  try {
    const json in = json::parse(line);
    WorkerFigures figures;
    in.at("clients").get_to(figures.clients);
    in.at("inRooms").get_to(figures.inRooms);
    in.at("failed").get_to(figures.failed);
    in.at("failures").get_to(figures.failures);
    in.at("serviceRoundTripsMs").get_to(figures.serviceRoundTripsMs);
    in.at("echoRoundTripsMs").get_to(figures.echoRoundTripsMs);
    in.at("serviceProbesSent").get_to(figures.serviceProbesSent);
    in.at("echoProbesSent").get_to(figures.echoProbesSent);
    in.at("messagesSent").get_to(figures.messagesSent);
    in.at("messagesReceived").get_to(figures.messagesReceived);
    in.at("bytesReceived").get_to(figures.bytesReceived);
    in.at("datagramsReceived").get_to(figures.datagramsReceived);
    in.at("windowSeconds").get_to(figures.windowSeconds);
    return figures;
  } catch (const json::exception& error) {
    throw std::runtime_error(std::string("a load worker reported unreadable figures: ") + error.what());
  }
}

std::string RunJson(const RunFigures& run) {
  // Probes sent without a round trip back. The comparison keeps the unsigned subtraction from
  // wrapping to a huge number should there be more samples than probes sent.
  const auto lost = [](std::uint64_t sent, std::size_t back) {
    return sent > back ? sent - static_cast<std::uint64_t>(back) : 0;
  };
  return json{{"rooms", run.rooms},
              {"clientsPerRoom", run.clientsPerRoom},
              {"clients", run.clients},
              {"inRooms", run.inRooms},
              {"failed", run.failed},
              {"failures", run.failures},
              {"processes", run.processes},
              {"transformsPerSecond", run.traffic.transformsPerSecond},
              {"callsPerSecond", run.traffic.callsPerSecond},
              {"probesPerSecond", run.traffic.probesPerSecond},
              {"seconds", run.windowSeconds},
              {"serviceP50Ms", run.service.p50Ms},
              {"serviceP99Ms", run.service.p99Ms},
              {"serviceSamples", run.service.samples},
              {"serviceProbesLost", lost(run.serviceProbesSent, run.service.samples)},
              {"echoP50Ms", run.echo.p50Ms},
              {"echoP99Ms", run.echo.p99Ms},
              {"echoSamples", run.echo.samples},
              {"echoProbesLost", lost(run.echoProbesSent, run.echo.samples)},
              {"addedP50Ms", run.AddedP50Ms()},
              {"addedP99Ms", run.AddedP99Ms()},
              {"messagesInPerSecond", static_cast<double>(run.messagesIn) / run.windowSeconds},
              {"messagesOutPerSecond", static_cast<double>(run.messagesOut) / run.windowSeconds},
              {"serviceCpuSeconds", Optional(run.serviceCpuSeconds)},
              {"serviceCores", Optional(run.ServiceCores())},
              {"serviceCpuMsPerThousandMessages", Optional(run.CpuMsPerThousandMessages())},
              {"clientsPerCore", Optional(run.ClientsPerCore())},
              {"downBytesPerClientPerSecond", run.DownBytesPerClientPerSecond()},
              {"downWireBytesPerClientPerSecond", run.DownWireBytesPerClientPerSecond()}}
      .dump();
}

std::string RunTable(const RunFigures& run) {
  std::string out;
  out += fmt::format(
      "{} rooms x {} clients ({} in rooms, {} failed) over {} processes; per client {:g} transforms/s, {:g} calls/s, "
      "{:g} probes/s; {:g} s measured after {:g} s warm-up\n",
      run.rooms, run.clientsPerRoom, run.inRooms, run.failed, run.processes, run.traffic.transformsPerSecond,
      run.traffic.callsPerSecond, run.traffic.probesPerSecond, run.windowSeconds, run.traffic.warmupSeconds);
  for (const auto& failure : run.failures) out += fmt::format("  failed: {}\n", failure);
  out += fmt::format("{:<28} {:>9} {:>9} {:>9} {:>7}\n", "round trip", "p50 ms", "p99 ms", "samples", "lost");
  const auto row = [&](const char* name, const Percentiles& figures, std::uint64_t sent) {
    const auto lost = sent > figures.samples ? sent - figures.samples : 0;
    out += fmt::format("{:<28} {:>9.3f} {:>9.3f} {:>9} {:>7}\n", name, figures.p50Ms, figures.p99Ms, figures.samples,
                       lost);
  };
  row("through the service", run.service, run.serviceProbesSent);
  row("bare UDP echo (baseline)", run.echo, run.echoProbesSent);
  // This is the difference between two percentiles, not a percentile of paired differences, so it
  // can come out negative when the echo happens to be slower.
  out += fmt::format("{:<28} {:>9.3f} {:>9.3f}   (target p99 <= 2 ms)\n", "added by the service", run.AddedP50Ms(),
                     run.AddedP99Ms());
  out += fmt::format("messages: {:.0f}/s into the service, {:.0f}/s out of it\n",
                     static_cast<double>(run.messagesIn) / run.windowSeconds,
                     static_cast<double>(run.messagesOut) / run.windowSeconds);
  // ServiceCores() has a value only if CPU time was measured over a positive window. The other two
  // figures can still be missing, with no messages or 0 cores, and then print as 0.
  if (const auto cores = run.ServiceCores()) {
    out += fmt::format(
        "service CPU: {:.3f} cores, {:.3f} ms per 1000 messages in; {:.0f} clients per core (target >= 2000, and "
        "1000 clients on <= 0.5 cores)\n",
        *cores, run.CpuMsPerThousandMessages().value_or(0), run.ClientsPerCore().value_or(0));
  } else {
    out += "service CPU: not measured (give --service-pid with --target)\n";
  }
  out +=
      fmt::format("down per client: {:.0f} B/s UDP payload, {:.0f} B/s with IP and UDP headers (target <= 16 KB/s)\n",
                  run.DownBytesPerClientPerSecond(), run.DownWireBytesPerClientPerSecond());
  return out;
}

}  // namespace tavro::roomd_load
