// What one client may cost the real tavro-backend over loopback: oversized
// requests are refused while they are read, idle and dripping connections
// hold a socket but no thread, and SIGTERM ends promptly whatever is open.
#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

#include "backend_test_support.h"
#include "raw_connection.h"

namespace tavro::backendtest {
namespace {

using namespace std::chrono_literals;

// Drives spawned servers through raw sockets that can send half a request, too much of one, or
// nothing, and measures how soon the server answers or hangs up. The tests start their own servers
// on fresh SQLite databases, with flags that shrink or raise the limit under test. Times come from
// the steady clock through Since, and memory from the VmRSS line in /proc, so the memory check
// needs Linux. Where a server is meant to survive, a closing /healthz request shows that it still
// serves.
std::size_t ResidentBytes(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    // The kernel gives the figure in kB: "VmRSS:   2048 kB" yields 2048 * 1024 = 2097152 bytes.
    // stoull skips the blanks after the colon and stops at the unit.
    if (line.starts_with("VmRSS:")) return std::stoull(line.substr(6)) * 1024;
  }
  ADD_FAILURE() << "no VmRSS for " << pid;
  return 0;
}

std::chrono::milliseconds Since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
}

// A request written as `head`, then `piece` up to `pieces` times, then `tail`:
// far more than the server takes, so it must answer before it is all sent.
struct Oversized {
  const char* label;
  std::string head;
  std::string piece;
  // An upper bound, since sending stops at the first write that fails; 0 means that `head` is the
  // whole request.
  int pieces;
  std::string tail;
  int status;
};

std::string Repeat(std::string_view text, std::size_t times) {
  std::string out;
  out.reserve(text.size() * times);
  for (std::size_t i = 0; i < times; ++i) out += text;
  return out;
}

TEST(HttpLimits, OversizedRequestsAreRefusedWhileReadInBoundedMemory) {
  TestDatabase db("sqlite");
  BackendProcess server(db);
  ASSERT_EQ(server.api().Get("/healthz").status, 200);
  // Taken after one answered request, so that memory claimed at start-up is not counted against
  // the oversized ones.
  const std::size_t before = ResidentBytes(server.pid());

  // Chunk sizes are hexadecimal: 100000 is 1048576, the same as 1 << 20. If the two drifted apart
  // the body would be malformed instead of too large.
  const std::string chunk = "100000\r\n" + std::string(1 << 20, 'x') + "\r\n";  // 1 MiB a chunk
  const std::string post = "POST /v1/accounts HTTP/1.1\r\nHost: t\r\nContent-Type: application/json\r\n";
  std::vector<Oversized> cases;
  // Four rounds, so that memory kept after a refused body would add up and show in the final
  // comparison.
  for (int i = 0; i < 4; ++i) {
    cases.push_back(
        {"200 MiB chunked body", post + "Transfer-Encoding: chunked\r\n\r\n", chunk, 200, "0\r\n\r\n", 413});
  }
  // 209715200 is 200 * 1048576, so the declared length matches what the loop would send.
  cases.push_back(
      {"200 MiB declared body", post + "Content-Length: 209715200\r\n\r\n", std::string(1 << 20, 'x'), 200, "", 413});
  // 100 pieces of 10000 lines make the million, at five bytes a line.
  cases.push_back(
      {"a million tiny headers", "GET /healthz HTTP/1.1\r\nHost: t\r\n", Repeat("h:v\r\n", 10000), 100, "\r\n", 431});
  // 65 lines of five bytes are only 325 bytes, so the number of headers is at fault here; the next
  // case turns this round with a single header of 20480 bytes.
  cases.push_back({"65 headers", "GET /healthz HTTP/1.1\r\n", Repeat("h:v\r\n", 65), 1, "\r\n", 431});
  cases.push_back({"one 20 KiB header", "GET /healthz HTTP/1.1\r\nHost: t\r\nX-Big: ", std::string(20 * 1024, 'b'), 1,
                   "\r\n\r\n", 431});
  cases.push_back({"not HTTP", "HELLO THERE\r\n\r\n", "", 0, "", 400});

  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    const auto start = std::chrono::steady_clock::now();
    RawConnection connection(server.port());
    bool sending = connection.Send(c.head);
    // The server may hang up in the middle of the upload. A failed write therefore only ends the
    // sending, and the answer is still read afterwards.
    for (int i = 0; sending && i < c.pieces; ++i) sending = connection.Send(c.piece);
    if (sending) connection.Send(c.tail);
    const std::string answer = connection.ReadUntilClosed(5s);
    EXPECT_EQ(StatusOf(answer), c.status) << answer.substr(0, 200);
    // Parsing with exceptions switched off turns bad text into a value that is no object, so the
    // next line compares 0 with 1000 and the test carries on.
    const json body = json::parse(BodyOf(answer), nullptr, false);
    EXPECT_EQ(body.is_object() ? body.value("code", 0) : 0, 1000) << answer.substr(0, 200);
    EXPECT_TRUE(connection.ClosedWithin(3s)) << "the connection stays open after the refusal";
    EXPECT_LT(Since(start), 10s);
  }

  const std::size_t after = ResidentBytes(server.pid());
  // The margin of 48 MiB is far below a single 200 MiB body, so a server that held on to even one
  // of them would exceed it.
  EXPECT_LT(after, before + 48u * 1024 * 1024) << "resident " << before << " bytes before, " << after << " after";
  EXPECT_EQ(server.api().Get("/healthz").status, 200);
}

// Connections that send nothing, or one byte now and then, while a fresh
// client comes: it is answered at once, and SIGTERM still ends the process.
struct Crowd {
  const char* label;
  int connections;
  bool drip;
};

TEST(HttpLimits, IdleAndDrippingConnectionsHoldNoThread) {
  const std::vector<Crowd> crowds = {
      {"2000 idle connections", 2000, false},
      {"140 connections dripping a byte every 2 s", 140, true},
  };
  for (const auto& crowd : crowds) {
    SCOPED_TRACE(crowd.label);
    TestDatabase db("sqlite");
    // Few io threads, so that a connection that held a thread would show at once.
    BackendProcess server(db, {"--threads", "4", "--max-connections-per-address", "5000"});
    // All of these sockets come from the loopback address, which is why the limit per address is
    // raised to 5000 above: 2000 would otherwise test that limit and not the threads.
    std::vector<std::unique_ptr<RawConnection>> open;
    for (int i = 0; i < crowd.connections; ++i) open.push_back(std::make_unique<RawConnection>(server.port()));

    // Atomic because this thread clears it while the dripper reads it. For the idle crowd it
    // starts false and the dripper ends without sending a byte.
    std::atomic<bool> dripping = crowd.drip;
    std::thread dripper([&] {
      const std::string request = "GET /healthz HTTP/1.1\r\nHost: t\r\n\r\n";
      // The request is 34 bytes long, so at one byte per round of about 2 s it takes over a minute
      // to complete, longer than the checks below need.
      for (std::size_t at = 0; dripping && at < request.size(); ++at) {
        for (auto& connection : open) connection->Send(request.substr(at, 1));
        // The 2 s pause is cut into 20 slices of 100 ms so that join() does not have to wait for a
        // full round.
        for (int i = 0; dripping && i < 20; ++i) std::this_thread::sleep_for(100ms);
      }
    });
    if (crowd.drip) std::this_thread::sleep_for(3s);  // the drip is under way

    const auto start = std::chrono::steady_clock::now();
    HttpApiClient fresh(server.port());
    EXPECT_EQ(fresh.Get("/healthz").status, 200);
    EXPECT_LT(Since(start), 2s);

    const auto stopping = std::chrono::steady_clock::now();
    // The wait is longer than the 5 s allowed, so a server that stops late is reported as slow,
    // not as still running.
    const std::optional<int> status = server.TerminateWithin(8s);
    EXPECT_LT(Since(stopping), 5s);
    ASSERT_TRUE(status.has_value()) << "still running after SIGTERM";
    // WIFEXITED rules out death by a signal; SIGTERM has to lead to an ordinary exit with status
    // 0.
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "status " << *status;
    // The dripper uses `open` by reference, so it must be stopped and joined before the vector
    // goes out of scope.
    dripping = false;
    dripper.join();
  }
}

// Each deadline closes a connection that keeps the server waiting past it.
struct Laggard {
  const char* label;
  std::string sent;  // then nothing, or a byte every 300 ms
  bool drip;
};

TEST(HttpLimits, DeadlinesCloseConnectionsThatKeepTheServerWaiting) {
  TestDatabase db("sqlite");
  // With all three deadlines at 1 s, the same time window fits whichever of them applies to a
  // case.
  BackendProcess server(db, {"--header-timeout", "1", "--body-timeout", "1", "--idle-timeout", "1"});
  const std::vector<Laggard> laggards = {
      {"idle after connecting", "", false},
      {"idle after an answered request", "GET /healthz HTTP/1.1\r\nHost: t\r\n\r\n", false},
      {"header dripping", "GET /healthz HTTP/1.1\r\n", true},
      {"body dripping", "POST /v1/sessions HTTP/1.1\r\nHost: t\r\nContent-Length: 1000\r\n\r\n", true},
  };
  for (const auto& laggard : laggards) {
    SCOPED_TRACE(laggard.label);
    RawConnection connection(server.port());
    ASSERT_TRUE(connection.Send(laggard.sent));
    const auto start = std::chrono::steady_clock::now();
    bool closed = false;
    while (!closed && Since(start) < 4s) {
      // The drip stops once the server has answered; from then on the loop only waits for the
      // close. ClosedWithin also sets the pace, one byte per 300 ms.
      if (laggard.drip && !connection.Answered()) connection.Send("x");
      closed = connection.ClosedWithin(300ms);
    }
    EXPECT_TRUE(closed);
    // The bound is below 1 s because `start` is taken after connecting and sending, when the
    // server's own timer may already be running.
    EXPECT_GT(Since(start), 700ms) << "closed before its deadline";
  }
  EXPECT_EQ(server.api().Get("/healthz").status, 200);
}

struct Crowding {
  const char* label;
  std::vector<std::string> flags;
  // Counts the keep-alive connection of server.api() too, so it must be at least 2 for open.back()
  // to exist.
  int allowed;
};

TEST(HttpLimits, ConnectionsBeyondTheLimitsAreClosedAtOnce) {
  const std::vector<Crowding> cases = {
      {"per address", {"--max-connections-per-address", "6"}, 6},
      {"in all", {"--max-connections", "4"}, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    TestDatabase db("sqlite");
    BackendProcess server(db, c.flags);
    server.api().Get("/healthz");  // its keep-alive connection is one of them
    std::vector<std::unique_ptr<RawConnection>> open;
    // Starting at 1 leaves room for the connection already held: a limit of 6 gets five sockets
    // here, a limit of 4 gets three.
    for (int i = 1; i < c.allowed; ++i) open.push_back(std::make_unique<RawConnection>(server.port()));
    EXPECT_FALSE(open.back()->ClosedWithin(300ms)) << "the last one allowed";
    RawConnection extra(server.port());
    EXPECT_TRUE(extra.ClosedWithin(2s)) << "one over the limit";
    // Destroying the socket gives its place back; the pause lets the server notice before the next
    // one connects.
    open.pop_back();
    std::this_thread::sleep_for(200ms);
    RawConnection again(server.port());
    // "Connection: close" makes the server hang up after answering, so ReadUntilClosed returns
    // without waiting out its 2 s.
    ASSERT_TRUE(again.Send("GET /healthz HTTP/1.1\r\nHost: t\r\nConnection: close\r\n\r\n"));
    EXPECT_EQ(StatusOf(again.ReadUntilClosed(2s)), 200) << "a place that came free";
  }
}

}  // namespace
}  // namespace tavro::backendtest
