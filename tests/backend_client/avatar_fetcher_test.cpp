/*
 * Runs DownloadAvatar against a scripted source that plays the server, so no network is involved.
 * The source passes on a header and then the body in pieces, and stops when the receiver declines.
 * Tests read the result from the picture or the refusal text, and use the source's own records to
 * see how far the download got before it was refused.
 */
#include "platform/backend/avatar_fetcher.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/backend/transport.h"
#include "tests/support/test_pictures.h"

namespace tavro::backend {
namespace {

using testing_pictures::EncodePicture;
using testing_pictures::PngClaiming;

using namespace std::chrono_literals;

// Serves one canned answer in pieces and records what was asked for.
class FakeSource final : public ImageSource {
 public:
  int status = 200;
  // Left unset, the receiver is told of no length and has to rely on counting what arrives.
  std::optional<std::size_t> announced;
  std::string body;
  std::size_t pieceBytes = 64 * 1024;
  std::chrono::milliseconds pause{0};  // between pieces
  bool unreachable = false;
  std::vector<std::string> asked;
  std::size_t sent = 0;

  // The timeout argument is ignored, so a time limit in these tests has to be enforced by the
  // receiving side between pieces.
  void Get(const std::string& url, std::chrono::milliseconds, const Receiver& receiver) override {
    asked.push_back(url);
    if (unreachable) throw TransportError("connection timed out");
    if (!receiver.onHeader(status, announced)) return;
    for (std::size_t at = 0; at < body.size(); at += pieceBytes) {
      std::this_thread::sleep_for(pause);
      const std::string_view piece = std::string_view(body).substr(at, pieceBytes);
      // Counted before the piece is handed over, so a piece that makes the receiver decline is
      // included.
      sent += piece.size();
      if (!receiver.onPiece(piece)) return;
    }
  }
};

TEST(AvatarFetcher, AcceptsPngAndJpegWithinTheCaps) {
  for (const bool jpeg : {false, true}) {
    FakeSource source;
    // 1024 is the widest picture accepted, as 1025 is refused in a later test. Decoded at four
    // bytes a pixel, 1024 x 40 gives 163840 bytes.
    source.body = EncodePicture(1024, 40, jpeg);
    source.announced = source.body.size();
    const AvatarDownload download = DownloadAvatar(source, "http://cdn.example/a.png?v=2", {});
    ASSERT_TRUE(download.picture) << download.refusal;
    EXPECT_EQ(download.picture->width, 1024);
    EXPECT_EQ(download.picture->height, 40);
    EXPECT_EQ(download.picture->decodedBytes, 1024u * 40u * 4u);
  }
}

TEST(AvatarFetcher, AddressesOtherThanHttpAreRefusedWithoutARequest) {
  for (const std::string url : {"ftp://example/a.png", "file:///etc/passwd", "javascript:alert(1)", "http://",
                                "http:// example/a.png", "", "example.com/a.png"}) {
    FakeSource source;
    // A valid picture is ready to be served, so only the address can be the reason for a refusal.
    source.body = EncodePicture(8, 8);
    const AvatarDownload download = DownloadAvatar(source, url, {});
    EXPECT_FALSE(download.picture) << url;
    EXPECT_TRUE(source.asked.empty()) << url;
  }
  EXPECT_TRUE(IsDownloadableAddress("https://cdn.example:8443/p/a.png"));
}

TEST(AvatarFetcher, SizeIsCappedByTheAnnouncedLengthAndWhileReading) {
  const std::string big(5 * 1024 * 1024, 'x');
  FakeSource announced;
  announced.announced = big.size();
  announced.body = big;
  const AvatarDownload byHeader = DownloadAvatar(announced, "http://h/big.png", {});
  EXPECT_FALSE(byHeader.picture);
  EXPECT_NE(byHeader.refusal.find("announced"), std::string::npos) << byHeader.refusal;
  // Declined at the header, before a single piece was sent.
  EXPECT_EQ(announced.sent, 0u);

  FakeSource unannounced;  // chunked, or a lying length
  unannounced.body = big;
  const AvatarDownload byBody = DownloadAvatar(unannounced, "http://h/big.png", {});
  EXPECT_FALSE(byBody.picture);
  EXPECT_NE(byBody.refusal.find("body runs over"), std::string::npos) << byBody.refusal;
  // The cap is 1 MiB, and going over it is noticed only once a piece has arrived. One extra piece
  // of 64 KiB is therefore allowed, 1114112 bytes in all, far below the 5 MiB on offer.
  EXPECT_LE(unannounced.sent, 1024u * 1024u + unannounced.pieceBytes);
}

TEST(AvatarFetcher, PixelSizeIsReadFromTheHeaderBeforeDecoding) {
  FakeSource source;
  // At four bytes a pixel the claimed size would decode to 1.6 GB, so it has to be refused from
  // the header alone. The refusal names the claimed size, which shows that it was read.
  source.body = PngClaiming(20000, 20000);
  const AvatarDownload download = DownloadAvatar(source, "http://h/huge.png", {});
  EXPECT_FALSE(download.picture);
  EXPECT_NE(download.refusal.find("20000 x 20000"), std::string::npos) << download.refusal;

  // One pixel over the width limit, with a real picture this time.
  source.body = EncodePicture(1025, 16);
  EXPECT_FALSE(DownloadAvatar(source, "http://h/wide.png", {}).picture);
}

TEST(AvatarFetcher, OtherFilesBrokenPicturesAndFailedAnswersAreRefused) {
  struct Case {
    const char* name;
    int status;
    std::string body;
  };
  // The valid picture also serves the 404 case, where the status alone must lead to the refusal.
  const std::string png = EncodePicture(16, 16);
  const std::vector<Case> cases = {
      {"gif", 200, "GIF89a\x01\x00\x01\x00\x00\x00\x00;"},
      {"html", 200, "<html>not found</html>"},
      {"truncated png", 200, png.substr(0, png.size() / 2)},
      {"not found", 404, png},
  };
  for (const auto& c : cases) {
    FakeSource source;
    source.status = c.status;
    source.body = c.body;
    EXPECT_FALSE(DownloadAvatar(source, "http://h/a.png", {}).picture) << c.name;
  }
}

TEST(AvatarFetcher, TimeoutsRefuseTheDownload) {
  FakeSource unreachable;
  unreachable.unreachable = true;
  // The source throws here, and the test expects the error to come back as a refusal carrying its
  // text, not as an exception.
  const AvatarDownload failed = DownloadAvatar(unreachable, "http://h/a.png", {});
  EXPECT_FALSE(failed.picture);
  EXPECT_NE(failed.refusal.find("timed out"), std::string::npos) << failed.refusal;

  FakeSource dripping;  // every piece arrives in time, the whole does not
  dripping.body = EncodePicture(64, 64);
  // With at least 5 ms before each 4-byte piece, only about six pieces, or 24 bytes, fit into the
  // 30 ms limit, so the picture cannot be complete in time.
  dripping.pieceBytes = 4;
  dripping.pause = 5ms;
  AvatarLimits limits;
  limits.timeout = 30ms;
  const AvatarDownload slow = DownloadAvatar(dripping, "http://h/a.png", limits);
  EXPECT_FALSE(slow.picture);
  EXPECT_NE(slow.refusal.find("longer than 30 ms"), std::string::npos) << slow.refusal;
}

}  // namespace
}  // namespace tavro::backend
