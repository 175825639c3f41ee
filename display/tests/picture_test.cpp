// The pictures of the screen: the text frame, the dots of a cell, and the PNG file.
#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "screen_picture.h"
#include "terminal_view.h"

namespace vantrel::display {
namespace {

struct Image {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgb;
  std::array<uint8_t, 3> At(int x, int y) const {
    const uint8_t* pixel = &rgb[(static_cast<size_t>(y) * width + x) * 3];
    return {pixel[0], pixel[1], pixel[2]};
  }
};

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
  }
  return result;
}

class PictureTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/vantrel-picture-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::string Snapshot(const DisplayModule& module, const std::string& name) {
    const std::string path = dir_ + "/" + name;
    std::string error;
    EXPECT_TRUE(WriteSnapshot(module, path, error)) << error;
    return path;
  }

  std::string dir_;
};

TEST_F(PictureTest, TextSnapshotFramesTheRows) {
  DisplayModule module({16, 2});
  module.Feed("Hi\x10\x51there");
  const std::string expected =
      "+----------------+\n"
      "|Hi              |\n"
      "| there          |\n"
      "+----------------+\n";
  EXPECT_EQ(TextSnapshot(module), expected);
  std::string written;
  {
    std::FILE* file = std::fopen(Snapshot(module, "screen.txt").c_str(), "rb");
    ASSERT_NE(file, nullptr);
    char buffer[256];
    written.assign(buffer, std::fread(buffer, 1, sizeof buffer, file));
    std::fclose(file);
  }
  EXPECT_EQ(written, expected);
}

TEST(CellDotsTest, CharactersCursorsAndCustomPatterns) {
  struct Case {
    const char* name;
    std::string input;
    int column;
    DotRows expected;
  };
  const DotRows kA{0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11, 0x00};
  const Case cases[] = {
      {"built-in glyph", "A", 0, kA},
      {"underline cursor in the eighth row",
       std::string("A\x05\x01", 3),
       0,
       {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11, 0x1F}},
      {"blinking block lights the cell",
       std::string("A\x06\x01", 3),
       0,
       {0x1F, 0x1F, 0x1F, 0x1F, 0x1F, 0x1F, 0x1F, 0x1F}},
      {"cursor elsewhere leaves the cell", std::string("A\x05", 2), 0, kA},
      {"custom character from CGRAM",
       "\xfe\x40\x01\x02\x03\x04\x05\x06\x07\x08\xfe\x80\x80",
       0,
       {1, 2, 3, 4, 5, 6, 7, 8}},
      {"no glyph shows a hollow box", "\xc8", 0, {0x1F, 0x11, 0x11, 0x11, 0x11, 0x11, 0x1F, 0}},
      {"display off shows nothing", std::string("A\x05\x01\xfe\x08", 5), 0, {}},
  };
  for (const Case& c : cases) {
    DisplayModule module;
    module.Feed(c.input);
    EXPECT_EQ(CellDots(module, 0, c.column), c.expected) << c.name;
  }
}

TEST_F(PictureTest, PngHasTheModuleSizeAndShowsTheText) {
  DisplayModule blank;
  DisplayModule written;
  written.Feed("Hello");
  DisplayModule dark;
  dark.Feed("\x0f");

  const Image blank_image = ReadPng(Snapshot(blank, "blank.png"));
  const Image written_image = ReadPng(Snapshot(written, "written.png"));
  const Image dark_image = ReadPng(Snapshot(dark, "dark.png"));

  const PixelSize size = PngSnapshotSize({20, 4});
  EXPECT_EQ(size, (PixelSize{519, 189}));
  for (const Image* image : {&blank_image, &written_image, &dark_image}) {
    EXPECT_EQ(image->width, size.width);
    EXPECT_EQ(image->height, size.height);
  }
  EXPECT_NE(blank_image.rgb, written_image.rgb);
  // The backlight shows in the glass between the cells.
  const auto glass = blank_image.At(15, 15);
  const auto dark_glass = dark_image.At(15, 15);
  EXPECT_GT(glass[1], dark_glass[1] + 60);
  // A 40x4 picture is wider and taller.
  const PixelSize wide = PngSnapshotSize({40, 4});
  EXPECT_GT(wide.width, size.width);
  EXPECT_EQ(wide.height, size.height);
}

TEST_F(PictureTest, UnwritableSnapshotReportsWhy) {
  DisplayModule module;
  std::string error;
  EXPECT_FALSE(WriteSnapshot(module, dir_ + "/missing/screen.txt", error));
  EXPECT_FALSE(error.empty());
  error.clear();
  EXPECT_FALSE(WriteSnapshot(module, dir_ + "/missing/screen.png", error));
  EXPECT_FALSE(error.empty());
}

TEST(TerminalPictureTest, ShowsTheMappingTheBacklightAndTheCursor) {
  DisplayModule module({16, 2});
  module.Feed("Hi\x05\x11");
  const std::string lit = TerminalPicture(module, "/dev/pts/7", false);
  EXPECT_NE(lit.find("VANTREL_COM1=/dev/pts/7"), std::string::npos);
  EXPECT_NE(lit.find("Hi\x1b[4m \x1b[0m"), std::string::npos) << "underline cursor after Hi";
  EXPECT_NE(lit.find("not modelled: byte 17"), std::string::npos);
  module.Feed("\x0f");
  const std::string dark = TerminalPicture(module, "/dev/pts/7", false);
  const std::string flash = TerminalPicture(module, "/dev/pts/7", true);
  EXPECT_NE(dark, lit);
  EXPECT_NE(flash, dark);
  EXPECT_NE(dark.find("backlight off"), std::string::npos);
}

}  // namespace
}  // namespace vantrel::display
