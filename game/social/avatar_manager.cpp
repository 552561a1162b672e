/*
 * Keeps avatar pictures by address and hands their sprites to images and callers. A request goes
 * through Find, which also marks the entry as just used; an unknown address gets a loading entry
 * at the front of the list and one fetch, and later requests join its waiters. Finish settles the
 * entry, trims the cache and then answers the waiting images and calls, so a waiter has to be
 * registered before the download can end.
 */
#include "game/social/avatar_manager.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <utility>

#include "platform/backend/avatar_fetcher.h"
#include "platform/engine/device.h"
#include "platform/engine/game_object.h"
#include "platform/engine/messages.h"
#include "platform/engine/ui/image.h"
#include "platform/engine/world.h"

namespace tavro::game {

AvatarManager& AvatarManager::Create(engine::Device& device, engine::GameObject* parent) {
  return device.CreateObject("AvatarManager", parent).AddComponent<AvatarManager>();
}

AvatarManager* AvatarManager::Instance(engine::Device& device) {
  return device.world().FindObjectOfType<AvatarManager>(true);
}

std::string AvatarManager::SpriteOf(const std::string& url) { return "avatar:" + url; }

AvatarManager::Avatar* AvatarManager::Find(const std::string& url) {
  const auto it = std::find_if(avatars.begin(), avatars.end(), [&](const Avatar& a) { return a.url == url; });
  if (it == avatars.end()) return nullptr;
  // A hit moves to the front, so looking an address up counts as using it; splice relinks the node
  // without a copy.
  avatars.splice(avatars.begin(), avatars, it);
  return &avatars.front();
}

std::string AvatarManager::GetAvatar(const std::string& url) {
  const Avatar* avatar = Find(url);
  return avatar != nullptr ? avatar->sprite : emptyAvatar;
}

void AvatarManager::LoadAvatar(const std::string& url) { LoadAvatar(url, {}); }

void AvatarManager::LoadAvatar(const std::string& url, Loaded loaded) {
  if (url.empty()) return;
  if (const Avatar* avatar = Find(url)) {
    if (!loaded) return;
    if (avatar->loading) {
      waitingCalls_.emplace_back(url, std::move(loaded));
    } else {
      loaded(*avatar);
    }
    return;
  }
  // The entry goes in before the fetch, so a second request finds it loading and starts no
  // download of its own.
  avatars.push_front(Avatar{url, emptyAvatar, 0, 0, 0, true});
  if (loaded) waitingCalls_.emplace_back(url, std::move(loaded));
  auto* fetcher = device().Find<backend::AvatarFetcher>();
  if (fetcher == nullptr) {
    Finish(url, false, 0, 0, 0, "this device downloads no pictures");
    return;
  }
  // The download may outlast the component, so the callback holds a handle and drops the result
  // once that is empty.
  engine::Handle<AvatarManager> self(*this);
  fetcher->Fetch(url, [self, url](backend::AvatarDownload download) {
    AvatarManager* manager = self.Get();
    if (manager == nullptr) return;
    if (download.picture) {
      manager->Finish(url, true, download.picture->width, download.picture->height, download.picture->decodedBytes, {});
    } else {
      manager->Finish(url, false, 0, 0, 0, download.refusal);
    }
  });
}

void AvatarManager::Finish(const std::string& url, bool ok, int width, int height, std::size_t bytes,
                           const std::string& refusal) {
  auto it = std::find_if(avatars.begin(), avatars.end(), [&](const Avatar& a) { return a.url == url; });
  if (it == avatars.end()) return;
  it->loading = false;
  if (ok) {
    it->sprite = SpriteOf(url);
    it->width = width;
    it->height = height;
    it->bytes = bytes;
  } else {
    spdlog::warn("Avatar {} is not shown: {}", url, refusal);
  }
  // A copy, because Evict may drop this very entry, for instance a picture larger than maxBytes on
  // its own.
  const Avatar finished = *it;
  Evict();
  if (ok) {
    for (auto& waiting : waitingImages_) {
      if (waiting.url == url && waiting.image) waiting.image->SetSprite(finished.sprite);
    }
  }
  std::erase_if(waitingImages_, [&](const Waiting& w) { return w.url == url || !w.image; });
  // Moved out of waitingCalls_ before the first one runs, as a callback may call LoadAvatar and
  // add to that list.
  std::vector<Loaded> calls;
  for (auto& [waitingUrl, loaded] : waitingCalls_) {
    if (waitingUrl == url) calls.push_back(std::move(loaded));
  }
  std::erase_if(waitingCalls_, [&](const auto& call) { return call.first == url; });
  for (auto& loaded : calls) loaded(finished);
  if (ok) {
    OnAvatarLoaded.Raise();
    device().messages().Send("OnLoadAvatar");
  }
}

void AvatarManager::Evict() {
  std::size_t bytes = 0;
  for (const auto& avatar : avatars) bytes += avatar.bytes;
  auto it = avatars.end();
  while ((avatars.size() > limits.maxCount || bytes > limits.maxBytes) && it != avatars.begin()) {
    --it;
    // Loading entries stay, since Finish gives up on an address it cannot find and its waiters
    // would go unanswered; if only these are left, the cache stays over its limits.
    if (it->loading) continue;
    bytes -= it->bytes;
    it = avatars.erase(it);
  }
}

void AvatarManager::Show(engine::Device& device, const engine::Handle<engine::Image>& image, const std::string& url) {
  if (AvatarManager* avatars = Instance(device); avatars != nullptr && image) avatars->ShowAvatar(*image, url);
}

void AvatarManager::ShowAvatar(engine::Image& image, const std::string& url) {
  std::erase_if(waitingImages_, [&](const Waiting& w) { return w.image.Get() == &image || !w.image; });
  image.SetSprite(GetAvatar(url));
  if (url.empty()) return;
  const Avatar* avatar = Find(url);
  if (avatar != nullptr && !avatar->loading) return;
  // Registered first: without a fetcher LoadAvatar runs Finish before it returns, and that clears
  // the wait.
  waitingImages_.push_back(Waiting{image, url});
  LoadAvatar(url);
}

}  // namespace tavro::game
