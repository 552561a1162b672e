/*
 * Checks how AvatarManager downloads, shares, refuses and evicts pictures, without a network.
 * ShowAvatar and LoadAvatar lead to the held fetcher, which stores the callback, and a test later
 * answers by index with Deliver or Refuse. Because nothing arrives by itself, the state before and
 * after an answer can be checked in turn. The fixture also counts "OnLoadAvatar" messages, to tell
 * a finished picture from a refused one.
 */
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/social/avatar_manager.h"
#include "platform/backend/avatar_fetcher.h"
#include "platform/engine/device.h"
#include "platform/engine/game_object.h"
#include "platform/engine/messages.h"
#include "platform/engine/ui/image.h"

namespace tavro::game {
namespace {

// Keeps every request until the test answers it.
class HeldFetcher final : public backend::AvatarFetcher {
 public:
  // Answered requests stay in the list, so an index is the position among all requests of the
  // test, and the size counts every download asked for.
  std::vector<std::pair<std::string, Done>> asked;
  void Fetch(const std::string& url, Done done) override { asked.emplace_back(url, std::move(done)); }

  void Deliver(std::size_t index, int side, std::size_t bytes = 1000) {
    asked.at(index).second(backend::AvatarDownload{backend::AvatarPicture{side, side, bytes}, {}});
  }
  void Refuse(std::size_t index, const std::string& reason) {
    asked.at(index).second(backend::AvatarDownload{std::nullopt, reason});
  }
};

class AvatarCache : public ::testing::Test {
 protected:
  AvatarCache() : scope_(device_) {
    fetcher_ = &device_.Set<backend::AvatarFetcher>(std::make_unique<HeldFetcher>());
    manager_ = &AvatarManager::Create(device_, nullptr);
    loadedMessages_ = device_.messages().Subscribe("OnLoadAvatar", [this] { ++loaded_; });
  }
  HeldFetcher& fetcher() { return static_cast<HeldFetcher&>(*fetcher_); }
  engine::Image& NewImage() { return device_.CreateObject("row").AddComponent<engine::Image>(); }

  engine::Device device_;
  // Built from device_, so it has to be declared after it; members are destroyed in reverse, which
  // ends the scope before the device.
  engine::Device::Scope scope_;
  backend::AvatarFetcher* fetcher_ = nullptr;
  AvatarManager* manager_ = nullptr;
  engine::Subscription loadedMessages_;
  int loaded_ = 0;
};

TEST_F(AvatarCache, RowsAskingForOneAddressShareOneDownload) {
  engine::Image& first = NewImage();
  engine::Image& second = NewImage();
  manager_->ShowAvatar(first, "http://pics/a.png");
  manager_->ShowAvatar(second, "http://pics/a.png");
  ASSERT_EQ(fetcher().asked.size(), 1u);
  EXPECT_EQ(first.sprite(), manager_->emptyAvatar);

  fetcher().Deliver(0, 64);
  const std::string picture = AvatarManager::SpriteOf("http://pics/a.png");
  EXPECT_EQ(first.sprite(), picture);
  EXPECT_EQ(second.sprite(), picture);
  EXPECT_EQ(manager_->GetAvatar("http://pics/a.png"), picture);
  EXPECT_EQ(loaded_, 1);

  // A row re-used for another player does not take the first one's picture.
  engine::Image& reused = NewImage();
  manager_->ShowAvatar(reused, "http://pics/b.png");
  // The empty address withdraws the row's interest in b.png while that download is still open, so
  // the answer delivered next must not reach it.
  manager_->ShowAvatar(reused, "");
  fetcher().Deliver(1, 64);
  EXPECT_EQ(reused.sprite(), manager_->emptyAvatar);
}

TEST_F(AvatarCache, ARefusedAddressKeepsThePlaceholderAndIsNotAskedAgain) {
  engine::Image& row = NewImage();
  manager_->ShowAvatar(row, "http://pics/huge.png");
  fetcher().Refuse(0, "20000 x 20000 pixels is over the 1024 x 1024 limit");
  EXPECT_EQ(row.sprite(), manager_->emptyAvatar);
  EXPECT_EQ(loaded_, 0);

  manager_->LoadAvatar("http://pics/huge.png");
  manager_->ShowAvatar(NewImage(), "http://pics/huge.png");
  manager_->LoadAvatar("");
  EXPECT_EQ(fetcher().asked.size(), 1u);
}

TEST_F(AvatarCache, TheLeastRecentlyUsedLeaveWhenCountOrBytesRunOver) {
  // Pictures here weigh the default 1000 bytes, so with three of them the count of 2 is exceeded
  // long before the 10,000 bytes are.
  manager_->limits = {.maxCount = 2, .maxBytes = 10'000};
  for (const char* url : {"http://p/1", "http://p/2"}) manager_->LoadAvatar(url);
  fetcher().Deliver(0, 8);
  fetcher().Deliver(1, 8);
  manager_->GetAvatar("http://p/1");  // used again: 2 is now the oldest
  manager_->LoadAvatar("http://p/3");
  fetcher().Deliver(2, 8);
  EXPECT_EQ(manager_->avatars.size(), 2u);
  EXPECT_EQ(manager_->GetAvatar("http://p/2"), manager_->emptyAvatar);
  EXPECT_EQ(manager_->GetAvatar("http://p/1"), AvatarManager::SpriteOf("http://p/1"));

  manager_->LoadAvatar("http://p/4");
  // Pictures 1 and 3 hold 2000 bytes by now. With 9,500 more, dropping one still leaves 10,500, so
  // both must go and only 4 stays.
  fetcher().Deliver(3, 8, 9'500);  // alone nearly fills the byte budget
  EXPECT_EQ(manager_->avatars.size(), 1u);
  EXPECT_EQ(manager_->GetAvatar("http://p/4"), AvatarManager::SpriteOf("http://p/4"));

  // An evicted address is downloaded again when next asked for.
  manager_->LoadAvatar("http://p/1");
  EXPECT_EQ(fetcher().asked.size(), 5u);
}

}  // namespace
}  // namespace tavro::game
