/*
 * Takes an uploaded picture, decodes it and encodes it afresh as PNG, then keeps it as base64 text
 * in the database under a random id. The player's row holds the public address built from that id.
 * Serving reverses the path: the id is cut from the file name, the text is looked up and decoded,
 * and the bytes go out with long-lived cache headers.
 */
#include "services/backend/avatars.h"

#include <sodium.h>
#include <stb_image_write.h>

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "protocol/picture_header.h"
#include "protocol/random_hex.h"
#include "services/backend/accounts.h"
#include "services/backend/errors.h"
#include "services/backend/storage/sql.h"

namespace tavro::backendsvc {

using nlohmann::json;

namespace {

constexpr std::size_t kAvatarIdBytes = 16;

std::string ToBase64(const std::string& bytes) {
  // The length macro counts a terminating zero, which has to be trimmed afterwards or it would
  // become part of the stored text.
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // the terminating zero
  return out;
}

std::string FromBase64(const std::string& text) {
  // An upper bound for the output: 8 characters decode to at most 6 bytes and get room for 9. The
  // real length is set after decoding.
  std::string out(text.size() / 4 * 3 + 3, '\0');
  std::size_t length = 0;
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(), nullptr,
                        &length, nullptr, sodium_base64_VARIANT_ORIGINAL) != 0) {
    throw std::runtime_error("a stored avatar is not base64");
  }
  out.resize(length);
  return out;
}

// Accepts exactly the form the upload produces, 32 lowercase hex digits for 16 bytes, so other
// names are turned away without a query.
bool IsAvatarId(std::string_view id) {
  if (id.size() != kAvatarIdBytes * 2) return false;
  for (const char c : id) {
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

}  // namespace

// The result is written from decoded pixels alone, so nothing else in the uploaded file is carried
// over. The byte limit is checked before decoding, and the side limits are passed to the decoder.
std::string ReencodeAvatar(const std::string& body) {
  if (body.empty()) throw ApiError(ErrorCode::InvalidParams, "the avatar body is empty: send a PNG or JPEG picture");
  if (body.size() > kAvatarMaxBytes) {
    throw ApiError(ErrorCode::InvalidParams,
                   fmt::format("the avatar is {} bytes, over the limit of {} bytes", body.size(), kAvatarMaxBytes));
  }
  protocol::DecodedPicture decoded;
  try {
    decoded = protocol::DecodePicture(body, kAvatarMaxSide, kAvatarMaxSide);
  } catch (const protocol::PictureRefused& refused) {
    throw ApiError(ErrorCode::InvalidParams, std::string("the avatar is refused: ") + refused.what());
  }
  std::string png;
  // The encoder takes a plain function pointer, so the lambda captures nothing and reaches the
  // string through the context argument. Appending keeps the result right even if the data comes
  // in several pieces.
  const auto append = [](void* context, void* bytes, int size) {
    static_cast<std::string*>(context)->append(static_cast<const char*>(bytes), static_cast<std::size_t>(size));
  };
  if (stbi_write_png_to_func(append, &png, decoded.width, decoded.height, 4, decoded.pixels.get(), decoded.width * 4) ==
      0) {
    throw std::runtime_error("the avatar could not be encoded as PNG");
  }
  return png;
}

json UploadAvatar(ServiceContext& ctx, const Session& session, const std::string& body, const std::string& publicUrl) {
  // Decoding and encoding happen before the transaction opens, so it is not held during that work
  // and a refused picture leaves the old one in place.
  const std::string png = ReencodeAvatar(body);
  const std::string stored = ToBase64(png);
  const std::string id = protocol::RandomHex(kAvatarIdBytes);
  // The public URL is expected without a trailing slash, as the path adds its own.
  const std::string url = publicUrl + "/v1/avatars/" + id + ".png";
  const std::int64_t now = ctx.clock.NowSeconds();
  return WriteTx(ctx.db, [&](SqlTransaction& tx) {
    CheckSession(tx, session, now);
    // Removing the old row first leaves the player with one picture, and the previous address then
    // answers ItemNotFound.
    tx.Execute("DELETE FROM avatars WHERE player_id = $1", {session.playerId});
    tx.Execute("INSERT INTO avatars (id, player_id, png, created) VALUES ($1, $2, $3, $4)",
               {id, session.playerId, stored, now});
    tx.Execute("UPDATE players SET avatar_url = $2 WHERE id = $1", {session.playerId, url});
    auto rows = tx.Query("SELECT display_name, avatar_url FROM players WHERE id = $1", {session.playerId});
    return json{{"displayName", rows.front().Text(0)}, {"avatarUrl", rows.front().Text(1)}};
  });
}

HttpResponse ServeAvatar(ServiceContext& ctx, const std::string& fileName) {
  constexpr std::string_view kSuffix = ".png";
  const std::string_view name(fileName);
  // A name without the suffix becomes an empty id, which IsAvatarId rejects by length, so it ends
  // in the same ItemNotFound as an unknown picture.
  const std::string_view id = name.ends_with(kSuffix) ? name.substr(0, name.size() - kSuffix.size()) : "";
  std::optional<std::string> stored;
  if (IsAvatarId(id)) {
    stored = ReadTx(ctx.db, [&](SqlTransaction& tx) -> std::optional<std::string> {
      auto rows = tx.Query("SELECT png FROM avatars WHERE id = $1", {std::string(id)});
      if (rows.empty()) return std::nullopt;
      return rows.front().Text(0);
    });
  }
  if (!stored) throw ApiError(ErrorCode::ItemNotFound, "no avatar \"" + fileName + "\"");
  HttpResponse response;
  response.contentType = "image/png";
  response.body = FromBase64(*stored);
  // A picture's address changes with every upload, so its bytes never do.
  response.headers = {{"Cache-Control", "public, max-age=31536000, immutable"}, {"X-Content-Type-Options", "nosniff"}};
  return response;
}

}  // namespace tavro::backendsvc
