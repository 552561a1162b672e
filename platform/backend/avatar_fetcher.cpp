/*
 * Downloads a picture from an address, refuses it at the first limit it breaks, and reports either
 * its size or a reason. DownloadAvatar checks the address, then lets an ImageSource stream the
 * answer into two callbacks that share one body and one refusal text; a refusal stops the
 * transfer. A body that arrives whole is decoded by CheckPicture. The pooled fetcher does this on
 * worker threads and the inline one in the calling thread, and both pass the outcome on through
 * their post function.
 */
#include "platform/backend/avatar_fetcher.h"

#include <httplib.h>

#include <fmt/format.h>

#include <climits>
#include <cstdint>
#include <exception>
#include <optional>
#include <utility>

#include "platform/backend/transport.h"
#include "platform/backend/worker_pool.h"
#include "protocol/picture_header.h"

namespace tavro::backend {

namespace {

constexpr std::string_view kHttp = "http://";
constexpr std::string_view kHttps = "https://";

// "http://host:port" and "/path?query" of an address.
std::pair<std::string, std::string> SplitAddress(const std::string& url) {
  // The address must contain "://"; DownloadAvatar has checked that through IsDownloadableAddress
  // before it calls a source.
  const std::size_t hostStart = url.find("://") + 3;
  const std::size_t pathStart = url.find_first_of("/?#", hostStart);
  if (pathStart == std::string::npos) return {url, "/"};
  std::string path = url.substr(pathStart);
  if (const auto fragment = path.find('#'); fragment != std::string::npos) path.erase(fragment);
  if (path.empty() || path.front() != '/') path.insert(path.begin(), '/');
  return {url.substr(0, pathStart), path};
}

AvatarDownload Refused(std::string reason) { return AvatarDownload{std::nullopt, std::move(reason)}; }

std::string MiB(std::size_t bytes) { return fmt::format("{:.1f} MiB", static_cast<double>(bytes) / (1024.0 * 1024.0)); }

// Format and pixel size from the header only, then the decode itself.
AvatarDownload CheckPicture(const std::string& bytes, const AvatarLimits& limits) {
  try {
    const protocol::DecodedPicture decoded = protocol::DecodePicture(bytes, limits.maxWidth, limits.maxHeight);
    // Both sides are widened before multiplying, so the product is not computed in int. A 1024 by
    // 1024 picture counts 1048576 pixels and, at four bytes each, 4194304 decoded bytes.
    const auto pixels = static_cast<std::size_t>(decoded.width) * static_cast<std::size_t>(decoded.height);
    return AvatarDownload{AvatarPicture{decoded.width, decoded.height, pixels * 4}, {}};
  } catch (const protocol::PictureRefused& refused) {
    return Refused(refused.what());
  }
}

}  // namespace

bool IsDownloadableAddress(std::string_view url) {
  std::string_view rest;
  // The comparison is exact, so a scheme in capitals is refused.
  if (url.starts_with(kHttp)) {
    rest = url.substr(kHttp.size());
  } else if (url.starts_with(kHttps)) {
    rest = url.substr(kHttps.size());
  } else {
    return false;
  }
  for (const char c : url) {
    // Spaces and control characters are refused anywhere in the address, because HttpImageSource
    // sends the path without encoding it. The cast keeps bytes above 0x7f from turning negative
    // and being taken for control characters.
    if (static_cast<unsigned char>(c) <= ' ' || c == '\x7f') return false;
  }
  const std::size_t hostEnd = rest.find_first_of("/?#");
  const std::string_view host = rest.substr(0, hostEnd);
  return !host.empty() && host.front() != ':';
}

void HttpImageSource::Get(const std::string& url, std::chrono::milliseconds timeout, const Receiver& receiver) {
  const auto [origin, path] = SplitAddress(url);
  httplib::Client client(origin);
  // An https address is fetched only from a server whose certificate the
  // system's trusted authorities vouch for.
  client.enable_server_certificate_verification(true);
  client.set_connection_timeout(timeout);
  // This limits each wait for data and not the whole transfer. A server that trickles bytes is
  // stopped by the deadline that DownloadAvatar checks with each piece.
  client.set_read_timeout(timeout);
  // A redirect could lead to an address that was never checked. Its 3xx status reaches onHeader
  // instead and is refused there.
  client.set_follow_location(false);
  // The path goes out as it was given, so a "%20" in it is not escaped a second time.
  client.set_url_encode(false);
  const auto result = client.Get(
      path,
      [&](const httplib::Response& response) {
        // Stays empty when the server announces no length; the size is then limited by counting
        // the pieces alone.
        std::optional<std::size_t> length;
        if (response.has_header("Content-Length")) {
          try {
            length = std::stoull(response.get_header_value("Content-Length"));
          } catch (const std::exception&) {
            length = SIZE_MAX;  // unreadable: treated as too large
          }
        }
        return receiver.onHeader(response.status, length);
      },
      [&](const char* data, std::size_t size) { return receiver.onPiece(std::string_view(data, size)); });
  // Canceled means a callback answered false. The receiver already knows why, so this is not
  // reported as a transport failure.
  if (!result && result.error() != httplib::Error::Canceled) {
    throw TransportError(httplib::to_string(result.error()));
  }
}

AvatarDownload DownloadAvatar(ImageSource& source, const std::string& url, const AvatarLimits& limits) {
  if (!IsDownloadableAddress(url)) return Refused("only http and https addresses are downloaded");
  const auto deadline = std::chrono::steady_clock::now() + limits.timeout;
  std::string body;
  std::string refusal;
  ImageSource::Receiver receiver;
  // An empty `refusal` means "carry on" for both callbacks, so setting the text is also what stops
  // the transfer.
  receiver.onHeader = [&](int status, std::optional<std::size_t> length) {
    if (status != 200) {
      refusal = fmt::format("the server answered {}", status);
    } else if (length && *length > limits.maxBytes) {
      refusal = fmt::format("the announced {} is over the {} limit", MiB(*length), MiB(limits.maxBytes));
    } else if (length) {
      // Reserved after the limit check, so an announced length cannot make this allocate more than
      // `maxBytes`.
      body.reserve(*length);
    }
    return refusal.empty();
  };
  receiver.onPiece = [&](std::string_view piece) {
    // Checked before appending and regardless of the announced length, which may be missing or
    // wrong. With a limit of 1048576, a body of 1048000 bytes refuses a further piece of 1000.
    if (body.size() + piece.size() > limits.maxBytes) {
      refusal = fmt::format("the body runs over the {} limit", MiB(limits.maxBytes));
    } else if (std::chrono::steady_clock::now() > deadline) {
      refusal = fmt::format("the download took longer than {} ms", limits.timeout.count());
    } else {
      body.append(piece);
    }
    return refusal.empty();
  };
  try {
    source.Get(url, limits.timeout, receiver);
  } catch (const std::exception& error) {
    // A refusal set by a callback is the real cause and is kept if the source throws afterwards.
    if (refusal.empty()) refusal = std::string("the download failed: ") + error.what();
  }
  if (!refusal.empty()) return Refused(std::move(refusal));
  return CheckPicture(body, limits);
}

PooledAvatarFetcher::PooledAvatarFetcher(std::shared_ptr<ImageSource> source, Post post, AvatarLimits limits,
                                         std::size_t workers)
    : source_(std::move(source)),
      post_(std::move(post)),
      limits_(limits),
      pool_(std::make_unique<WorkerPool>(workers)) {}

PooledAvatarFetcher::~PooledAvatarFetcher() = default;

void PooledAvatarFetcher::Fetch(const std::string& url, Done done) {
  // The job takes copies of the source, the post function, the limits and the address, so it uses
  // nothing of the fetcher or of the caller's string while it runs.
  pool_->Submit([source = source_, post = post_, limits = limits_, url, done = std::move(done)]() mutable {
    AvatarDownload download = DownloadAvatar(*source, url, limits);
    // The lambda is mutable so that the picture and its reason can be moved into `done`. It is
    // meant to run once, since a second run would find them moved from.
    post([done = std::move(done), download = std::move(download)]() mutable { done(std::move(download)); });
  });
}

InlineAvatarFetcher::InlineAvatarFetcher(std::shared_ptr<ImageSource> source, Post post, AvatarLimits limits)
    : source_(std::move(source)), post_(std::move(post)), limits_(limits) {}

void InlineAvatarFetcher::Fetch(const std::string& url, Done done) {
  // The download is finished before Fetch returns. The outcome sits behind a shared pointer
  // because the lambda below is not mutable, and its captures could not be moved from directly.
  auto download = std::make_shared<AvatarDownload>(DownloadAvatar(*source_, url, limits_));
  post_([done = std::move(done), download] { done(std::move(*download)); });
}

}  // namespace tavro::backend
