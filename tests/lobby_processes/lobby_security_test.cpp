/*
 * Runs real backend, room service and bot processes to check who is let into the service and into
 * its rooms. The ticket test talks to the service through a client in this process, trying one
 * ticket signed by the backend and several put together from other parts. The password and kick
 * list tests start bots and judge them by their event logs, exit codes and stderr. In those two, a
 * guest that must be turned away is paired with one that must get in, so a refusal cannot come
 * from a room nobody could join.
 */
#include <chrono>
#include <regex>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <httplib.h>

#include "game/account/cool_extension.h"
#include "game/account/save_manager.h"
#include "platform/engine/device.h"
#include "platform/realtime/enet_client_transport.h"
#include "platform/realtime/realtime_client.h"
#include "protocol/session_ticket.h"
#include "tests/lobby_processes/lobby_stack.h"

namespace tavro::lobby_test {
namespace {

// What a client of the room service was told.
class Notes final : public realtime::RealtimeCallbacks {
 public:
  // Empty until a disconnect is reported, so it also tells the waiting loop whether to go on.
  std::optional<realtime::DisconnectCause> disconnected;
  bool joinedLobby = false;
  // Must be set before Connect, because OnConnectedToMaster calls through it.
  realtime::RealtimeClient* client = nullptr;
  void OnConnectedToMaster() override { client->JoinLobby(); }
  void OnJoinedLobby() override { joinedLobby = true; }
  void OnDisconnected(realtime::DisconnectCause cause) override { disconnected = cause; }
};

// Connects to tavro-roomd with `ticket` and reports what came of it within 10 s.
Notes ConnectWithTicket(std::uint16_t port, const std::string& ticket) {
  realtime::RealtimeClient client(
      [port] { return std::make_unique<realtime::EnetClientTransport>("127.0.0.1", port); });
  Notes notes;
  notes.client = &client;
  const auto subscription = client.AddCallbackTarget(notes);
  client.SetAppVersion("v-process-test");
  client.SetTicket(ticket);
  client.Connect();
  const auto start = std::chrono::steady_clock::now();
  // Ends on the first outcome or after 10 s. On a timeout both fields keep their starting values,
  // which callers see as neither admitted nor refused.
  while (!notes.disconnected && !notes.joinedLobby && std::chrono::steady_clock::now() - start < 10s) {
    // The client advances only when serviced; it is given the seconds since the start, not the
    // time since the last call.
    client.Service(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    std::this_thread::sleep_for(2ms);
  }
  // The client is local to this function, so the client pointer in the returned notes must not be
  // used; callers read just the outcome.
  return notes;
}

// A session ticket from the running backend for a newly registered player.
std::string RegisteredTicket(const std::string& backendUrl, const std::string& user) {
  // The password follows the same rule as in BotProcess and PlayerId, the user name plus
  // "-password", so a player registered here could also be signed in by those.
  httplib::Client client(backendUrl);
  const Json body = {
      {"username", user}, {"password", user + "-password"}, {"email", user + "@example.com"}, {"displayName", user}};
  const auto response = client.Post("/v1/accounts", body.dump(), "application/json");
  if (!response || response->status != 200) throw std::runtime_error("registration of " + user + " failed");
  return Json::parse(response->body).at("sessionTicket").get<std::string>();
}

// A ticket is cut at its first dot, and the signature half keeps the dot: "abc.def" gives "abc"
// and ".def". The halves of two tickets can therefore be joined without adding a separator. A text
// with no dot is returned whole here but makes SignatureOf throw.
std::string PayloadOf(const std::string& ticket) { return ticket.substr(0, ticket.find('.')); }
std::string SignatureOf(const std::string& ticket) { return ticket.substr(ticket.find('.')); }

TEST(LobbyTickets, TheRunningRoomServiceAdmitsOnlyTicketsTheBackendSigned) {
  LobbyStack stack("tickets");
  const std::string real = RegisteredTicket(stack.BackendUrl(), "ticketowner");
  const auto now =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  const auto strangerKeys = protocol::TicketKeyPairFromSeed(protocol::TicketSeed{42});
  // The expiry lies an hour ahead, so that a refusal comes from the key and not from the ticket's
  // age.
  const std::string otherKey = protocol::SignTicket({"id-mallory", "mallory", now + 3600}, strangerKeys.secretKey);
  // The genuine ticket has to be admitted first; if the service refused everybody, the refusals
  // below would prove nothing.
  ASSERT_TRUE(ConnectWithTicket(stack.RoomdPort(), real).joinedLobby);

  const struct {
    const char* name;
    std::string ticket;
  } forged[] = {
      {"signed by another key", otherKey},
      {"another player's payload under the backend's signature", PayloadOf(otherKey) + SignatureOf(real)},
      {"the backend's payload under another signature", PayloadOf(real) + SignatureOf(otherKey)},
      {"not a ticket", "mallory"},
  };
  for (const auto& [name, ticket] : forged) {
    const Notes notes = ConnectWithTicket(stack.RoomdPort(), ticket);
    // An attempt that merely timed out leaves this empty and fails the check, so silence does not
    // pass for a refusal.
    EXPECT_EQ(notes.disconnected, realtime::DisconnectCause::InvalidAuthentication) << name;
    EXPECT_FALSE(notes.joinedLobby) << name;
  }
}

TEST(LobbyPasswords, OnlyTheRightPasswordJoinsAndItIsSeenNowhereElse) {
  const std::string password = "Kettle7Quartz";
  LobbyStack stack("passwords");
  BotOptions options;
  options.seconds = 90;
  options.user = "lockhost";
  options.createRoom = "LockedRoom";
  options.map = "Arena";
  options.roomPassword = password;
  auto& creator = stack.StartBot(options);
  ASSERT_TRUE(creator.WaitForEvent("room", {{"event", "created"}}, 60s)) << creator.Describe();

  options.createRoom.clear();
  options.joinRoom = "LockedRoom";
  options.user = "wrongguest";
  // Differs from the right password only in letter case. It also does not contain the right one,
  // so the searches below cannot hit on what this bot was given.
  options.roomPassword = "kettle7quartz";
  auto& wrong = stack.StartBot(options);
  options.user = "rightguest";
  options.roomPassword = password;
  options.seed = 2;
  auto& right = stack.StartBot(options);

  // WaitExit gives none when the bot is still running after 90 s, and that does not equal 3
  // either.
  EXPECT_EQ(wrong.Process().WaitExit(90s), 3) << wrong.Describe();
  EXPECT_TRUE(std::regex_search(wrong.Process().Stderr(), std::regex("password", std::regex::icase)))
      << wrong.Process().Stderr();
  EXPECT_TRUE(right.WaitForEvent("room", {{"event", "joined"}, {"room", "LockedRoom"}}, 60s)) << right.Describe();
  EXPECT_TRUE(right.WaitForEvent("round_state", Json::object(), 30s)) << right.Describe();

  // The joiners' lobbies list the room as locked, and that is all they hold of it.
  for (auto* bot : {&wrong, &right}) {
    // One second is enough even though the wrong guest has ended: the log stays on disk, and
    // WaitForLog looks at it at least once.
    EXPECT_TRUE(bot->WaitForEvent(
        [](const Json& event) {
          if (event.value("ev", "") != "room_list") return false;
          for (const auto& room : event.value("rooms", Json::array())) {
            if (room.value("name", "") == "LockedRoom" && room.value("locked", false)) return true;
          }
          return false;
        },
        1s))
        << bot->Describe();
  }
  for (auto* bot : {&creator, &wrong, &right}) {
    for (const auto& event : bot->Log().Events("room_list")) {
      EXPECT_EQ(event.dump().find(password), std::string::npos) << bot->User() << ": " << event.dump();
    }
  }
  // For these two bots the search covers the whole log and both output streams, not just the room
  // lists.
  for (auto* bot : {&creator, &wrong}) {
    EXPECT_EQ(bot->Log().Text().find(password), std::string::npos) << bot->User() << "'s log holds the password";
    EXPECT_EQ(bot->Process().Stdout().find(password), std::string::npos) << bot->User();
    EXPECT_EQ(bot->Process().Stderr().find(password), std::string::npos) << bot->User();
  }
  EXPECT_EQ(stack.Roomd().Stdout().find(password), std::string::npos);
  EXPECT_EQ(stack.Roomd().Stderr().find(password), std::string::npos);
  const auto metrics = stack.Metrics();
  ASSERT_TRUE(metrics);
  // Looks for a word the page should hold, so that an empty answer cannot pass the password check
  // after it.
  EXPECT_NE(metrics->find("rooms"), std::string::npos) << *metrics;
  EXPECT_EQ(metrics->find(password), std::string::npos);
}

// Puts `room` on this month's kick list of `user` in the preference store of
// `folder`, as the game does when the player is voted out of a room.
void PutOnKickList(const std::filesystem::path& folder, const std::string& user, const std::string& room) {
  // The entry is written by this process before the bot starts, into the folder the bot then gets
  // as --prefs. The user must be the name the bot signs in with, and Save comes last so that the
  // new entry is part of what is stored.
  engine::Device device({.name = "prefs", .dataDirectory = folder});
  const engine::Device::Scope current(device);
  game::SaveManager::SetUser(user);
  game::CoolExtension::Cool(room);
  game::SaveManager::Save();
}

// A list event without "rooms" counts as an empty list.
bool ListsRoom(const Json& roomList, const std::string& room) {
  for (const auto& listed : roomList.value("rooms", Json::array())) {
    if (listed.value("name", "") == room) return true;
  }
  return false;
}

TEST(LobbyKickList, ARoomOnThePlayersKickListIsNotOfferedNorJoinedWhileOthersJoinIt) {
  LobbyStack stack("kicklist");
  BotOptions options;
  options.seconds = 90;
  options.map = "Arena";
  options.user = "kickhost";
  options.createRoom = "KickedRoom";
  auto& kickHost = stack.StartBot(options);
  ASSERT_TRUE(kickHost.WaitForEvent("room", {{"event", "created"}}, 60s)) << kickHost.Describe();

  const auto prefs = stack.Dir() / "kicked-prefs";
  PutOnKickList(prefs, "kickedguest", "KickedRoom");
  options.createRoom.clear();
  options.joinRoom = "KickedRoom";
  options.user = "kickedguest";
  options.prefs = prefs;
  options.seed = 3;
  auto& kicked = stack.StartBot(options);
  options.user = "welcomeguest";
  // The options are reused, so the prefs folder has to be cleared or the welcome guest would start
  // with the same kick list.
  options.prefs.reset();
  options.seed = 4;
  auto& welcome = stack.StartBot(options);

  // Shows that the room is open to others, which leaves the kick list as the difference between
  // the two guests.
  EXPECT_TRUE(welcome.WaitForEvent("room", {{"event", "joined"}, {"room", "KickedRoom"}}, 60s)) << welcome.Describe();
  EXPECT_EQ(kicked.Process().WaitExit(90s), 3) << kicked.Describe();
  EXPECT_TRUE(std::regex_search(kicked.Process().Stderr(), std::regex("not listed", std::regex::icase)))
      << kicked.Process().Stderr();

  // The room did reach the kicked player's lobby: it is the kick list that
  // keeps it out of the browser, not a missing list.
  const auto lists = kicked.Log().Events("room_list");
  EXPECT_TRUE(std::ranges::any_of(lists, [](const Json& list) { return ListsRoom(list, "KickedRoom"); }))
      << kicked.Describe();
}

}  // namespace
}  // namespace tavro::lobby_test
