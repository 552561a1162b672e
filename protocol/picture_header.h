#pragma once

#include <memory>
#include <stdexcept>
#include <string_view>

namespace tavro::protocol {

// A picture's pixel size as its header states it.
struct PictureSize {
  int width = 0;
  int height = 0;
};

// Thrown for a picture that is refused before any pixel is decoded; the
// message says why ("not a PNG or JPEG picture", "... pixels, over the limit
// of ...").
class PictureRefused : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

// Reads the size of a PNG or JPEG picture from its header alone and refuses
// anything else, and any picture larger than maxWidth x maxHeight, so a file
// that claims a huge size costs nothing to turn away. Pictures from other
// players pass this before they are decoded.
PictureSize CheckPictureHeader(std::string_view bytes, int maxWidth, int maxHeight);

struct FreePicturePixels {
  void operator()(unsigned char* pixels) const;
};

// A decoded picture: width x height pixels of four bytes (RGBA).
struct DecodedPicture {
  int width = 0;
  int height = 0;
  std::unique_ptr<unsigned char, FreePicturePixels> pixels;
};

// CheckPictureHeader, then the decode; throws PictureRefused for a picture
// the header check refuses or that does not decode.
DecodedPicture DecodePicture(std::string_view bytes, int maxWidth, int maxHeight);

}  // namespace tavro::protocol
