/*
 * Renders a ScreenModel either as a framed text snapshot or as a PNG picture of the glass, and
 * writes either one to a file. In the text form, each cell becomes its character-ROM text, a full
 * block for the solid block code, or a braille character for a custom pattern. In the picture,
 * CellDots gives each cell's eight dot rows with the cursor drawn over them. PicturePixels then
 * paints the bezel, the glass and every dot in a palette chosen by glass type and backlight, and
 * libpng's simplified API encodes the pixels. WriteSnapshot picks the PNG form by a ".png" suffix
 * and the text form otherwise; CanWriteSnapshot checks a path before anything is written.
 */
#include "screen_picture.h"

#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace vantrel::display {
namespace {

// Each dot is a 3x3 pixel square with a one-pixel gap after it, so dots repeat every 4 pixels.
constexpr int kDotPixels = 3;
constexpr int kDotPitch = kDotPixels + 1;
// Cells of five dots stand apart; cells of six fill the same pitch, so their dots run on
// without a gap.
constexpr int kCellWidth = 5 * kDotPitch - 1;
// Eight dot rows without the trailing gap: 8 * 4 - 1 = 31 pixels; the column pitch of 24 then
// leaves 5 pixels between five-dot cells.
constexpr int kCellHeight = 8 * kDotPitch - 1;
constexpr int kColumnPitch = 6 * kDotPitch;
// Rows are 31 pixels tall and start 38 apart, leaving 7 pixels between them.
constexpr int kRowPitch = kCellHeight + 7;
constexpr int kBezel = 12;
constexpr int kGlassMargin = 10;
// 22 pixels: 12 of bezel, then 10 of bare glass before the first dot.
constexpr int kBorder = kBezel + kGlassMargin;

struct Rgb {
  uint8_t red, green, blue;
};
constexpr Rgb kBezelColour{24, 24, 24};

struct Palette {
  Rgb glass, dot_off, dot_on;
};
constexpr Palette kBacklit{{150, 190, 40}, {138, 176, 36}, {28, 40, 20}};
constexpr Palette kDark{{52, 62, 40}, {47, 57, 36}, {16, 20, 12}};
// Vacuum fluorescent dots glow blue-green on black; dimmed, they barely do.
constexpr Palette kVfdLit{{10, 12, 12}, {22, 32, 30}, {70, 245, 180}};
constexpr Palette kVfdDim{{10, 12, 12}, {18, 24, 22}, {30, 90, 70}};

// Drawn in CellDots for a code that GlyphOf has no pattern for.
constexpr DotRows kHollowBox{0x1F, 0x11, 0x11, 0x11, 0x11, 0x11, 0x1F, 0x00};

bool EndsWith(const std::string& text, const std::string& suffix) {
  return text.size() >= suffix.size() &&
         text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// U+2800 plus the pattern of raised braille dots, in UTF-8.
std::string BrailleCharacter(uint8_t raised) {
  // A code point U+2800..U+28FF takes three UTF-8 bytes: a lead byte 0xE2, then the top two bits
  // of raised and its low six bits; raised 0xFF gives E2 A3 BF.
  return {static_cast<char>(0xE2), static_cast<char>(0xA0 | (raised >> 6)),
          static_cast<char>(0x80 | (raised & 0x3F))};
}

}  // namespace

std::string CellCharacter(const ScreenModel& screen, int row, int column) {
  const uint8_t code = screen.CodeAt(row, column);
  // A non-custom code with no ROM text comes out as '?'.
  if (!screen.CustomIndexOf(code)) {
    if (code == screen.Characters().solid_block) return "\u2588";
    const std::string_view text = RomText(screen.Characters().rom, code);
    return text.empty() ? "?" : std::string(text);
  }
  const auto dots = screen.GlyphOf(code);
  // The braille dot of pair row y / 2 and column x, numbered as Unicode numbers them.
  constexpr uint8_t kBrailleDot[4][2] = {{0x01, 0x08}, {0x02, 0x10}, {0x04, 0x20}, {0x40, 0x80}};
  const int width = screen.Characters().cell_width;
  uint8_t raised = 0;
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < width; ++x) {
      if ((((*dots)[y] >> (width - 1 - x)) & 1) != 0) {
        // Pairs of dot rows share one braille row, and columns split at (width + 1) / 2: with
        // width 5, columns 0..2 go left and 3..4 go right. Any lit dot in a group raises that
        // braille dot.
        raised |= kBrailleDot[y / 2][x < (width + 1) / 2 ? 0 : 1];
      }
    }
  }
  return BrailleCharacter(raised);
}

std::string TextSnapshot(const ScreenModel& screen) {
  std::string edge(1, '+');
  // A 20-column screen gives a 22-character edge.
  edge.append(screen.Size().columns, '-').append("+\n");
  std::string text = edge;
  for (int row = 0; row < screen.Size().rows; ++row) {
    text.append(1, '|');
    for (int column = 0; column < screen.Size().columns; ++column) {
      text.append(CellCharacter(screen, row, column));
    }
    text.append("|\n");
  }
  return text + edge;
}

DotRows CellDots(const ScreenModel& screen, int row, int column) {
  DotRows dots = screen.GlyphOf(screen.CodeAt(row, column)).value_or(kHollowBox);
  // The low cell_width bits; width 5 gives 0x1F.
  const uint8_t all = static_cast<uint8_t>((1 << screen.Characters().cell_width) - 1);
  const auto cursor = screen.Cursor();
  // The steps run in order, so an inverting blinking block comes out with every dot unlit.
  if (screen.DisplayOn() && cursor && cursor->row == row && cursor->column == column) {
    const CursorStyle style = screen.Style();
    if (style.underline) dots[7] = all;
    if (style.blink) dots.fill(all);
    if (style.inverting) {
      for (uint8_t& dot_row : dots) dot_row ^= all;
    }
  }
  return dots;
}

PixelSize PngSnapshotSize(ModuleSize size) {
  // Borders plus the cell pitches, less the gap after the last cell: 20x4 gives 44 + 480 - 5 = 519
  // by 44 + 152 - 7 = 189 pixels.
  return {2 * kBorder + size.columns * kColumnPitch - (kColumnPitch - kCellWidth),
          2 * kBorder + size.rows * kRowPitch - (kRowPitch - kCellHeight)};
}

PixelPosition PngDotPosition(CellPosition cell, int dot_row, int dot_column) {
  return {kBorder + cell.column * kColumnPitch + dot_column * kDotPitch,
          kBorder + cell.row * kRowPitch + dot_row * kDotPitch};
}

namespace {

// The picture's pixels, RGB, row by row.
std::vector<uint8_t> PicturePixels(const ScreenModel& screen) {
  const PixelSize size = PngSnapshotSize(screen.Size());
  const bool vfd = screen.Characters().glass == Glass::kVfd;
  // The palette is chosen by glass type and by whether the backlight is on.
  const Palette& palette =
      screen.BacklightOn() ? (vfd ? kVfdLit : kBacklit) : (vfd ? kVfdDim : kDark);
  // Three bytes per pixel, laid out as PNG_FORMAT_RGB expects, with no row padding.
  std::vector<uint8_t> pixels(static_cast<size_t>(size.width) * size.height * 3);
  auto fill = [&](int left, int top, int width, int height, Rgb colour) {
    for (int y = top; y < top + height; ++y) {
      for (int x = left; x < left + width; ++x) {
        uint8_t* pixel = &pixels[(static_cast<size_t>(y) * size.width + x) * 3];
        pixel[0] = colour.red;
        pixel[1] = colour.green;
        pixel[2] = colour.blue;
      }
    }
  };
  fill(0, 0, size.width, size.height, kBezelColour);
  fill(kBezel, kBezel, size.width - 2 * kBezel, size.height - 2 * kBezel, palette.glass);
  const int width = screen.Characters().cell_width;
  for (int row = 0; row < screen.Size().rows; ++row) {
    for (int column = 0; column < screen.Size().columns; ++column) {
      const DotRows dots = CellDots(screen, row, column);
      for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < width; ++x) {
          const bool lit = (dots[y] >> (width - 1 - x)) & 1;
          const PixelPosition dot = PngDotPosition({row, column}, y, x);
          // Unlit dots are painted too, in dot_off, so the grid stays faintly visible.
          fill(dot.x, dot.y, kDotPixels, kDotPixels, lit ? palette.dot_on : palette.dot_off);
        }
      }
    }
  }

  return pixels;
}

png_image PictureImage(const ScreenModel& screen) {
  const PixelSize size = PngSnapshotSize(screen.Size());
  png_image image;
  // libpng's simplified API needs a zeroed png_image with its version set.
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(size.width);
  image.height = static_cast<png_uint_32>(size.height);
  image.format = PNG_FORMAT_RGB;
  return image;
}

}  // namespace

std::string PngPicture(const ScreenModel& screen) {
  const std::vector<uint8_t> pixels = PicturePixels(screen);
  png_image image = PictureImage(screen);
  png_alloc_size_t size = 0;
  // The first call, with no buffer, only reports the size needed; the second writes into a buffer
  // of that size. Either failing yields an empty string.
  if (!png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, nullptr)) return {};
  std::string png(size, '\0');
  if (!png_image_write_to_memory(&image, png.data(), &size, 0, pixels.data(), 0, nullptr)) {
    return {};
  }
  png.resize(size);
  return png;
}

bool WritePngSnapshot(const ScreenModel& screen, const std::string& path, std::string& error) {
  const std::vector<uint8_t> pixels = PicturePixels(screen);
  png_image image = PictureImage(screen);
  if (!png_image_write_to_file(&image, path.c_str(), 0, pixels.data(), 0, nullptr)) {
    // On failure libpng leaves its error text in image.message.
    error = image.message;
    return false;
  }
  return true;
}

bool CanWriteSnapshot(const std::string& path, std::string& error) {
  struct stat status {};
  // An existing path must not be a directory and must be writable.
  if (stat(path.c_str(), &status) == 0) {
    if (S_ISDIR(status.st_mode)) {
      error = std::strerror(EISDIR);
      return false;
    }
    if (access(path.c_str(), W_OK) != 0) {
      error = std::strerror(errno);
      return false;
    }
    return true;
  }
  const size_t slash = path.rfind('/');
  // A new file needs its folder, meaning everything up to the last slash (or "." when there is
  // none), to be a directory with write and search permission; "/x.png" checks "/".
  const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
  if (stat(folder.c_str(), &status) != 0 || access(folder.c_str(), W_OK | X_OK) != 0) {
    error = std::strerror(errno);
    return false;
  }
  if (!S_ISDIR(status.st_mode)) {
    error = std::strerror(ENOTDIR);
    return false;
  }
  return true;
}

bool WriteSnapshot(const ScreenModel& screen, const std::string& path, std::string& error) {
  // The suffix check is case-sensitive, so ".PNG" gets the text form.
  if (EndsWith(path, ".png")) return WritePngSnapshot(screen, path, error);
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) {
    error = std::strerror(errno);
    return false;
  }
  const std::string text = TextSnapshot(screen);
  const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  // fclose runs even after a short write, so the file is closed on both paths.
  if (std::fclose(file) != 0 || !written) {
    error = "write failed";
    return false;
  }
  return true;
}

}  // namespace vantrel::display
