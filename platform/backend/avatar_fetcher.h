#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace tavro::backend {

class WorkerPool;

// What a downloaded avatar may cost. Addresses are typed by players, so the
// picture is untrusted input: it is refused before decoding when its file or
// the size its header claims is over these caps.
struct AvatarLimits {
  std::size_t maxBytes = 1024 * 1024;
  int maxWidth = 1024;
  int maxHeight = 1024;
  std::chrono::milliseconds timeout{5000};  // connecting and reading together
};

// A picture that passed every check, decoded once to prove it is whole.
struct AvatarPicture {
  int width = 0;
  int height = 0;
  std::size_t decodedBytes = 0;  // what the decoded picture occupies (RGBA)
};

// The outcome of one download: the picture, or why there is none.
struct AvatarDownload {
  std::optional<AvatarPicture> picture;
  std::string refusal;
};

// One GET of a picture's address. The receiver is told the status and the
// announced length first, then the body piece by piece; either may answer
// false to stop the transfer there.
class ImageSource {
 public:
  struct Receiver {
    std::function<bool(int status, std::optional<std::size_t> contentLength)> onHeader;
    std::function<bool(std::string_view piece)> onPiece;
  };
  virtual ~ImageSource() = default;
  // Throws TransportError when the address cannot be reached, the exchange
  // breaks off or `timeout` passes while connecting or waiting for data.
  virtual void Get(const std::string& url, std::chrono::milliseconds timeout, const Receiver& receiver) = 0;
};

// Downloads over http, and over https with the server's certificate checked
// against the system's trusted authorities; redirects are not followed.
class HttpImageSource final : public ImageSource {
 public:
  void Get(const std::string& url, std::chrono::milliseconds timeout, const Receiver& receiver) override;
};

// Whether the address is one a picture is downloaded from at all: http or
// https with a host. Anything else is refused without a request.
bool IsDownloadableAddress(std::string_view url);

// Downloads and checks one avatar: the address, the announced and the actual
// size, the format (PNG or JPEG), the pixel size from the header, and only
// then decodes. Never throws; a refusal names its reason.
AvatarDownload DownloadAvatar(ImageSource& source, const std::string& url, const AvatarLimits& limits);

// How the game asks for avatars. `done` runs on the device's main thread.
class AvatarFetcher {
 public:
  using Done = std::function<void(AvatarDownload)>;
  virtual ~AvatarFetcher() = default;
  virtual void Fetch(const std::string& url, Done done) = 0;
};

// Downloads on worker threads of its own and hands each outcome to `post`
// (the device's main-thread work queue).
class PooledAvatarFetcher final : public AvatarFetcher {
 public:
  using Post = std::function<void(std::function<void()>)>;
  PooledAvatarFetcher(std::shared_ptr<ImageSource> source, Post post, AvatarLimits limits = {},
                      std::size_t workers = 2);
  ~PooledAvatarFetcher() override;
  PooledAvatarFetcher(const PooledAvatarFetcher&) = delete;
  PooledAvatarFetcher& operator=(const PooledAvatarFetcher&) = delete;

  void Fetch(const std::string& url, Done done) override;

 private:
  std::shared_ptr<ImageSource> source_;
  Post post_;
  AvatarLimits limits_;
  std::unique_ptr<WorkerPool> pool_;
};

// Downloads in the calling thread and posts the outcome (sources in this
// process, such as the embedded backend, where a run must replay exactly).
class InlineAvatarFetcher final : public AvatarFetcher {
 public:
  using Post = std::function<void(std::function<void()>)>;
  InlineAvatarFetcher(std::shared_ptr<ImageSource> source, Post post, AvatarLimits limits = {});

  void Fetch(const std::string& url, Done done) override;

 private:
  std::shared_ptr<ImageSource> source_;
  Post post_;
  AvatarLimits limits_;
};

}  // namespace tavro::backend
