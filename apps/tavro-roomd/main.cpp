// tavro-roomd: the room service over ENet (UDP).
#include "protocol/host_port.h"
#include "protocol/session_ticket.h"
#include "services/roomd/enet_host.h"
#include "services/roomd/metrics_listener.h"
#include "services/roomd/play_outbox.h"
#include "services/roomd/play_report_worker.h"
#include "services/roomd/service_metrics.h"

#include <httplib.h>
#include <spdlog/spdlog.h>
#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>

namespace {

// Set by the signal handler and handed to host.Run, which takes it as its stop flag.
std::atomic<bool> stopRequested{false};

// Storing to the atomic is all the handler does, because little else is allowed inside a signal
// handler. The logging and shutdown happen in main after Run returns.
void RequestStop(int) { stopRequested.store(true); }

// Strips blanks and line ends from both ends. For "  key\n" first is 2 and last is 4, so three
// characters from position 2 are kept. Text that is empty or all blank has no first character and
// gives an empty string.
std::string Trimmed(std::string text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  const auto last = text.find_last_not_of(" \t\r\n");
  return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
}

// Reads the whole file and trims it, so a newline at the end does not spoil the key. A decoding
// error is thrown again with the path in front, which tells the operator which file to look at.
tavro::protocol::TicketPublicKey KeyFromFile(const std::string& path) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot read the backend key file " + path);
  std::stringstream text;
  text << in.rdbuf();
  try {
    return tavro::protocol::DecodeTicketPublicKey(Trimmed(text.str()));
  } catch (const std::invalid_argument& error) {
    throw std::runtime_error(path + ": " + error.what());
  }
}

// Asks the backend for its public key once, during startup. There is no retry: no connection, a
// status other than 200 or an answer without a publicKey string each throw, and the service does
// not start.
tavro::protocol::TicketPublicKey KeyFromBackend(const std::string& url) {
  httplib::Client client(url);
  client.set_connection_timeout(5);
  const auto response = client.Get("/v1/keys/session");
  if (!response) throw std::runtime_error("cannot reach the backend at " + url);
  if (response->status != 200) {
    throw std::runtime_error(url + "/v1/keys/session answered HTTP " + std::to_string(response->status));
  }
  // The last argument turns exceptions off, so text that is not JSON gives a discarded value. That
  // is not an object, and the check below reports it like any other wrong answer.
  const auto body = nlohmann::json::parse(response->body, nullptr, false);
  if (!body.is_object() || !body.contains("publicKey") || !body["publicKey"].is_string()) {
    throw std::runtime_error(url + "/v1/keys/session: no publicKey in the answer");
  }
  return tavro::protocol::DecodeTicketPublicKey(body["publicKey"].get<std::string>());
}

// The key of the service channel to the backend: one line of at least 32
// printable characters. Neither it nor any part of it is ever logged.
std::string ServiceKeyFromFile(const std::string& path) {
  constexpr std::size_t kMinKeyLength = 32;
  std::ifstream in(path);
  if (!in) throw std::runtime_error("cannot read the service key file " + path);
  std::stringstream text;
  text << in.rdbuf();
  std::string key = Trimmed(text.str());
  // A line break left inside the key after trimming is not printable, so a file of two lines is
  // refused here. The parameter is unsigned char because isprint is undefined for negative values.
  const bool printable = std::all_of(key.begin(), key.end(), [](unsigned char c) { return std::isprint(c) != 0; });
  // The error names the file and the rule but does not quote the key, since the message ends up in
  // the log.
  if (key.size() < kMinKeyLength || !printable) {
    throw std::runtime_error(path + ": the service key must be one line of at least 32 printable characters");
  }
  return key;
}

// HOST:PORT of the metrics listener; port 0 picks a free one.
std::pair<std::string, int> MetricsAddress(const std::string& text) {
  const auto colon = text.rfind(':');
  // Port 0 is answered here, before ParseHostPort is asked. A colon at position 0 means the host
  // is missing, so ":0" is left to the parser below.
  if (colon != std::string::npos && colon > 0 && text.substr(colon + 1) == "0") return {text.substr(0, colon), 0};
  try {
    const auto [host, port] = tavro::protocol::ParseHostPort(text);
    return {host, port};
  } catch (const std::invalid_argument& error) {
    throw std::runtime_error(std::string("--metrics-listen: ") + error.what());
  }
}

}  // namespace

// Parses the flags straight into the settings structs, settles how tickets are checked, optionally
// sets up the delivery of play records, and then runs the ENet host on this thread until a signal
// arrives. Whatever fails after parsing is thrown, logged once at the bottom and turned into exit
// code 1.
int main(int argc, char** argv) {
  CLI::App app{"tavro-roomd: the Tavro room service over UDP"};
  std::string listen = "127.0.0.1:5055";
  std::string metricsListen = "127.0.0.1:0";
  std::string keyFile;
  std::string backendUrl;
  bool insecure = false;
  std::string playBackend;
  std::string serviceKeyFile;
  std::string outboxFile;
  tavro::roomd::PlayReporterSettings reporterSettings;
  std::string logLevel = "info";
  tavro::roomd::RoomServiceSettings settings;
  tavro::roomd::EnetHostSettings hostSettings;
  app.add_option("--listen", listen, "address:port to serve on")->capture_default_str();
  app.add_option("--metrics-listen", metricsListen,
                 "HOST:PORT serving GET /metrics (default 127.0.0.1:0, a free loopback port)");
  // The returned pointer is kept so that --backend-url can exclude this option. Giving both is a
  // parse error, which is why the branches below need no rule for that case.
  auto* keyOption = app.add_option("--backend-key", keyFile, "file with the backend's session-ticket public key");
  app.add_option("--backend-url", backendUrl, "backend base URL to fetch the key from (GET /v1/keys/session)")
      ->excludes(keyOption);
  app.add_flag("--insecure-no-ticket-check", insecure,
               "local development only: accept connections without a valid session ticket");
  // The service key file and the outbox need this option, so either one without --backend is a
  // parse error. The opposite direction is checked by hand further down.
  auto* playBackendOption = app.add_option(
      "--backend", playBackend, "backend base URL that play records (round ends, time in rooms) are delivered to");
  app.add_option("--service-key-file", serviceKeyFile, "file with the key of the service channel to the backend")
      ->needs(playBackendOption);
  app.add_option("--outbox", outboxFile, "SQLite file holding the play records not yet delivered")
      ->needs(playBackendOption);
  app.add_option("--node-id", reporterSettings.source, "this node's id, named in the records it delivers")
      ->capture_default_str();
  app.add_option("--presence-stretch", settings.presenceStretchSeconds,
                 "seconds of a player's stay recorded at most in one presence record")
      ->capture_default_str();
  app.add_option("--max-reliable-bytes", settings.maxReliableMessageBytes)->capture_default_str();
  app.add_option("--max-datagram-bytes", settings.maxDatagramBytes)->capture_default_str();
  app.add_option("--max-room-property-bytes", settings.maxRoomPropertyBytes)->capture_default_str();
  app.add_option("--max-player-property-bytes", settings.maxPlayerPropertyBytes)->capture_default_str();
  app.add_option("--max-buffered", settings.maxBufferedPerRoom, "buffered calls and instantiations per room")
      ->capture_default_str();
  app.add_option("--peer-messages-per-second", settings.peerMessagesPerSecond)->capture_default_str();
  app.add_option("--peer-bytes-per-second", settings.peerBytesPerSecond)->capture_default_str();
  app.add_option("--room-messages-per-second", settings.roomMessagesPerSecond)->capture_default_str();
  app.add_option("--peer-voice-bytes-per-second", settings.peerVoiceBytesPerSecond)->capture_default_str();
  app.add_option("--fault-limit", settings.faultLimit, "dropped messages before a peer is disconnected")
      ->capture_default_str();
  app.add_option("--fault-window", settings.faultWindowSeconds, "seconds over which faults are counted")
      ->capture_default_str();
  app.add_option("--max-app-versions", settings.maxAppVersions,
                 "application versions served at once (each has its own lobby)")
      ->capture_default_str();
  app.add_option("--hello-timeout", settings.helloTimeoutSeconds,
                 "seconds a connection has to introduce itself with its ticket")
      ->capture_default_str();
  app.add_option("--max-peers", hostSettings.maxPeers, "connections at once (the ENet peer table)")
      ->capture_default_str();
  app.add_option("--max-pending-per-address", hostSettings.maxPendingPerAddress,
                 "connections of one IP address that have not introduced themselves yet")
      ->capture_default_str();
  app.add_option("--cookie-seconds", hostSettings.cookieSeconds,
                 "time slot of the connect cookie; a cookie is good for one to two slots")
      ->capture_default_str();
  app.add_option("--log-level", logLevel, "trace, debug, info, warn, error")->capture_default_str();
  // On a parse error or a help request this macro prints the text and returns from main with the
  // matching exit code.
  CLI11_PARSE(app, argc, argv);

  spdlog::set_level(spdlog::level::from_str(logLevel));
  try {
    const auto [address, port] = tavro::protocol::ParseHostPort(listen);
    if (insecure) {
      if (!keyFile.empty() || !backendUrl.empty()) {
        throw std::runtime_error("--insecure-no-ticket-check cannot be combined with a backend key");
      }
      // Ticket checking is switched off in this branch alone. The others must supply a key or
      // throw, so leaving out every key flag does not quietly open the server.
      settings.verifyTickets = false;
      spdlog::warn("tavro-roomd: session tickets are NOT checked; for local development only");
    } else if (!keyFile.empty()) {
      settings.ticketKey = KeyFromFile(keyFile);
    } else if (!backendUrl.empty()) {
      settings.ticketKey = KeyFromBackend(backendUrl);
    } else {
      throw std::runtime_error("give --backend-key FILE or --backend-url URL (the backend's ticket key)");
    }
    // Parsed before the outbox is opened and the port is bound, so a mistyped metrics address
    // fails without side effects.
    const auto [metricsHost, metricsPort] = MetricsAddress(metricsListen);
    // Stays null without --backend, which the shutdown below has to allow for.
    std::unique_ptr<tavro::roomd::PlayReportWorker> reporter;
    if (!playBackend.empty()) {
      // Records name players by their verified tickets; unchecked names would be paid on their own word.
      if (insecure) throw std::runtime_error("--backend cannot be combined with --insecure-no-ticket-check");
      if (outboxFile.empty()) throw std::runtime_error("--backend needs --outbox FILE (the undelivered play records)");
      if (serviceKeyFile.empty()) throw std::runtime_error("--backend needs --service-key-file FILE");
      std::string serviceKey = ServiceKeyFromFile(serviceKeyFile);
      // The outbox is shared between two users: the room service gets it through
      // settings.playRecords, and the worker delivers from it to the backend.
      auto outbox = std::make_shared<tavro::roomd::PlayOutbox>(outboxFile);
      // This has to happen before settings is moved into the host below.
      settings.playRecords = outbox;
      // The host does not exist yet, so the waiting count shows what an earlier run left
      // undelivered.
      spdlog::info("tavro-roomd: event=play_records_outbox file=\"{}\" waiting={} node=\"{}\"", outboxFile,
                   outbox->Size(), reporterSettings.source);
      reporter = std::make_unique<tavro::roomd::PlayReportWorker>(outbox, playBackend, std::move(serviceKey),
                                                                  reporterSettings);
    }
    // The settings are moved from here and must not be read afterwards.
    tavro::roomd::EnetHost host(address, port, std::move(settings), hostSettings);
    // The board stands between the host and the metrics listener: the loop below publishes
    // snapshots to it, and a request renders the latest one without reading the host. It is
    // declared before the listener, whose callback refers to it, and so is destroyed after it.
    tavro::roomd::MetricsBoard board;
    tavro::roomd::MetricsListener metrics(metricsHost, metricsPort,
                                          [&board] { return tavro::roomd::RenderPrometheus(board.Latest()); });
    std::signal(SIGINT, RequestStop);
    std::signal(SIGTERM, RequestStop);
    std::printf("metrics on %s:%d\n", metricsHost.c_str(), metrics.Port());
    std::printf("tavro-roomd listening on %s:%u\n", address.c_str(), static_cast<unsigned>(host.Port()));
    // Stdout is usually fully buffered when it goes to a pipe or file, so without the flush a
    // starting script could wait long for these lines.
    std::fflush(stdout);
    // A snapshot walks every connection and room: ten a second serve any
    // scraper, where one per loop round cost the busy service a few percent.
    constexpr double kPublishEverySeconds = 0.1;
    // Starting one interval in the past makes the first call publish even when the clock reads 0.
    double publishedAt = -kPublishEverySeconds;
    host.Run(stopRequested, [&] {
      const double now = host.Service().Now();
      // After a snapshot at 2.00 a call at 2.05 is skipped and one at 2.12 publishes. The next
      // interval then counts from 2.12, so missed time is not made up.
      if (now - publishedAt < kPublishEverySeconds) return;
      publishedAt = now;
      board.Publish(host.Service(), host.BytesIn(), host.BytesOut(), now);
    });
    spdlog::info("tavro-roomd: stopping; telling every client");
    // Metrics stop first, then the host, then the reporter. The delivery worker is thus still
    // running while the host shuts down.
    metrics.Stop();
    host.Shutdown();
    if (reporter) reporter->Stop();
    spdlog::info("tavro-roomd: stopped");
  } catch (const std::exception& error) {
    spdlog::error("tavro-roomd: {}", error.what());
    return 1;
  }
  return 0;
}
