/*
 * Registers the server's flags and runs the server until it is told to stop. Serve checks the
 * settings, opens the database, optionally loads content, binds the metrics and main listeners,
 * and then blocks in the HTTP server. Around that call run three helper threads: one serves
 * metrics, one sweeps expired data each second, and one waits for a termination signal and stops
 * the server. They use the service and servers by reference, so all three are joined before Serve
 * returns. Bad settings are reported by throwing.
 */
#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <thread>

#include <spdlog/spdlog.h>

#include "apps/tavro-backend/commands.h"
#include "services/backend/backend_service.h"
#include "services/backend/http_server.h"
#include "services/backend/key_file.h"
#include "services/backend/log_text.h"
#include "services/backend/metrics.h"
#include "services/backend/metrics_server.h"
#include "services/backend/server_content.h"
#include "services/backend/service_key.h"
#include "services/backend/storage/open_database.h"

namespace tavro::backendapp {

using namespace tavro::backendsvc;

namespace {

// These defaults apply when a flag is absent. Several are repeated as plain text in the help
// strings of AddServeOptions, so a changed number has to be changed there as well.
struct ServeOptions {
  std::string listen = "127.0.0.1:8080";
  std::string metricsListen = "127.0.0.1:0";
  std::string db;
  std::string keyFile;
  std::string serviceKeyFile;
  std::int64_t roundPaySeconds = 600;
  std::int64_t reportHoldSeconds = 60;
  int advertsPerHour = 5;
  int advertsPerDay = 40;
  std::int64_t advertGapSeconds = 10;
  std::string seedDir;
  bool seedOnly = false;
  double rateLimit = 20;
  int threads = 128;
  std::size_t maxHeaderBytes = 16 * 1024;
  std::size_t maxHeaders = 64;
  std::size_t maxBodyBytes = 64 * 1024;
  int headerTimeout = 10;
  int bodyTimeout = 10;
  int idleTimeout = 30;
  std::size_t maxConnectionsPerAddress = 512;
  std::size_t maxConnections = 8192;
  std::size_t hashMemory = 19u * 1024u * 1024u;
  unsigned long long hashPasses = 2;
  // Zero here and in hashQueue means that Serve derives the value from the number of cores.
  unsigned hashParallel = 0;
  unsigned hashQueue = 0;
  int addressLockAttempts = 10;
  std::int64_t addressLockSeconds = 600;
  std::string logLevel = "info";
  bool logMails = false;
  std::string publicUrl;
};

// Cuts at the last colon, so a host that itself contains colons stays whole. An input of
// "localhost:8080" gives the host "localhost" and port 8080; port 0 is accepted and lets the
// system choose. A port with no digits makes stoi throw, which ends the start like the two
// explicit errors. The flag name is passed in so that the message tells which of the two addresses
// is wrong.
std::pair<std::string, int> SplitListen(const std::string& flag, const std::string& listen) {
  auto colon = listen.rfind(':');
  if (colon == std::string::npos) throw std::invalid_argument(flag + " must be HOST:PORT, got " + listen);
  int port = std::stoi(listen.substr(colon + 1));
  if (port < 0 || port > 65535) throw std::invalid_argument(flag + " port out of range: " + listen);
  return {listen.substr(0, colon), port};
}

// The key file wins over the environment secret when both are given. With neither the start fails,
// rather than signing with a key nobody chose.
protocol::TicketKeyPair LoadKeys(const ServeOptions& options) {
  if (!options.keyFile.empty()) return LoadOrCreateKeyFile(options.keyFile);
  if (const char* secret = std::getenv("TAVRO_BACKEND_SIGNING_KEY")) return KeyPairFromSecretText(secret);
  throw std::invalid_argument("a signing key is required: --key FILE (or TAVRO_BACKEND_SIGNING_KEY)");
}

// Checks the values first and copies them afterwards, so a caller gets either a complete set of
// limits or an exception. The timeouts are plain seconds up to here and become chrono durations.
HttpLimits Limits(const ServeOptions& options) {
  if (options.threads < 1) throw std::invalid_argument("--threads must be at least 1");
  if (options.maxHeaderBytes < 1024) throw std::invalid_argument("--max-header-bytes must be at least 1024");
  if (options.maxHeaders < 1 || options.maxBodyBytes < 1 || options.maxConnectionsPerAddress < 1 ||
      options.maxConnections < 1) {
    throw std::invalid_argument("--max-headers, --max-body-bytes and the connection limits must be at least 1");
  }
  if (options.headerTimeout < 1 || options.bodyTimeout < 1 || options.idleTimeout < 1) {
    throw std::invalid_argument("--header-timeout, --body-timeout and --idle-timeout must be at least 1 second");
  }
  HttpLimits limits;
  limits.headerBytes = options.maxHeaderBytes;
  limits.headerCount = options.maxHeaders;
  limits.bodyBytes = options.maxBodyBytes;
  limits.headerTimeout = std::chrono::seconds(options.headerTimeout);
  limits.bodyTimeout = std::chrono::seconds(options.bodyTimeout);
  limits.idleTimeout = std::chrono::seconds(options.idleTimeout);
  limits.connectionsPerAddress = options.maxConnectionsPerAddress;
  limits.connectionsTotal = options.maxConnections;
  return limits;
}

// Every connection is a descriptor: the soft limit goes up to the hard one,
// and a warning tells when that is short of --max-connections.
void RaiseDescriptorLimit(std::size_t connections) {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return;
  limit.rlim_cur = limit.rlim_max;
  setrlimit(RLIMIT_NOFILE, &limit);
  // The 64 extra leave room for descriptors that are not client connections, such as listeners,
  // log and database. With 8192 connections the warning appears when the limit is below 8256.
  if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < connections + 64) {
    spdlog::warn("only {} file descriptors for up to {} connections", limit.rlim_cur, connections);
  }
}

// Runs the whole life of the server and returns 0 after an orderly stop or a seed-only run. The
// order of the steps matters: signals are blocked before threads start, and the threads start
// after the settings have been checked and the listeners bound.
int Serve(const ServeOptions& options) {
  spdlog::set_level(spdlog::level::from_str(options.logLevel));
  // Termination signals are taken by one thread with sigwait, so they never
  // interrupt a worker in the middle of a request.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGINT);
  // A new thread inherits the signal mask of its creator, so this has to come before any thread is
  // started. From here on a SIGTERM or SIGINT stays pending until the waiter thread takes it, also
  // during a long seed.
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);

  BackendSettings settings;
  settings.rateLimitPerSecond = options.rateLimit;
  settings.hashCost = PasswordHashCost{options.hashMemory, options.hashPasses};
  // hardware_concurrency may return 0 when the count is unknown, hence the floor of 1. On 8 cores
  // the automatic values are 8 hashes at once and a queue of 16.
  unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  settings.hashParallel = options.hashParallel ? options.hashParallel : cores;
  settings.hashQueue = options.hashQueue ? options.hashQueue : 2 * cores;
  settings.logMails = options.logMails;
  // Calling rfind with position 0 tests only the start of the text, so this is a prefix check. An
  // empty URL is allowed and skips it.
  if (!options.publicUrl.empty() && options.publicUrl.rfind("http://", 0) != 0 &&
      options.publicUrl.rfind("https://", 0) != 0) {
    throw std::invalid_argument("--public-url must be an http:// or https:// address: '" + options.publicUrl + "'");
  }
  settings.publicUrl = options.publicUrl;
  // One trailing slash is dropped, so a path beginning with a slash can be appended without
  // doubling it.
  if (!settings.publicUrl.empty() && settings.publicUrl.back() == '/') settings.publicUrl.pop_back();
  if (options.addressLockAttempts < 1 || options.addressLockSeconds < 1) {
    throw std::invalid_argument("--address-lock-attempts and --address-lock-seconds must be at least 1");
  }
  settings.addressLockAttempts = options.addressLockAttempts;
  settings.addressLockSeconds = options.addressLockSeconds;
  if (options.roundPaySeconds < 1 || options.reportHoldSeconds < 1) {
    throw std::invalid_argument("--round-pay-seconds and --report-hold-seconds must be at least 1");
  }
  settings.roundPaySeconds = options.roundPaySeconds;
  settings.reportHoldSeconds = options.reportHoldSeconds;
  // Zero passes here, unlike in the checks above, because it switches an advert cap off.
  if (options.advertsPerHour < 0 || options.advertsPerDay < 0 || options.advertGapSeconds < 0) {
    throw std::invalid_argument("--adverts-per-hour, --adverts-per-day and --advert-gap-seconds must not be negative");
  }
  settings.advertRewardsPerHour = options.advertsPerHour;
  settings.advertRewardsPerDay = options.advertsPerDay;
  settings.advertMinGapSeconds = options.advertGapSeconds;
  // Running without a service key is allowed: the server starts and says what will not work.
  if (!options.serviceKeyFile.empty()) {
    settings.serviceKey = ReadServiceKeyFile(options.serviceKeyFile);
  } else {
    spdlog::warn("no --service-key-file: the room service cannot deliver play records, so no round or minute is paid");
  }

  // The keys are loaded before the database is opened, so a missing signing key ends the start
  // without touching the data.
  auto keys = LoadKeys(options);
  // A postgresql URL can carry a password, so it goes through RedactDatabaseUrl before it reaches
  // the log.
  spdlog::info("opening database {}", RedactDatabaseUrl(options.db));
  BackendService service(OpenDatabase(options.db), keys, settings);
  if (!options.seedDir.empty()) {
    service.Seed(ReadContentDirectory(options.seedDir));
    spdlog::info("server content loaded from {}", options.seedDir);
  }
  // None of the threads below exists yet, so a plain return is enough to end a seed-only run.
  if (options.seedOnly) return 0;
  if (!service.HasContent()) spdlog::warn("the database holds no server content yet; start once with --seed DIR");

  auto [metricsHost, metricsPort] = SplitListen("--metrics-listen", options.metricsListen);
  // The callback holds the service by reference. That works because the service is declared
  // earlier and therefore destroyed later than the metrics server.
  MetricsServer metricsServer(metricsHost, metricsPort, [&service] { return service.metrics().RenderPrometheus(); });
  int metricsBound = metricsServer.Bind();
  // The port printed is the one Bind returned, not the one asked for, since the default asks for
  // port 0. std::endl flushes, so a program reading stdout through a pipe sees the line at once.
  std::cout << "metrics on " << metricsHost << ":" << metricsBound << std::endl;
  // The doubled braces are fmt's escape for literal ones, so the message comes out as one JSON
  // object.
  spdlog::info(R"({{"event":"metrics_listening","host":"{}","port":{}}})", metricsHost, metricsBound);

  auto [host, port] = SplitListen("--listen", options.listen);
  // The limits are checked and the main port bound before the first std::thread is created. An
  // exception that left this function with a joinable thread would call std::terminate instead of
  // reaching the handler in main.
  const HttpLimits limits = Limits(options);
  RaiseDescriptorLimit(limits.connectionsTotal);
  HttpServer server(service, HttpServerOptions{host, port, options.threads}, limits);
  int bound = server.Bind();
  std::thread metricsThread([&] { metricsServer.Run(); });
  std::cout << "listening on " << host << ":" << bound << std::endl;
  spdlog::info(R"({{"event":"listening","host":"{}","port":{}}})", host, bound);

  // Held play reports whose wait ran out are dropped (and counted), and
  // private messages past their keeping time purged, even while no request
  // comes that would check them.
  std::mutex sweepMutex;
  std::condition_variable sweepWake;
  bool stopping = false;
  std::thread sweeper([&] {
    std::unique_lock lock(sweepMutex);
    // wait_for returns the predicate's value: false after a second without a stop, which runs a
    // sweep, and true once stopping is set, which ends the loop at once.
    while (!sweepWake.wait_for(lock, std::chrono::seconds(1), [&] { return stopping; })) {
      // The lock is released during the sweep so that shutdown can set the flag without waiting
      // for database work. It is taken again below because wait_for needs it held.
      lock.unlock();
      try {
        service.DropExpiredReports();
        service.PurgeExpiredMessages();
      } catch (const std::exception& error) {
        spdlog::error(R"({{"event":"held_report_sweep_failed","error":{}}})", LogText(error.what()));
      }
      lock.lock();
    }
  });

  std::atomic<bool> signalled = false;
  std::thread waiter([&] {
    int received = 0;
    sigwait(&signals, &received);
    // Set before Stop, so that once Run returns because of a signal the main thread already sees
    // it as true.
    signalled = true;
    spdlog::info("signal {} received: finishing requests in flight", received);
    server.Stop();
  });
  server.Run();
  // If Run ended by itself, the waiter is still blocked in sigwait and join would hang. The signal
  // sent here wakes it; being blocked in that thread, it is taken by sigwait and does not kill the
  // process.
  if (!signalled) pthread_kill(waiter.native_handle(), SIGTERM);
  waiter.join();
  {
    // The flag changes under the mutex, so the sweeper cannot miss the wake-up between testing the
    // flag and going to sleep.
    std::lock_guard lock(sweepMutex);
    stopping = true;
  }
  sweepWake.notify_one();
  sweeper.join();
  // Metrics stop last, so they can still be scraped while requests in flight finish and the
  // sweeper ends.
  metricsServer.Stop();
  metricsThread.join();
  spdlog::info("stopped");
  return 0;
}

}  // namespace

// Parsing writes through references into the options object. The returned function holds a shared
// pointer to it, which keeps it alive after this function has returned.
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
  app.add_option("--service-key-file", options->serviceKeyFile,
                 "file holding the key the room service delivers play records with (at least 32 characters)")
      ->envname("TAVRO_BACKEND_SERVICE_KEY_FILE");
  app.add_option("--round-pay-seconds", options->roundPaySeconds,
                 "how long after a recorded round end a FinishGame report may claim it (default 600)");
  app.add_option("--report-hold-seconds", options->reportHoldSeconds,
                 "how long a report waits for its play record before it is dropped (default 60)");
  app.add_option("--adverts-per-hour", options->advertsPerHour,
                 "rewarded adverts paid per player within any hour (default 5, 0: no cap)");
  app.add_option("--adverts-per-day", options->advertsPerDay,
                 "rewarded adverts paid per player within any day (default 40, 0: no cap)");
  app.add_option("--advert-gap-seconds", options->advertGapSeconds,
                 "least seconds between two paid advert reports of a player (default 10)");
  app.add_option("--seed", options->seedDir, "load server content from this directory at start");
  app.add_flag("--seed-only", options->seedOnly, "load --seed content and exit without serving");
  app.add_option("--public-url", options->publicUrl,
                 "the address players reach the service at, for the links of uploaded avatars")
      ->envname("TAVRO_BACKEND_PUBLIC_URL");
  app.add_option("--rate-limit", options->rateLimit, "requests per second per player and per address (0: off)");
  app.add_option("--threads", options->threads, "HTTP io threads (default 128)");
  app.add_option("--max-header-bytes", options->maxHeaderBytes,
                 "request line and headers, in bytes; larger answers 431 (default 16384)");
  app.add_option("--max-headers", options->maxHeaders,
                 "header fields a request may have; more answers 431 (default 64)");
  app.add_option("--max-body-bytes", options->maxBodyBytes,
                 "request body, chunked or not, in bytes; larger answers 413 (default 65536)");
  app.add_option("--header-timeout", options->headerTimeout,
                 "seconds from a request's first byte to the end of its headers (default 10)");
  app.add_option("--body-timeout", options->bodyTimeout, "seconds to receive a request body (default 10)");
  app.add_option("--idle-timeout", options->idleTimeout,
                 "seconds a kept-alive connection may wait for its next request (default 30)");
  app.add_option("--max-connections-per-address", options->maxConnectionsPerAddress,
                 "open connections from one client address (default 512)");
  app.add_option("--max-connections", options->maxConnections, "open connections in all (default 8192)");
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
    // This is checked here and not with required(), because these options sit on the top-level app
    // and would then be demanded of admin runs too.
    if (options->db.empty()) throw std::invalid_argument("--db is required (or TAVRO_BACKEND_DB)");
    return Serve(*options);
  };
}

}  // namespace tavro::backendapp
