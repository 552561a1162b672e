#pragma once

#include <cstddef>
#include <functional>
#include <list>
#include <string>
#include <vector>

#include "platform/engine/component.h"
#include "platform/engine/event.h"
#include "platform/engine/handle.h"

namespace tavro::engine {
class Device;
class GameObject;
class Image;
}  // namespace tavro::engine

namespace tavro::game {

// The launcher's shared cache of avatar pictures by address. Addresses come
// from other players, so every download goes through the device's avatar
// fetcher, which refuses what is not a small PNG or JPEG; a refused or failed
// address keeps the placeholder and is not asked for again while cached.
// The cache is bounded by count and by decoded bytes; the least recently
// used pictures leave first and are downloaded again when next asked for.
class AvatarManager : public engine::Component {
 public:
  struct Avatar {
    std::string url;
    std::string sprite;  // emptyAvatar until the picture arrived
    int width = 0;
    int height = 0;
    std::size_t bytes = 0;
    bool loading = false;
  };
  struct Limits {
    std::size_t maxCount = 200;
    std::size_t maxBytes = 64 * 1024 * 1024;
  };
  using Loaded = std::function<void(const Avatar&)>;

  engine::Event<> OnAvatarLoaded;
  std::list<Avatar> avatars;  // most recently used first
  std::string emptyAvatar = "EmptyAvatar";
  Limits limits;

  static AvatarManager& Create(engine::Device& device, engine::GameObject* parent);
  // The scene's cache; null when the scene has none.
  static AvatarManager* Instance(engine::Device& device);
  // The sprite a downloaded picture is shown under.
  static std::string SpriteOf(const std::string& url);

  // The cached picture for exactly this address, else the placeholder.
  std::string GetAvatar(const std::string& url);
  // Starts the download unless the address is empty, cached or on its way.
  void LoadAvatar(const std::string& url);
  // Like LoadAvatar; `loaded` gets the entry once the download has ended
  // (at once when it already has), whether a picture came or not.
  void LoadAvatar(const std::string& url, Loaded loaded);
  // Shows the placeholder in `image` now and the address's picture once it
  // is there (an empty address leaves the placeholder). A later call for the
  // same image replaces the address it waits for.
  void ShowAvatar(engine::Image& image, const std::string& url);
  // ShowAvatar through the scene's cache; nothing when the scene has no
  // cache or the image is gone.
  static void Show(engine::Device& device, const engine::Handle<engine::Image>& image, const std::string& url);

 private:
  struct Waiting {
    engine::Handle<engine::Image> image;
    std::string url;
  };

  Avatar* Find(const std::string& url);
  void Finish(const std::string& url, bool ok, int width, int height, std::size_t bytes, const std::string& refusal);
  void Evict();

  std::vector<Waiting> waitingImages_;
  std::vector<std::pair<std::string, Loaded>> waitingCalls_;
};

}  // namespace tavro::game
