// A real tavro-roomd process: its metrics endpoint, how it tells connections
// apart when they end, and how it stops.
#include "tests/roomd/roomd_process.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <string>
#include <thread>

namespace tavro::realtime {
namespace {

using roomd_test::Notes;
using roomd_test::RoomdClients;

// The value of one series line ("name{labels} value") in a scrape, or none.
std::optional<double> Sample(const std::string& scrape, const std::string& series) {
  // The leading newline and the trailing space tie the match to a whole series name at the start
  // of a line, so "tavro_roomd_players" does not match "tavro_roomd_players_in_rooms". A series on
  // the very first line of the scrape has no newline before it and is not found.
  const auto at = scrape.find("\n" + series + " ");
  if (at == std::string::npos) return std::nullopt;
  // The two added characters are the newline and the space around the name. stod reads one number
  // and stops, so the rest of the scrape can stay in the substring.
  return std::stod(scrape.substr(at + series.size() + 2));
}

// A refused connection or a status other than 200 gives an empty text, in which Sample() finds
// nothing, so a polling caller simply tries again.
std::string Scrape(int port) {
  httplib::Client client("127.0.0.1", port);
  const auto response = client.Get("/metrics");
  return response && response->status == 200 ? response->body : std::string();
}

TEST(RoomdProcessTest, ServesMetricsAndOnSigtermSaysGoodbyeAndExitsInTime) {
  RoomdClients roomd({});
  ASSERT_TRUE(roomd.Roomd().WaitUntilListening(std::chrono::seconds(10)));
  const auto metricsPort = roomd.Roomd().MetricsPort();
  ASSERT_TRUE(metricsPort.has_value()) << "the free metrics port is printed at start";

  Notes aliceNotes, bobNotes;
  auto alice = roomd.Make("Alice", "v1.0");
  auto bob = roomd.Make("Bob", "v1.0");
  auto silent = roomd.Make("Carol", "v1.0");  // stops answering once connected
  auto leaver = roomd.Make("Dave", "v1.0");
  const auto aliceListening = alice->AddCallbackTarget(aliceNotes);
  const auto bobListening = bob->AddCallbackTarget(bobNotes);
  for (auto* client : {alice.get(), bob.get(), silent.get(), leaver.get()}) client->Connect();
  ASSERT_TRUE(roomd.PumpUntil({alice.get(), bob.get(), silent.get(), leaver.get()}, [&] {
    return alice->IsConnectedAndReady() && bob->IsConnectedAndReady() && silent->IsConnectedAndReady() &&
           leaver->IsConnectedAndReady();
  }));
  RoomOptions options;
  options.password = "open-sesame";
  ASSERT_TRUE(alice->CreateRoom("Evening", options));
  // Carol is missing from the pumped clients from here on, which is how she stops answering while
  // her connection stays open.
  ASSERT_TRUE(roomd.PumpUntil({alice.get(), bob.get()}, [&] { return alice->InRoom(); }));
  ASSERT_TRUE(bob->JoinRoom("Evening", "open-sesame"));
  ASSERT_TRUE(roomd.PumpUntil({alice.get(), bob.get()}, [&] { return bob->InRoom(); }));
  leaver->Disconnect();

  std::string scrape;
  // The service handles Dave's leaving in its own time, so the scrape is repeated until the count
  // shows. The text that met the condition stays in `scrape`, and the checks below read that same
  // moment.
  ASSERT_TRUE(roomd.PumpUntil({alice.get(), bob.get()}, [&] {
    scrape = Scrape(*metricsPort);
    return Sample(scrape, R"(tavro_roomd_disconnects_total{cause="client_left"})") == 1.0;
  })) << scrape;
  EXPECT_EQ(Sample(scrape, "tavro_roomd_rooms"), 1.0);
  // Alice, Bob and the silent Carol, who still counts as connected; Dave has gone. Only Alice and
  // Bob are in the room.
  EXPECT_EQ(Sample(scrape, "tavro_roomd_players"), 3.0);
  EXPECT_EQ(Sample(scrape, "tavro_roomd_players_in_rooms"), 2.0);
  // value_or(0) makes a missing series fail the check just as a zero count does.
  EXPECT_GT(Sample(scrape, "tavro_roomd_messages_received_total").value_or(0), 0.0);
  EXPECT_GT(Sample(scrape, "tavro_roomd_bytes_received_total").value_or(0), 0.0);
  EXPECT_GT(Sample(scrape, "tavro_roomd_bytes_sent_total").value_or(0), 0.0);
  EXPECT_EQ(scrape.find("open-sesame"), std::string::npos);

  const auto signalled = std::chrono::steady_clock::now();
  roomd.Roomd().Signal(SIGTERM);
  std::optional<int> status;
  // The result is not asserted here, so that the checks below can tell a process that is still
  // running from a goodbye that did not arrive. Once an exit status is held, Exited() is not asked
  // again.
  roomd.PumpUntil({alice.get(), bob.get()}, [&] {
    if (!status) status = roomd.Roomd().Exited();
    return status && aliceNotes.disconnected && bobNotes.disconnected;
  });
  const auto took = std::chrono::steady_clock::now() - signalled;
  ASSERT_TRUE(status.has_value()) << "still running after 10 s";
  EXPECT_EQ(*status, 0);
  // The time runs until the exit status and both goodbyes are in, so the limit covers all three.
  EXPECT_LT(took, std::chrono::seconds(2)) << "a client that never answers must not hold the shutdown up";
  EXPECT_EQ(aliceNotes.disconnected, DisconnectCause::DisconnectByServerLogic);
  EXPECT_EQ(bobNotes.disconnected, DisconnectCause::DisconnectByServerLogic);
}

TEST(RoomdProcessTest, AClientThatFallsSilentIsCountedAsLost) {
  RoomdClients roomd({});
  ASSERT_TRUE(roomd.Roomd().WaitUntilListening(std::chrono::seconds(10)));
  const auto metricsPort = roomd.Roomd().MetricsPort();
  ASSERT_TRUE(metricsPort.has_value());
  auto silent = roomd.Make("Erin", "v1.0");
  silent->Connect();
  ASSERT_TRUE(roomd.PumpUntil({silent.get()}, [&] { return silent->IsConnectedAndReady(); }));

  std::string scrape;
  // The client list is empty, so Erin is not pumped and answers nothing. The sleep keeps the loop
  // to about ten scrapes a second.
  EXPECT_TRUE(roomd.PumpUntil({}, [&] {  // ENet gives a silent link at least five seconds
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    scrape = Scrape(*metricsPort);
    return Sample(scrape, R"(tavro_roomd_disconnects_total{cause="lost"})") == 1.0;
  })) << scrape;
  EXPECT_EQ(Sample(scrape, R"(tavro_roomd_disconnects_total{cause="client_left"})"), 0.0);
  EXPECT_EQ(Sample(scrape, "tavro_roomd_players"), 0.0);
}

}  // namespace
}  // namespace tavro::realtime
