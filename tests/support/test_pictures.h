#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <stb/stb_image_write.h>

namespace tavro::testing_pictures {

// A width x height picture encoded as PNG, or as JPEG when `jpeg` is set.
inline std::string EncodePicture(int width, int height, bool jpeg = false) {
  std::vector<unsigned char> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3);
  for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<unsigned char>(i * 7);
  std::string out;
  auto write = [](void* context, void* data, int size) {
    static_cast<std::string*>(context)->append(static_cast<const char*>(data), static_cast<std::size_t>(size));
  };
  if (jpeg) {
    stbi_write_jpg_to_func(write, &out, width, height, 3, pixels.data(), 90);
  } else {
    stbi_write_png_to_func(write, &out, width, height, 3, pixels.data(), width * 3);
  }
  return out;
}

// A PNG of a few dozen bytes whose header claims width x height pixels.
inline std::string PngClaiming(std::uint32_t width, std::uint32_t height) {
  std::string png = EncodePicture(1, 1);
  auto put = [&](std::size_t at, std::uint32_t value) {
    for (std::size_t i = 0; i < 4; ++i) png[at + i] = static_cast<char>((value >> (24 - 8 * i)) & 0xFF);
  };
  put(16, width);  // the header chunk's data starts after the signature, its length and its type
  put(20, height);
  return png;
}

}  // namespace tavro::testing_pictures
