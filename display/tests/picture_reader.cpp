#include "picture_reader.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstring>

#include "screen_picture.h"

namespace vantrel::display::support {

Image ReadPng(const std::string& path) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  Image result;
  if (!png_image_begin_read_from_file(&image, path.c_str())) {
    ADD_FAILURE() << path << ": " << image.message;
    return result;
  }
  image.format = PNG_FORMAT_RGB;
  result.width = static_cast<int>(image.width);
  result.height = static_cast<int>(image.height);
  result.rgb.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, result.rgb.data(), 0, nullptr)) {
    ADD_FAILURE() << path << ": " << image.message;
    result = {};
  }
  return result;
}

bool DotLit(const Image& image, CellPosition cell, int dot_row, int dot_column) {
  const PixelPosition dot = PngDotPosition(cell, dot_row, dot_column);
  if (dot.x + 1 >= image.width || dot.y + 1 >= image.height) {
    ADD_FAILURE() << "dot outside the picture";
    return false;
  }
  // Dark dots on a lit LCD glass, bright ones on the black of a VFD; the glass is seen in the
  // margin at the top left.
  const bool lcd = image.At(15, 15)[1] > 100;
  const int green = image.At(dot.x + 1, dot.y + 1)[1];
  return lcd ? green < 100 : green > 120;
}

}  // namespace vantrel::display::support
