// Load figures for tavro-backend on loopback, each phase measured against a
// baseline of the same run:
//   1. GET /healthz                      (the server's floor)
//   2. authenticated GET inventory       (ratio to 1; target >= 0.5)
//   3. POST /v1/purchases                (ratio to raw insert transactions on the same database; target >= 0.3),
//      the raw inserts measured both from plain clients and through the service's storage engine
//   4. POST /service/v1/play-records     (records per second in batches of 100 round ends naming 10 players each,
//                                         ratio to the raw inserts of 3; p50/p99 per batch)
//   5. "FinishGame" paid                 (each report finds a round, fed just ahead of the reports; ratio to 2)
//      "FinishGame" held                 (reports with no round, so the cost of a flood of them is known)
//   6. POST /v1/sessions                 (logins per second at the production argon2id cost)
// The tool starts its own tavro-backend (optionally pinned to CPUs) on a
// scratch SQLite file, or on --db, with a service key it writes beside it.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <latch>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <httplib.h>
#include <sqlite3.h>
#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>
#include <pqxx/pqxx>

#include "protocol/random_hex.h"
#include "services/backend/admin.h"
#include "services/backend/content_store.h"
#include "services/backend/secrets.h"
#include "services/backend/service_key.h"
#include "services/backend/storage/open_database.h"

namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;
using namespace tavro::backendsvc;

struct Options {
  double seconds = 5;
  int connections = 32;
  int loginConnections = 8;
  std::string db;
  std::string serverCpus;
  int serverThreads = 128;
  int port = 0;  // a running server instead of a fresh one (needs --db and --service-key-file)
  std::string serviceKeyFile;
  std::string backend = TAVRO_BACKEND_BINARY;
};

struct Server {
  pid_t pid = -1;
  int port = 0;
};

Server StartServer(const Options& options, const std::string& dbUrl, const std::filesystem::path& dir) {
  std::vector<std::string> args;
  if (!options.serverCpus.empty()) args = {"/usr/bin/taskset", "-c", options.serverCpus};
  for (std::string arg :
       {options.backend, std::string("--listen"), std::string("127.0.0.1:0"), std::string("--db"), dbUrl,
        std::string("--key"), (dir / "signing.key").string(), std::string("--seed"),
        std::string(TAVRO_SOURCE_DIR) + "/content/server", std::string("--rate-limit"), std::string("0"),
        std::string("--log-level"), std::string("warn"), std::string("--threads"),
        std::to_string(options.serverThreads), std::string("--service-key-file"), options.serviceKeyFile}) {
    args.push_back(arg);
  }
  std::vector<char*> argv;
  for (auto& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  Server server;
  server.pid = fork();
  if (server.pid == 0) {
    dup2(out[1], STDOUT_FILENO);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(out[1]);
  std::string line;
  char c = 0;
  while (read(out[0], &c, 1) == 1) {
    if (c != '\n') {
      line.push_back(c);
    } else if (line.starts_with("listening on ")) {
      break;
    } else {
      line.clear();
    }
  }
  close(out[0]);
  if (!line.starts_with("listening on ")) throw std::runtime_error("tavro-backend did not start");
  server.port = std::stoi(line.substr(line.rfind(':') + 1));
  return server;
}

struct Figures {
  double perSecond = 0;
  double p50Ms = 0;
  double p99Ms = 0;
  long ok = 0;
  long refused = 0;
};

double MillisecondsSince(Clock::time_point begin) {
  return std::chrono::duration<double, std::milli>(Clock::now() - begin).count();
}

// The rate over the run and the latency percentiles over every worker's samples.
Figures Summarize(const std::vector<std::vector<double>>& latencies, long ok, long refused, Clock::duration elapsed) {
  std::vector<double> all;
  for (const auto& list : latencies) all.insert(all.end(), list.begin(), list.end());
  std::sort(all.begin(), all.end());
  Figures figures;
  figures.ok = ok;
  figures.refused = refused;
  figures.perSecond = static_cast<double>(ok) / std::chrono::duration<double>(elapsed).count();
  if (!all.empty()) {
    figures.p50Ms = all[all.size() / 2];
    figures.p99Ms = all[std::min(all.size() - 1, all.size() * 99 / 100)];
  }
  return figures;
}

// Runs `work(worker, client)` in `connections` threads for `seconds`; each call
// is one request and returns whether it succeeded.
template <class Work>
Figures Measure(int port, int connections, double seconds, Work work) {
  std::vector<std::vector<double>> latencies(static_cast<std::size_t>(connections));
  std::atomic<long> ok = 0, refused = 0;
  std::latch ready(connections + 1);
  std::atomic<bool> stop = false;
  std::vector<std::thread> threads;
  for (int i = 0; i < connections; ++i) {
    threads.emplace_back([&, i] {
      httplib::Client client("127.0.0.1", port);
      client.set_keep_alive(true);
      client.set_tcp_nodelay(true);
      client.Get("/healthz");
      ready.arrive_and_wait();
      while (!stop) {
        auto started = Clock::now();
        bool success = work(i, client);
        latencies[static_cast<std::size_t>(i)].push_back(MillisecondsSince(started));
        (success ? ok : refused)++;
      }
    });
  }
  ready.arrive_and_wait();
  auto started = Clock::now();
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  stop = true;
  for (auto& thread : threads) thread.join();
  return Summarize(latencies, ok, refused, Clock::now() - started);
}

// "0,1" or "0-3,6" → the CPU set.
cpu_set_t ParseCpus(const std::string& list) {
  cpu_set_t set;
  CPU_ZERO(&set);
  std::stringstream stream(list);
  for (std::string part; std::getline(stream, part, ',');) {
    auto dash = part.find('-');
    int first = std::stoi(part.substr(0, dash));
    int last = dash == std::string::npos ? first : std::stoi(part.substr(dash + 1));
    for (int cpu = first; cpu <= last; ++cpu) CPU_SET(cpu, &set);
  }
  return set;
}

// Keeps the calling thread on the CPUs of `cpus` ("" leaves it free).
void PinThisThread(const std::string& cpus) {
  if (cpus.empty()) return;
  cpu_set_t set = ParseCpus(cpus);
  pthread_setaffinity_np(pthread_self(), sizeof set, &set);
}

// Runs `worker(stop, record)` in `connections` threads, each on the
// CPUs of `cpus`, for `seconds`: a worker loops until `stop` and calls
// `record(begin)` for every committed transaction.
template <class Worker>
Figures TimedInserts(int connections, double seconds, const std::string& cpus, Worker worker) {
  std::atomic<long> done = 0;
  std::atomic<bool> stop = false;
  std::vector<std::vector<double>> latencies(static_cast<std::size_t>(connections));
  std::vector<std::thread> threads;
  auto started = Clock::now();
  for (int i = 0; i < connections; ++i) {
    threads.emplace_back([&, i] {
      PinThisThread(cpus);
      const auto record = [&](Clock::time_point begin) {
        latencies[static_cast<std::size_t>(i)].push_back(MillisecondsSince(begin));
        ++done;
      };
      worker(stop, record);
    });
  }
  std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
  stop = true;
  for (auto& thread : threads) thread.join();
  return Summarize(latencies, done, 0, Clock::now() - started);
}

// Single-row insert transactions through the service's own storage engine (so
// group-committed on SQLite), from as many threads as there are clients, on the
// server's CPUs when it is pinned (the same resources the server had).
Figures RawInserts(Database& db, int connections, double seconds, const std::string& cpus) {
  WriteTx(db, [](SqlTransaction& tx) {
    tx.Execute("CREATE TABLE IF NOT EXISTS load_raw_inserts (id TEXT PRIMARY KEY, payload TEXT NOT NULL)");
  });
  return TimedInserts(connections, seconds, cpus, [&](const std::atomic<bool>& stop, const auto& record) {
    while (!stop) {
      auto begin = Clock::now();
      WriteTx(db, [&](SqlTransaction& tx) {
        tx.Execute("INSERT INTO load_raw_inserts (id, payload) VALUES ($1, $2)", {RandomHexId(), std::string(64, 'x')});
      });
      record(begin);
    }
  });
}

// The database's own rate: single-row insert transactions from plain clients,
// one connection per thread, one COMMIT each, at the service's durability
// settings (SQLite WAL with synchronous=FULL; PostgreSQL's default commit).
Figures PlainInserts(const std::string& url, int connections, double seconds, const std::string& cpus) {
  {
    auto db = OpenDatabase(url);
    WriteTx(*db, [](SqlTransaction& tx) {
      tx.Execute("CREATE TABLE IF NOT EXISTS load_plain_inserts (id TEXT PRIMARY KEY, payload TEXT NOT NULL)");
    });
  }
  return TimedInserts(connections, seconds, cpus, [&](const std::atomic<bool>& stop, const auto& record) {
    const std::string payload(64, 'x');
    if (url.starts_with("sqlite:")) {
      sqlite3* handle = nullptr;
      sqlite3_open(url.substr(7).c_str(), &handle);
      sqlite3_busy_timeout(handle, 10000);
      sqlite3_exec(handle, "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL", nullptr, nullptr, nullptr);
      sqlite3_stmt* insert = nullptr;
      sqlite3_prepare_v2(handle, "INSERT INTO load_plain_inserts (id, payload) VALUES (?1, ?2)", -1, &insert, nullptr);
      while (!stop) {
        auto begin = Clock::now();
        std::string id = RandomHexId();
        if (sqlite3_exec(handle, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) continue;
        sqlite3_bind_text(insert, 1, id.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 2, payload.c_str(), -1, SQLITE_STATIC);
        sqlite3_step(insert);
        sqlite3_reset(insert);
        if (sqlite3_exec(handle, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK) record(begin);
      }
      sqlite3_finalize(insert);
      sqlite3_close(handle);
    } else {
      pqxx::connection connection(url);
      while (!stop) {
        auto begin = Clock::now();
        pqxx::work tx(connection);
        tx.exec_params("INSERT INTO load_plain_inserts (id, payload) VALUES ($1, $2)", RandomHexId(), payload);
        tx.commit();
        record(begin);
      }
    }
  });
}

void Print(const char* name, const Figures& f) {
  std::cout << fmt::format("{:<34} {:>10.0f}/s  p50 {:>7.2f} ms  p99 {:>7.2f} ms  ({} ok, {} refused)\n", name,
                           f.perSecond, f.p50Ms, f.p99Ms, f.ok, f.refused);
}

struct Account {
  std::string username, playerId, ticket;
};

constexpr long kRecordsPerBatch = 100;
constexpr std::size_t kPlayersPerRound = 10;
// One game per phase, so that no phase pays or holds against another's rounds.
const std::string kChannelGame = "DeathRun";
const std::string kPaidGame = "Murder";
const std::string kHeldGame = "TDM";

// A new service key in a file only its owner can read, as the services expect it.
void WriteServiceKeyFile(const std::filesystem::path& file) {
  std::ofstream(file) << RandomHexId(24) << "\n";
  std::filesystem::permissions(file, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

// A delivery of round ends of `game` as the room service sends it, ended now.
// Record number r names the players from r * 10 on (wrapping), so that the
// rounds of a run spread evenly over every player.
std::string RoundEndBatch(const std::vector<Account>& players, const std::string& game, long firstRecord) {
  const auto nowMs =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
          .count();
  json records = json::array();
  for (long r = firstRecord; r < firstRecord + kRecordsPerBatch; ++r) {
    json names = json::array();
    for (std::size_t k = 0; k < kPlayersPerRound; ++k) {
      names.push_back(players[(static_cast<std::size_t>(r) * kPlayersPerRound + k) % players.size()].playerId);
    }
    records.push_back({{"id", tavro::protocol::RandomHex(16)},
                       {"kind", "round_end"},
                       {"room", "Load room"},
                       {"game", game},
                       {"round", r},
                       {"players", names},
                       {"at_ms", nowMs}});
  }
  return json{{"source", "load"}, {"records", records}}.dump();
}

// Whether the backend stored every record of the batch.
bool DeliverBatch(httplib::Client& client, const httplib::Headers& service, const std::string& body) {
  auto r = client.Post("/service/v1/play-records", service, body, "application/json");
  return r && r->status == 200 && json::parse(r->body).value("accepted", 0L) == kRecordsPerBatch;
}

// Delivers round ends of `game` until `stop`, keeping every player's rounds
// two batches and a fifth ahead of the `claims` made so far by the first
// `claimants` players; `batches` counts the batches delivered. Returns false
// when a delivery failed.
bool FeedRounds(int port, const httplib::Headers& service, const std::vector<Account>& players, const std::string& game,
                int claimants, const std::atomic<long>& claims, const std::atomic<bool>& stop,
                std::atomic<long>& batches) {
  httplib::Client client("127.0.0.1", port);
  client.set_keep_alive(true);
  const double pairsPerBatch = static_cast<double>(kRecordsPerBatch * static_cast<long>(kPlayersPerRound));
  while (!stop) {
    const double claimedPerPlayer = static_cast<double>(claims) / claimants;
    const double batchesClaimed = claimedPerPlayer * static_cast<double>(players.size()) / pairsPerBatch;
    if (static_cast<double>(batches) >= 1.2 * batchesClaimed + 2) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      continue;
    }
    if (!DeliverBatch(client, service, RoundEndBatch(players, game, batches * kRecordsPerBatch))) return false;
    ++batches;
  }
  return true;
}

// The reports of `game` the tool's players still have held.
long HeldReports(Database& db, const std::vector<Account>& players, const std::string& game) {
  return ReadTx(db, [&](SqlTransaction& tx) {
    long held = 0;
    for (const auto& player : players) {
      held += tx.Query("SELECT COUNT(*) FROM held_reports WHERE player_id = $1 AND game = $2", {player.playerId, game})
                  .front()
                  .Int(0);
    }
    return held;
  });
}

// Removes the tool's players' held reports, so that no later phase settles against them.
void ForgetHeldReports(Database& db, const std::vector<Account>& players) {
  WriteTx(db, [&](SqlTransaction& tx) {
    for (const auto& player : players) tx.Execute("DELETE FROM held_reports WHERE player_id = $1", {player.playerId});
  });
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  CLI::App app{"Load figures for tavro-backend on loopback"};
  app.add_option("--seconds", options.seconds, "length of each phase");
  app.add_option("--connections", options.connections, "concurrent clients for the phases that hash no password");
  app.add_option("--login-connections", options.loginConnections, "concurrent clients for the login phase");
  app.add_option("--db", options.db, "database URL (default: a scratch SQLite file)");
  app.add_option("--server-cpus", options.serverCpus, "pin the server to these CPUs (taskset list, e.g. 0,1)");
  app.add_option("--server-threads", options.serverThreads, "the server's HTTP worker threads");
  app.add_option("--port", options.port, "measure a tavro-backend already listening on 127.0.0.1:PORT (with its --db)");
  app.add_option("--backend", options.backend, "the tavro-backend binary to start (default: this build's)");
  app.add_option("--service-key-file", options.serviceKeyFile,
                 "the running server's service key file (with --port; a fresh server gets a new key)");
  CLI11_PARSE(app, argc, argv);

  const auto dir = std::filesystem::temp_directory_path() / ("tavro-backend-load-" + RandomHexId(4));
  std::filesystem::create_directories(dir);
  const std::string dbUrl = options.db.empty() ? "sqlite:" + (dir / "load.sqlite").string() : options.db;
  if (options.port != 0 && options.db.empty()) throw std::invalid_argument("--port needs the server's --db");
  if (options.port != 0 && options.serviceKeyFile.empty()) {
    throw std::invalid_argument("--port needs the server's --service-key-file");
  }
  if (options.port == 0) {
    options.serviceKeyFile = (dir / "service.key").string();
    WriteServiceKeyFile(options.serviceKeyFile);
  }
  const httplib::Headers service{{"Authorization", "Service " + ReadServiceKeyFile(options.serviceKeyFile)}};
  Server server = options.port != 0 ? Server{-1, options.port} : StartServer(options, dbUrl, dir);
  auto db = OpenDatabase(dbUrl);
  std::cout << "tavro-backend on 127.0.0.1:" << server.port << ", database " << RedactDatabaseUrl(dbUrl)
            << (options.serverCpus.empty() ? "" : ", server CPUs " + options.serverCpus) << "\n";

  // Accounts for every client (and at least one round's worth), with gold to spend.
  const int accounts = std::max({options.connections, options.loginConnections, static_cast<int>(kPlayersPerRound)});
  std::vector<Account> players(static_cast<std::size_t>(accounts));
  {
    httplib::Client client("127.0.0.1", server.port);
    auto content = LoadStoredContent(*db);
    for (int i = 0; i < accounts; ++i) {
      Account& a = players[static_cast<std::size_t>(i)];
      a.username = "load_" + RandomHexId(4);
      auto result = client.Post(
          "/v1/accounts",
          json{{"username", a.username}, {"password", "password1"}, {"email", a.username + "@example.com"}}.dump(),
          "application/json");
      if (!result || result->status != 200) throw std::runtime_error("registration failed");
      json body = json::parse(result->body);
      a.playerId = body["playerId"];
      a.ticket = body["sessionTicket"];
      AdminGrant(*db, *content, a.playerId, "GC", 1'000'000'000, "load test", 0);
    }
  }
  auto auth = [&](int i) {
    return httplib::Headers{{"Authorization", "Bearer " + players[static_cast<std::size_t>(i)].ticket}};
  };

  Figures health = Measure(server.port, options.connections, options.seconds, [](int, httplib::Client& c) {
    auto r = c.Get("/healthz");
    return r && r->status == 200;
  });
  Figures inventory = Measure(server.port, options.connections, options.seconds, [&](int i, httplib::Client& c) {
    auto r = c.Get("/v1/players/me/inventory", auth(i));
    return r && r->status == 200;
  });
  const std::string purchase =
      json{{"storeId", "Main Shop"}, {"itemId", "case_weapons"}, {"price", 50}, {"currency", "GC"}}.dump();
  Figures purchases = Measure(server.port, options.connections, options.seconds, [&](int i, httplib::Client& c) {
    auto r = c.Post("/v1/purchases", auth(i), purchase, "application/json");
    return r && r->status == 200;
  });
  Figures raw = RawInserts(*db, options.connections, options.seconds, options.serverCpus);
  Figures plain = PlainInserts(dbUrl, options.connections, options.seconds, options.serverCpus);

  // Reports: first a flood of ones no round matches (so they are held), then,
  // with the held ones gone, reports that each find a round to pay. A report
  // searches every round its player was recorded in, so rounds are fed while
  // the reports come, as the room service would, just ahead of what they
  // claim; one that still finds none is held and counted as refused here.
  std::atomic<long> claims = 0;
  auto finishGame = [&](const std::string& game) {
    return [&, body = json{{"game", game}, {"status", "Won"}}.dump()](int i, httplib::Client& c) {
      auto r = c.Post("/v1/functions/FinishGame", auth(i), body, "application/json");
      const bool success = r && r->status == 200;
      if (success) ++claims;
      return success;
    };
  };
  Figures held = Measure(server.port, options.connections, options.seconds, finishGame(kHeldGame));
  const long heldAfterFlood = HeldReports(*db, players, kHeldGame);
  ForgetHeldReports(*db, players);
  claims = 0;
  std::atomic<bool> reportsDone = false, feedFailed = false;
  std::atomic<long> fedBatches = 0;
  std::thread feeder([&] {
    if (!FeedRounds(server.port, service, players, kPaidGame, options.connections, claims, reportsDone, fedBatches)) {
      feedFailed = true;
    }
  });
  while (fedBatches < 2 && !feedFailed) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  Figures paid = Measure(server.port, options.connections, options.seconds, finishGame(kPaidGame));
  reportsDone = true;
  feeder.join();
  if (feedFailed) throw std::runtime_error("delivering the rounds of " + kPaidGame + " failed");
  const long unpaid = HeldReports(*db, players, kPaidGame);
  if (paid.ok > 0) paid.perSecond *= static_cast<double>(paid.ok - unpaid) / static_cast<double>(paid.ok);
  paid.ok -= unpaid;
  paid.refused += unpaid;
  const long roundsPerPlayer = fedBatches * kRecordsPerBatch * static_cast<long>(kPlayersPerRound) / accounts;

  // The channel: each client posts batches of round ends with the service key.
  // It runs after the reports, so that its many rounds do not lengthen the list
  // of rounds each report searches.
  std::atomic<long> nextRecord = 0;
  Figures channel = Measure(server.port, options.connections, options.seconds, [&](int, httplib::Client& c) {
    return DeliverBatch(c, service, RoundEndBatch(players, kChannelGame, nextRecord.fetch_add(kRecordsPerBatch)));
  });
  const double recordsPerSecond = channel.perSecond * kRecordsPerBatch;
  Figures logins = Measure(server.port, options.loginConnections, options.seconds, [&](int i, httplib::Client& c) {
    const Account& a = players[static_cast<std::size_t>(i)];
    auto r =
        c.Post("/v1/sessions", json{{"username", a.username}, {"password", "password1"}}.dump(), "application/json");
    return r && r->status == 200;
  });

  if (server.pid > 0) {
    kill(server.pid, SIGTERM);
    int status = 0;
    waitpid(server.pid, &status, 0);
  }
  std::error_code ignored;
  std::filesystem::remove_all(dir, ignored);

  std::cout << fmt::format("{} clients, {:.0f} s per phase\n", options.connections, options.seconds);
  Print("GET /healthz", health);
  Print("GET /v1/players/me/inventory", inventory);
  Print("POST /v1/purchases", purchases);
  Print("raw inserts, plain client", plain);
  Print("raw inserts, service's engine", raw);
  Print("play-record batches of 100", channel);
  std::cout << fmt::format("{:<34} {:>10.0f}/s  (p50/p99 above are per batch)\n", "  play records", recordsPerSecond);
  Print("FinishGame, paid", paid);
  Print("FinishGame, held (no round)", held);
  Print("POST /v1/sessions (argon2id)", logins);
  std::cout << fmt::format("inventory / healthz   = {:.2f}  (target >= 0.5)\n", inventory.perSecond / health.perSecond);
  std::cout << fmt::format("purchases / raw inserts (plain client)     = {:.2f}  (target >= 0.3)\n",
                           purchases.perSecond / plain.perSecond);
  std::cout << fmt::format("purchases / raw inserts (service's engine) = {:.2f}\n",
                           purchases.perSecond / raw.perSecond);
  std::cout << fmt::format("play records / raw inserts (service's engine) = {:.2f}, (plain client) = {:.2f}\n",
                           recordsPerSecond / raw.perSecond, recordsPerSecond / plain.perSecond);
  std::cout << fmt::format("paid reports / inventory = {:.2f}  ({} rounds per player fed meanwhile)\n",
                           paid.perSecond / inventory.perSecond, roundsPerPlayer);
  std::cout << fmt::format("held reports / inventory = {:.2f}, / paid reports = {:.2f}  ({} held at the end)\n",
                           held.perSecond / inventory.perSecond, held.perSecond / paid.perSecond, heldAfterFlood);
  std::cout << fmt::format("logins at argon2id m=19 MiB, t=2, p=1 with {} clients: {:.1f}/s\n",
                           options.loginConnections, logins.perSecond);
  json line = {{"healthzPerSecond", health.perSecond},
               {"inventoryPerSecond", inventory.perSecond},
               {"inventoryP99Ms", inventory.p99Ms},
               {"purchasesPerSecond", purchases.perSecond},
               {"plainInsertsPerSecond", plain.perSecond},
               {"purchasesP99Ms", purchases.p99Ms},
               {"rawInsertsPerSecond", raw.perSecond},
               {"playRecordsPerSecond", recordsPerSecond},
               {"playRecordBatchP50Ms", channel.p50Ms},
               {"playRecordBatchP99Ms", channel.p99Ms},
               {"paidReportsPerSecond", paid.perSecond},
               {"paidReportsP50Ms", paid.p50Ms},
               {"paidReportsP99Ms", paid.p99Ms},
               {"paidReportsUnmatched", unpaid},
               {"paidRoundsPerPlayer", roundsPerPlayer},
               {"heldReportsPerSecond", held.perSecond},
               {"heldReportsP50Ms", held.p50Ms},
               {"heldReportsP99Ms", held.p99Ms},
               {"loginsPerSecond", logins.perSecond},
               {"loginsRefused", logins.refused},
               {"inventoryToHealthz", inventory.perSecond / health.perSecond},
               {"purchasesToPlainInserts", purchases.perSecond / plain.perSecond},
               {"purchasesToEngineInserts", purchases.perSecond / raw.perSecond},
               {"playRecordsToEngineInserts", recordsPerSecond / raw.perSecond},
               {"paidReportsToInventory", paid.perSecond / inventory.perSecond},
               {"heldReportsToInventory", held.perSecond / inventory.perSecond}};
  std::cout << line.dump() << "\n";
  return 0;
}
