// Avatar upload and serving over HTTP against a real tavro-backend.
#include <httplib.h>
#include <stb_image.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "backend_test_support.h"
#include "tests/support/test_pictures.h"

namespace tavro::backendtest {
namespace {

using testing_pictures::EncodePicture;
using testing_pictures::PngClaiming;

// Runs once per engine of AllEngines() against a real server process, so storage and serving are
// checked on both SQLite and PostgreSQL.
class AvatarsHttp : public BackendHttpTest {
 protected:
  // The path part of an avatar address ("http://host:port/v1/avatars/x.png").
  static std::string PathOf(const std::string& url) { return url.substr(url.find("/v1/avatars/")); }

  // Opens a new connection for each call and sends no Authorization header, so the answer is what
  // an anonymous visitor would get. The result holds no response when the request itself fails.
  httplib::Result Fetch(const std::string& path) {
    httplib::Client client("127.0.0.1", server_->port());
    return client.Get(path);
  }
};

INSTANTIATE_TEST_SUITE_P(Engines, AvatarsHttp, ::testing::ValuesIn(AllEngines()));

TEST_P(AvatarsHttp, AnUploadIsServedReencodedAsPngToEveryone) {
  const Player owner = RegisterPlayer(api(), "AvatarOwner");
  const Player viewer = RegisterPlayer(api(), "AvatarViewer");
  // SendRaw labels these bytes application/json, so accepting them cannot depend on an image
  // content type.
  const std::string jpeg = EncodePicture(64, 48, true);
  const ApiResult uploaded = api().SendRaw("PUT", "/v1/players/me/avatar", jpeg, owner.ticket);
  ASSERT_EQ(uploaded.status, 200) << uploaded.body.dump();
  const std::string url = uploaded.body.at("avatarUrl");
  // With a start position of 0, rfind can match only at the very beginning, which makes this a
  // prefix test.
  EXPECT_EQ(url.rfind("http://", 0), 0u) << url;
  EXPECT_EQ(api().Get("/v1/players/me", owner.ticket).body.at("avatarUrl"), url);
  EXPECT_EQ(api().Get("/v1/players/" + owner.playerId, viewer.ticket).body.at("avatarUrl"), url);

  const auto served = Fetch(PathOf(url));  // no ticket: avatars are public
  ASSERT_TRUE(served);
  ASSERT_EQ(served->status, 200);
  EXPECT_EQ(served->get_header_value("Content-Type"), "image/png");
  EXPECT_NE(served->get_header_value("Cache-Control").find("max-age"), std::string::npos);
  EXPECT_EQ(served->get_header_value("X-Content-Type-Options"), "nosniff");
  // The eight signature bytes contain no NUL, so the plain string literal compares in full.
  // Finding them here shows that the served bytes are a PNG.
  EXPECT_EQ(served->body.rfind("\x89PNG\r\n\x1a\n", 0), 0u);
  int width = 0, height = 0, channels = 0;
  // Decoding the whole body catches damage that a signature check would miss. The last argument,
  // 0, keeps the channel count of the file, and the size must still be the uploaded 64 x 48.
  stbi_uc* pixels = stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(served->body.data()),
                                          static_cast<int>(served->body.size()), &width, &height, &channels, 0);
  ASSERT_NE(pixels, nullptr);
  stbi_image_free(pixels);
  EXPECT_EQ(width, 64);
  EXPECT_EQ(height, 48);

  // A new upload gets a new address; the old picture is gone.
  const ApiResult replaced = api().SendRaw("PUT", "/v1/players/me/avatar", EncodePicture(32, 32), owner.ticket);
  ASSERT_EQ(replaced.status, 200) << replaced.body.dump();
  EXPECT_NE(replaced.body.at("avatarUrl"), url);
  EXPECT_EQ(Fetch(PathOf(url))->status, 404);
  EXPECT_EQ(Fetch(PathOf(replaced.body.at("avatarUrl")))->status, 200);
}

// Every refused upload goes to the same player, so one check after the loop shows that none of
// them left an avatar behind.
TEST_P(AvatarsHttp, PicturesOverTheCapsOrNotPicturesAreRefusedAndChangeNothing) {
  const Player player = RegisterPlayer(api(), "AvatarRefused");
  const std::string png = EncodePicture(16, 16);
  std::string oversize = EncodePicture(8, 8);
  // 1,048,577 bytes, one more than 1 MiB. The zeros follow a complete small picture, so the start
  // of the body is still a good PNG and the size is what sets it apart.
  oversize.resize(1024 * 1024 + 1, '\0');
  struct Case {
    const char* label;
    std::string body;
    int status;
    std::string message;  // part of the refusal's text; empty: the listener's own answer
  };
  // 1025 is the first size past the limit of 1024. The truncated PNG loses its last 20 bytes but
  // keeps its signature, so it has to fail in decoding and not as an unknown format.
  const std::vector<Case> cases = {
      {"over 1 MiB", oversize, 413, ""},
      {"header claims 20000 x 20000", PngClaiming(20000, 20000), 400, "20000 x 20000 pixels"},
      {"header claims 1025 x 1025", PngClaiming(1025, 1025), 400, "over the limit of 1024 x 1024"},
      {"not a picture", "GIF89a not what we take", 400, "not a PNG or JPEG"},
      {"truncated PNG", png.substr(0, png.size() - 20), 400, "does not decode"},
      {"empty", "", 400, "empty"},
  };
  for (const Case& c : cases) {
    const ApiResult result = api().SendRaw("PUT", "/v1/players/me/avatar", c.body, player.ticket);
    EXPECT_EQ(result.status, c.status) << c.label << ": " << result.body.dump();
    if (!c.message.empty()) {
      EXPECT_NE(result.body.value("message", "").find(c.message), std::string::npos)
          << c.label << ": " << result.body.dump();
    }
  }
  EXPECT_EQ(api().Get("/v1/players/me", player.ticket).body.at("avatarUrl"), "");
  // An empty ticket sends no Authorization header at all, so even a good picture must be answered
  // with 401.
  EXPECT_EQ(api().SendRaw("PUT", "/v1/players/me/avatar", png, "").status, 401);
  // An unknown name, a name of 32 zeros, and one whose %2F decodes to a slash, giving
  // ../players.png. All three must look like a missing picture.
  for (const std::string path : {"/v1/avatars/nothing.png", "/v1/avatars/00000000000000000000000000000000.png",
                                 "/v1/avatars/..%2Fplayers.png"}) {
    EXPECT_EQ(Fetch(path)->status, 404) << path;
  }
}

}  // namespace
}  // namespace tavro::backendtest
