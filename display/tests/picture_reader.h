// Reads the display's PNG pictures back, dot by dot.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "screen_model.h"

namespace vantrel::display::support {

struct Image {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;
  std::array<uint8_t, 3> At(int x, int y) const {
    const uint8_t* pixel = &rgb[(static_cast<size_t>(y) * width + x) * 3];
    return {pixel[0], pixel[1], pixel[2]};
  }
};

// The picture at path as RGB; empty, with a test failure added, when it cannot be read.
Image ReadPng(const std::string& path);

// Whether a dot is lit in a picture of backlit LCD glass (lit dots are dark) or of VFD glass
// (lit dots glow).
bool DotLit(const Image& image, CellPosition cell, int dot_row, int dot_column);

}  // namespace vantrel::display::support
