#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <cstdlib>
#include <iostream>
#include <thread>

#include <spdlog/spdlog.h>

#include "apps/tavro-backend/commands.h"
#include "services/backend/backend_service.h"
#include "services/backend/http_server.h"
#include "services/backend/key_file.h"
#include "services/backend/metrics.h"
#include "services/backend/metrics_server.h"
#include "services/backend/server_content.h"
#include "services/backend/storage/open_database.h"

namespace tavro::backendapp {

using namespace tavro::backendsvc;

namespace {

struct ServeOptions {
  std::string listen = "127.0.0.1:8080";
  std::string metricsListen = "127.0.0.1:0";
  std::string db;
  std::string keyFile;
  std::string seedDir;
  bool seedOnly = false;
  double rateLimit = 20;
  int threads = 128;
  std::size_t hashMemory = 19u * 1024u * 1024u;
  unsigned long long hashPasses = 2;
  unsigned hashParallel = 0;
  unsigned hashQueue = 0;
  int addressLockAttempts = 10;
  std::int64_t addressLockSeconds = 600;
  std::string logLevel = "info";
  bool logMails = false;
};

std::pair<std::string, int> SplitListen(const std::string& flag, const std::string& listen) {
  auto colon = listen.rfind(':');
  if (colon == std::string::npos) throw std::invalid_argument(flag + " must be HOST:PORT, got " + listen);
  int port = std::stoi(listen.substr(colon + 1));
  if (port < 0 || port > 65535) throw std::invalid_argument(flag + " port out of range: " + listen);
  return {listen.substr(0, colon), port};
}

protocol::TicketKeyPair LoadKeys(const ServeOptions& options) {
  if (!options.keyFile.empty()) return LoadOrCreateKeyFile(options.keyFile);
  if (const char* secret = std::getenv("TAVRO_BACKEND_SIGNING_KEY")) return KeyPairFromSecretText(secret);
  throw std::invalid_argument("a signing key is required: --key FILE (or TAVRO_BACKEND_SIGNING_KEY)");
}

int Serve(const ServeOptions& options) {
  spdlog::set_level(spdlog::level::from_str(options.logLevel));
  // Termination signals are taken by one thread with sigwait, so they never
  // interrupt a worker in the middle of a request.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  BackendSettings settings;
  settings.rateLimitPerSecond = options.rateLimit;
  settings.hashCost = PasswordHashCost{options.hashMemory, options.hashPasses};
  unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  settings.hashParallel = options.hashParallel ? options.hashParallel : cores;
  settings.hashQueue = options.hashQueue ? options.hashQueue : 2 * cores;
  settings.logMails = options.logMails;
  if (options.addressLockAttempts < 1 || options.addressLockSeconds < 1) {
    throw std::invalid_argument("--address-lock-attempts and --address-lock-seconds must be at least 1");
  }
  settings.addressLockAttempts = options.addressLockAttempts;
  settings.addressLockSeconds = options.addressLockSeconds;

  auto keys = LoadKeys(options);
  spdlog::info("opening database {}", RedactDatabaseUrl(options.db));
  BackendService service(OpenDatabase(options.db), keys, settings);
  if (!options.seedDir.empty()) {
    service.Seed(ReadContentDirectory(options.seedDir));
    spdlog::info("server content loaded from {}", options.seedDir);
  }
  if (options.seedOnly) return 0;
  if (!service.HasContent()) spdlog::warn("the database holds no server content yet; start once with --seed DIR");

  auto [metricsHost, metricsPort] = SplitListen("--metrics-listen", options.metricsListen);
  MetricsServer metricsServer(metricsHost, metricsPort, [&service] { return service.metrics().RenderPrometheus(); });
  int metricsBound = metricsServer.Bind();
  std::cout << "metrics on " << metricsHost << ":" << metricsBound << std::endl;
  spdlog::info(R"({{"event":"metrics_listening","host":"{}","port":{}}})", metricsHost, metricsBound);

  auto [host, port] = SplitListen("--listen", options.listen);
  HttpServer server(service, HttpServerOptions{host, port, options.threads});
  int bound = server.Bind();
  std::thread metricsThread([&] { metricsServer.Run(); });
  std::cout << "listening on " << host << ":" << bound << std::endl;
  spdlog::info(R"({{"event":"listening","host":"{}","port":{}}})", host, bound);

  std::atomic<bool> signalled = false;
  std::thread waiter([&] {
    int received = 0;
    sigwait(&signals, &received);
    signalled = true;
    spdlog::info("signal {} received: finishing requests in flight", received);
    server.Stop();
  });
  server.Run();
  if (!signalled) pthread_kill(waiter.native_handle(), SIGTERM);
  waiter.join();
  metricsServer.Stop();
  metricsThread.join();
  spdlog::info("stopped");
  return 0;
}

}  // namespace

std::function<int()> AddServeOptions(CLI::App& app) {
  auto options = std::make_shared<ServeOptions>();
  app.add_option("--listen", options->listen, "HOST:PORT to serve on (port 0 picks one)")
      ->envname("TAVRO_BACKEND_LISTEN");
  app.add_option("--metrics-listen", options->metricsListen,
                 "HOST:PORT serving GET /metrics (default 127.0.0.1:0, a free loopback port)")
      ->envname("TAVRO_BACKEND_METRICS_LISTEN");
  app.add_option("--db", options->db, "sqlite:PATH or postgresql://…")->envname("TAVRO_BACKEND_DB");
  app.add_option("--key", options->keyFile, "session signing key file (created when missing)")
      ->envname("TAVRO_BACKEND_KEY");
  app.add_option("--seed", options->seedDir, "load server content from this directory at start");
  app.add_flag("--seed-only", options->seedOnly, "load --seed content and exit without serving");
  app.add_option("--rate-limit", options->rateLimit, "requests per second per player and per address (0: off)");
  app.add_option("--threads", options->threads, "HTTP worker threads");
  app.add_option("--pwhash-memory", options->hashMemory, "argon2id memory in bytes (tests only)");
  app.add_option("--pwhash-ops", options->hashPasses, "argon2id passes (tests only)");
  app.add_option("--hash-parallel", options->hashParallel, "password hashes at once (default: cores)");
  app.add_option("--hash-queue", options->hashQueue, "password hashes waiting before 1199 (default: 2 x cores)");
  app.add_option("--address-lock-attempts", options->addressLockAttempts,
                 "failed password sign-ins from one address that lock it (default 10)");
  app.add_option("--address-lock-seconds", options->addressLockSeconds,
                 "how long an address stays locked for password sign-ins (default 600)");
  app.add_option("--log-level", options->logLevel, "trace, debug, info, warn, error");
  app.add_flag("--dev-mail-log", options->logMails, "development: also log outgoing mails");
  return [options] {
    if (options->db.empty()) throw std::invalid_argument("--db is required (or TAVRO_BACKEND_DB)");
    return Serve(*options);
  };
}

}  // namespace tavro::backendapp
