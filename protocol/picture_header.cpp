/*
 * Vets PNG and JPEG pictures by signature, length and stated size before stb_image decodes them to
 * RGBA. CheckPictureHeader reads a PNG's size itself first, then asks stb_image for the size of
 * either format. DecodePicture runs that check before its decode, and each refusal is thrown as
 * PictureRefused.
 */
#include "protocol/picture_header.h"

#include <climits>
#include <cstdint>
#include <optional>
#include <string>

#include <fmt/format.h>
#include <stb_image.h>

namespace tavro::protocol {
namespace {

constexpr std::string_view kPngSignature = "\x89PNG\r\n\x1a\n";
constexpr std::string_view kJpegSignature = "\xFF\xD8\xFF";

// The size a PNG's header states, read from its first chunk: stb_image's
// own header check already fails on sizes this large, without saying which.
std::optional<std::pair<std::uint32_t, std::uint32_t>> PngHeaderSize(std::string_view bytes) {
  // 8 signature bytes, 4 of chunk length and 4 of chunk type put the width at 16 and the height at
  // 20, ending at 24.
  constexpr std::size_t kIhdrEnd = 24;
  if (bytes.size() < kIhdrEnd || bytes.substr(12, 4) != "IHDR") return std::nullopt;
  auto read = [&](std::size_t at) {
    std::uint32_t value = 0;
    // The cast stops a byte of 0x80 or more from sign-extending over the bytes already read.
    for (std::size_t i = 0; i < 4; ++i) value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
    return value;
  };
  return std::pair{read(16), read(20)};
}

// long long holds both the unsigned 32-bit sizes of a PNG header and stb_image's ints.
[[noreturn]] void RefuseSize(long long width, long long height, int maxWidth, int maxHeight) {
  throw PictureRefused(fmt::format("{} x {} pixels, over the limit of {} x {}", width, height, maxWidth, maxHeight));
}

}  // namespace

PictureSize CheckPictureHeader(std::string_view bytes, int maxWidth, int maxHeight) {
  if (!bytes.starts_with(kPngSignature) && !bytes.starts_with(kJpegSignature)) {
    throw PictureRefused("not a PNG or JPEG picture");
  }
  // stb_image takes the length as an int, so the casts below depend on this limit.
  if (bytes.size() > static_cast<std::size_t>(INT_MAX)) throw PictureRefused("the file is too large");
  if (const auto size = PngHeaderSize(bytes); size && (size->first > static_cast<std::uint32_t>(maxWidth) ||
                                                       size->second > static_cast<std::uint32_t>(maxHeight))) {
    RefuseSize(size->first, size->second, maxWidth, maxHeight);
  }
  PictureSize size;
  int channels = 0;
  if (stbi_info_from_memory(reinterpret_cast<const stbi_uc*>(bytes.data()), static_cast<int>(bytes.size()), &size.width,
                            &size.height, &channels) == 0) {
    throw PictureRefused("the picture header is unreadable");
  }
  if (size.width <= 0 || size.height <= 0 || size.width > maxWidth || size.height > maxHeight) {
    RefuseSize(size.width, size.height, maxWidth, maxHeight);
  }
  return size;
}

void FreePicturePixels::operator()(unsigned char* pixels) const { stbi_image_free(pixels); }

DecodedPicture DecodePicture(std::string_view bytes, int maxWidth, int maxHeight) {
  // Called for its exceptions; the size is filled in again by the decode.
  CheckPictureHeader(bytes, maxWidth, maxHeight);
  DecodedPicture picture;
  int channels = 0;
  // The final 4 requests four bytes per pixel whatever the file holds, while channels receives the
  // file's own count. The picture owns the buffer from here on.
  picture.pixels.reset(stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(bytes.data()),
                                             static_cast<int>(bytes.size()), &picture.width, &picture.height, &channels,
                                             4));
  if (!picture.pixels) throw PictureRefused(std::string("the picture does not decode: ") + stbi_failure_reason());
  return picture;
}

}  // namespace tavro::protocol
