/*
 * Drives the profile and leaderboard screens on two simulated devices, A and B, against the match
 * fixture's services. A step runs on a device through On, then RunUntil lets the simulation go on
 * until the screen or the Backend state shows the answer. Checks made without a wait in between
 * cover what the screen must show at once, such as loading markers and button labels. Screen state
 * belongs to a device, so a change made on A reaches B only after B has loaded it.
 */
#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "apps/tavro/sim/embedded_services.h"
#include "game/account/backend.h"
#include "game/match/translate_key.h"
#include "game/social/avatar_manager.h"
#include "game/social/leaderboard.h"
#include "game/social/leaderboard_elements.h"
#include "game/social/profile.h"
#include "game/social/profile_stats_element.h"
#include "game/social/profile_ui.h"
#include "match_fixture.h"
#include "platform/backend/avatar_fetcher.h"
#include "platform/engine/device.h"
#include "platform/engine/game_object.h"
#include "platform/engine/ui/button.h"
#include "platform/engine/ui/image.h"
#include "platform/engine/ui/input_field.h"
#include "platform/engine/ui/text.h"
#include "platform/engine/work_queue.h"
#include "platform/engine/world.h"
#include "services/backend/backend_service.h"
#include "services/backend/storage/sql.h"
#include "tests/support/test_pictures.h"

namespace tavro::game::testing {
namespace {

constexpr double kTimeout = 10.0;
// Pictures from outside the backend, served whole or in pieces.
class PictureHost final : public backend::ImageSource {
 public:
  std::map<std::string, std::string> files;
  // Runs over all requests and is raised before a piece is handed over, so a piece the receiver
  // turns down is counted too.
  std::size_t sent = 0;
  // An unknown address throws, as an unreachable host would. A receiver that returns false, for
  // the header or for a piece, ends the transfer at once, which is what lets a test measure how
  // early a download was cut off.
  void Get(const std::string& url, std::chrono::milliseconds, const Receiver& receiver) override {
    const auto file = files.find(url);
    if (file == files.end()) throw backend::TransportError("no such host");
    if (!receiver.onHeader(200, std::nullopt)) return;
    for (std::size_t at = 0; at < file->second.size(); at += 64 * 1024) {
      sent += std::min<std::size_t>(64 * 1024, file->second.size() - at);
      if (!receiver.onPiece(std::string_view(file->second).substr(at, 64 * 1024))) return;
    }
  }
};

class ProfileScreen : public ::testing::Test {
 protected:
  ProfileScreen() {
    fixture_.AddDevice("A");
    fixture_.AddDevice("B");
    fixture_.On("A", [this] { idA_ = Backend::GetPlayerId(); });
    fixture_.On("B", [this] { idB_ = Backend::GetPlayerId(); });
  }

  Profile& ProfileOn(const std::string& name) { return *Profile::Instance(fixture_.device(name)); }
  ProfileUI& UiOn(const std::string& name) { return *ProfileOn(name).ui; }
  std::string T(const std::string& name, const char* key) { return TranslateKey(fixture_.device(name), key); }
  template <class F>
  auto On(const std::string& name, F&& fn) {
    // The result is value-initialised and assigned inside the device's step, so fn must return a
    // default-constructible type. Steps that return nothing go to fixture_.On directly.
    decltype(fn()) result{};
    fixture_.On(name, [&] { result = fn(); });
    return result;
  }
  // `viewer` opens `owner`'s profile and waits for the answer.
  void View(const std::string& viewer, const std::string& ownerId) {
    fixture_.RunFor(0.6);  // past the previous fetch
    fixture_.On(viewer, [&] { ProfileOn(viewer).LoadFriendProfile(ownerId); });
    // Comparing the id keeps a result left over from another owner from ending the wait. A failed
    // ASSERT leaves only this helper, not the test that called it.
    ASSERT_TRUE(fixture_.RunUntil(
        [&] { return ProfileOn(viewer).getResult && ProfileOn(viewer).getResult->playerId == ownerId; }, kTimeout));
  }

  MatchFixture fixture_;
  std::string idA_, idB_;
};

TEST_F(ProfileScreen, AnUploadedAvatarShowsInAnotherPlayersViewWithTheFriendshipButton) {
  fixture_.On("A", [] { Backend::UploadAvatar(testing_pictures::EncodePicture(64, 64)); });
  // Two things have to arrive: the address of the uploaded picture, and then the picture itself as
  // the sprite A shows for it. Testing for an empty address first keeps the comparison from being
  // made before there is one.
  ASSERT_TRUE(fixture_.RunUntil(
      [&] {
        return On("A", [] {
          const std::string url = Backend::GetPlayerAvatarURL();
          return !url.empty() && Backend::playerAvatar() == AvatarManager::SpriteOf(url);
        });
      },
      kTimeout));
  const std::string url = On("A", [] { return Backend::GetPlayerAvatarURL(); });
  fixture_.On("A", [&] {
    UiOn("A").profileStatusField->SetText("Ready to play");
    ProfileOn("A").SetStatus();
  });
  ASSERT_TRUE(fixture_.RunUntil([&] { return UiOn("A").profileStatus->text() == "Ready to play"; }, kTimeout));

  int fetches = 0;
  // Lives outside the step that assigns it, so that counting goes on while the answers come in
  // during later waits.
  engine::Subscription counting;
  fixture_.On("B", [&] {
    // Counts answers rather than calls: had the second LoadFriendProfile gone out as well, a
    // second "GetPlayerProfile" answer could raise the count above 1.
    counting = Backend::Client().OnAnswer.Subscribe(
        [&](const std::string& call, bool) { fetches += call == "GetPlayerProfile" ? 1 : 0; });
    ProfileOn("B").LoadFriendProfile(idA_);
    ProfileOn("B").LoadFriendProfile(idA_);  // while the first is loading: ignored
  });
  ASSERT_TRUE(
      fixture_.RunUntil([&] { return UiOn("B").profileAvatar->sprite() == AvatarManager::SpriteOf(url); }, kTimeout));
  EXPECT_EQ(fetches, 1);
  EXPECT_TRUE(ProfileOn("B").IsOpen());
  EXPECT_EQ(UiOn("B").profileName->text(), fixture_.DisplayName("A"));
  EXPECT_EQ(UiOn("B").profileStatus->text(), "Ready to play");
  EXPECT_TRUE(UiOn("B").otherProfilePanel->activeSelf());
  EXPECT_FALSE(UiOn("B").myProfilePanel->activeSelf());
  EXPECT_FALSE(UiOn("B").loadingProfile->activeSelf());

  engine::Button& add = *UiOn("B").profileFriendshipButton;
  EXPECT_EQ(UiOn("B").profileFriendshipText->text(), T("B", "ADD"));
  // The label and the refusal of a second press are checked with no wait between, so the button
  // has to change on the press itself and not on the backend's answer.
  fixture_.On("B", [&] { EXPECT_TRUE(add.Press()); });
  EXPECT_EQ(UiOn("B").profileFriendshipText->text(), T("B", "REQUESTED"));
  EXPECT_FALSE(add.Press());

  // The other side sees the request as one to accept; accepting hides the button.
  ASSERT_TRUE(fixture_.RunUntil([&] { return On("B", [&] { return Backend::IsRequestSent(idA_); }); }, kTimeout));
  fixture_.On("A", [] { Backend::LoadFriends(); });
  ASSERT_TRUE(fixture_.RunUntil([&] { return On("A", [&] { return Backend::IsRequestReceived(idB_); }); }, kTimeout));
  View("A", idB_);
  EXPECT_EQ(On("A", [&] { return ProfileOn("A").FriendshipState(); }), Profile::Friendship::accept);
  EXPECT_EQ(UiOn("A").profileFriendshipText->text(), T("A", "ACCEPT"));
  fixture_.On("A", [&] { UiOn("A").profileFriendshipButton->Press(); });
  // Hidden as soon as A accepts, ahead of the backend's confirmation, which is waited for on the
  // next line.
  EXPECT_FALSE(UiOn("A").profileFriendshipButton->gameObject().activeSelf());
  ASSERT_TRUE(fixture_.RunUntil([&] { return On("A", [&] { return Backend::IsFriend(idB_); }); }, kTimeout));
  // B still holds the list from before A accepted, so it has to load again before its button can
  // go.
  fixture_.On("B", [] { Backend::LoadFriends(); });
  ASSERT_TRUE(fixture_.RunUntil([&] { return On("B", [&] { return Backend::IsFriend(idA_); }); }, kTimeout));
  EXPECT_EQ(On("B", [&] { return ProfileOn("B").FriendshipState(); }), Profile::Friendship::hidden);
  EXPECT_FALSE(UiOn("B").profileFriendshipButton->gameObject().activeSelf());
}

TEST_F(ProfileScreen, OversizedAvatarsAreRefusedAndTheDefaultIsShown) {
  auto host = std::make_shared<PictureHost>();
  // A real 8 x 8 picture padded with zeros to 5,242,880 bytes: its dimensions are harmless and
  // only the byte count is too large. The other file is the reverse, a few bytes that claim 20000
  // x 20000 pixels, so each limit is tested by itself.
  std::string fiveMegabytes = testing_pictures::EncodePicture(8, 8);
  fiveMegabytes.resize(5 * 1024 * 1024, '\0');
  const std::string huge = testing_pictures::PngClaiming(20000, 20000);
  host->files = {{"http://pics.example/5mb.png", fiveMegabytes}, {"http://pics.example/huge.png", huge}};
  engine::Device& viewer = fixture_.device("B");
  // Only B's fetcher is replaced, so the host's byte count holds nothing fetched by A.
  viewer.Remove<backend::AvatarFetcher>();
  // The callback given to the fetcher captures this handle by value and posts finished work to the
  // viewer's own queue, so it does not depend on the local variable.
  auto queue = viewer.sharedWorkQueue();
  viewer.Set<backend::AvatarFetcher>(std::make_unique<backend::InlineAvatarFetcher>(
      host, [queue](std::function<void()> work) { queue->Post(std::move(work)); }));

  for (const std::string url : {"http://pics.example/5mb.png", "http://pics.example/huge.png"}) {
    fixture_.On("A", [&] { Backend::SetNewAvatarURL(url); });
    ASSERT_TRUE(
        fixture_.RunUntil([&] { return On("A", [] { return Backend::GetPlayerAvatarURL(); }) == url; }, kTimeout));
    View("B", idA_);
    AvatarManager& avatars = *AvatarManager::Instance(viewer);
    // The placeholder is also what a row shows during a download, so the sprite proves nothing
    // until the entry has stopped loading. A refused address keeps its entry, which is how the end
    // of the attempt can be seen here.
    ASSERT_TRUE(fixture_.RunUntil(
        [&] {
          return std::any_of(avatars.avatars.begin(), avatars.avatars.end(),
                             [&](const auto& avatar) { return avatar.url == url && !avatar.loading; });
        },
        kTimeout))
        << url;
    EXPECT_EQ(UiOn("B").profileAvatar->sprite(), avatars.emptyAvatar) << url;
  }
  // In pieces of 64 KiB, 1 MiB is 16 pieces; the one extra allowed is the piece that crosses the
  // limit, counted before it is refused. So at most 17 of the large file's 80 pieces may leave the
  // host, plus the whole of the small file.
  EXPECT_LE(host->sent, 1024u * 1024u + 64u * 1024u + huge.size());
}

TEST_F(ProfileScreen, OwnProfileShowsLevelAndPlayedTimeMostPlayedFirst) {
  fixture_.On("A", [&] {
    // Times are minutes held as text: 150 is 2 h 30 m, 61 is 1 h 1 m, and 5 has no hour part.
    // Together they make 216, the 3 h 36 m expected as the total.
    Backend::playedTime() = backend::DataMap{{"MurderTime", "150"}, {"HideAndSeekTime", "61"}, {"DeathMatchTime", "5"}};
    Backend::currencies()["XP"] = 2500;
    ProfileOn("A").Open();
    ProfileOn("A").SelectStats();
  });
  ProfileUI& ui = UiOn("A");
  EXPECT_EQ(ui.profileLevel->text(), "2");
  EXPECT_EQ(ui.profileName->text(), fixture_.DisplayName("A"));
  EXPECT_TRUE(ui.myProfilePanel->activeSelf());
  EXPECT_TRUE(ui.statsPanel->activeSelf());
  EXPECT_FALSE(ui.profilePanel->activeSelf());
  const std::vector<std::pair<std::string, std::string>> top = {
      {T("A", "Murder"), "2 h 30 m"}, {T("A", "HideAndSeek"), "1 h 1 m"}, {T("A", "DeathMatch"), "5 m"}};
  const auto rows = ui.statsRoot->children();
  // More rows may follow; only the first three and their order are fixed.
  ASSERT_GE(rows.size(), top.size());
  for (std::size_t i = 0; i < top.size(); ++i) {
    const auto* row = rows[i]->GetComponent<ProfileStatsElement>();
    EXPECT_EQ(row->key->text(), top[i].first) << i;
    EXPECT_EQ(row->value->text(), top[i].second) << i;
  }
  EXPECT_EQ(ui.tottalPlayedTime->text(), "3 h 36 m");
}

TEST_F(ProfileScreen, ANameChangeTheServiceRefusesSaysWhyAndKeepsThePanelOpen) {
  struct Case {
    std::string name;
    const char* error;  // none: accepted
  };
  // The order matters: the two refused names come first, so the accepted one also shows that an
  // earlier error text is cleared and that the panel closes after having stayed open.
  const std::vector<Case> cases = {
      {"ab", "NameInvalid"}, {fixture_.DisplayName("B"), "NameTaken"}, {"Renamed_A", nullptr}};
  fixture_.On("A", [&] { ProfileOn("A").Open(); });
  ProfileUI& ui = UiOn("A");
  for (const auto& c : cases) {
    fixture_.On("A", [&] {
      ProfileOn("A").ActiveChangeNamePanel(true);
      ui.profileNewNameField->SetText(c.name);
      ProfileOn("A").SetNewName();
    });
    // The marker must be up straight after SetNewName; otherwise the wait below would end at once
    // and check the panel before any answer.
    EXPECT_TRUE(ui.profileNewNameLoading->activeSelf());
    ASSERT_TRUE(fixture_.RunUntil([&] { return !ui.profileNewNameLoading->activeSelf(); }, kTimeout)) << c.name;
    EXPECT_EQ(ui.profileNewNamePanel->activeSelf(), c.error != nullptr) << c.name;
    EXPECT_EQ(ui.profileNewNameError->text(), c.error != nullptr ? T("A", c.error) : "") << c.name;
  }
  EXPECT_EQ(ui.profileName->text(), "Renamed_A");
}

TEST_F(ProfileScreen, AProfileThatCannotBeFetchedTakesTheLoadingMarkerDown) {
  // No player has this id. View can't be used here, since it waits for a result carrying the
  // owner's id and a failed fetch brings none.
  fixture_.On("B", [&] { ProfileOn("B").LoadFriendProfile("0000000000000000"); });
  EXPECT_TRUE(UiOn("B").loadingProfile->activeSelf());
  ASSERT_TRUE(fixture_.RunUntil([&] { return !UiOn("B").loadingProfile->activeSelf(); }, kTimeout));
  EXPECT_FALSE(ProfileOn("B").getResult) << "nothing was fetched";
}

TEST_F(ProfileScreen, TheLeaderboardListsTheTopTwentyOfItsStatistic) {
  // The cast to a reference throws std::bad_cast if the harness runs on other services, so the
  // test can't go on without direct access to the database.
  auto& services = dynamic_cast<sim::EmbeddedServices&>(fixture_.harness().Services());
  // Writes the players straight into the tables, in one transaction, instead of registering 22
  // accounts. Player i gets i wins, so the expected ranking can be read off the names.
  services.Backend().database().RunTransaction(backendsvc::TxMode::ReadWrite, [](backendsvc::SqlTransaction& tx) {
    for (int i = 1; i <= 22; ++i) {
      const std::string id = "leader" + std::to_string(i), name = "Leader" + std::to_string(i);
      // $1 serves as id, user name and both name keys; it is the display name in lower case, as in
      // "leader5" for "Leader5".
      tx.Execute(
          "INSERT INTO players (id, username, username_key, email, email_key, display_name, display_name_key, "
          "password_hash, created, last_login) VALUES ($1, $1, $1, $2, $2, $3, $1, 'x', 0, 0)",
          {id, id + "@example.com", name});
      tx.Execute("INSERT INTO statistics (player_id, name, value) VALUES ($1, 'Wins', $2)",
                 {id, static_cast<std::int64_t>(i)});
    }
  });
  Leaderboard& board = *Leaderboard::Instance(fixture_.device("A"));
  fixture_.On("A", [&] { board.Open(); });
  EXPECT_EQ(board.leaderboardHeader->text(), "WINS");
  EXPECT_TRUE(board.leaderboardLoading->activeSelf());
  ASSERT_TRUE(fixture_.RunUntil([&] { return !board.leaderboardLoading->activeSelf(); }, kTimeout));
  std::vector<const LeaderboardPlayersListElement*> shown;
  for (const auto& row : board.leaderboardPlayers) {
    // The list can hold empty handles and inactive rows, so only the active ones count as shown.
    if (row && row->gameObject().activeSelf()) shown.push_back(row.Get());
  }
  // Wins run from 22 down, so twenty rows end at 3, and Leader2 and Leader1 fall off the list.
  ASSERT_EQ(shown.size(), 20u);
  EXPECT_EQ(shown.front()->number->text(), "#1");
  EXPECT_EQ(shown.front()->playerName->text(), "Leader22");
  EXPECT_EQ(shown.front()->value->text(), "22");
  EXPECT_EQ(shown.back()->playerName->text(), "Leader3");
  EXPECT_EQ(shown.front()->avatar->sprite(), AvatarManager::Instance(fixture_.device("A"))->emptyAvatar);

  // A statistic nobody has shows the empty marker.
  fixture_.On("A", [&] { board.OpenLeaderboard(1); });
  ASSERT_TRUE(fixture_.RunUntil([&] { return !board.leaderboardLoading->activeSelf(); }, kTimeout));
  EXPECT_TRUE(board.leaderboardEmpty->activeSelf());

  // A load the backend refuses takes the loading marker away.
  fixture_.On("A", [&] {
    board.leaderboards[0]->leaderboardName->SetText("");
    board.OpenLeaderboard(0);
  });
  EXPECT_TRUE(board.leaderboardLoading->activeSelf());
  EXPECT_TRUE(fixture_.RunUntil([&] { return !board.leaderboardLoading->activeSelf(); }, kTimeout));
}

}  // namespace
}  // namespace tavro::game::testing
