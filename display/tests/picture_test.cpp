// The pictures of the screen: the text frame, the dots of a cell, and the PNG file.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "picture_reader.h"
#include "screen_picture.h"
#include "support/temporary_folder.h"
#include "terminal_view.h"

namespace vantrel::display {
namespace {

using namespace std::string_literals;
using support::DotLit;
using support::Image;
using support::ReadPng;

class DisplayPictureTest : public ::testing::Test {
 protected:
  std::string Snapshot(const DisplayModule& module, const std::string& name) {
    const std::string path = dir_ + "/" + name;
    std::string error;
    EXPECT_TRUE(WriteSnapshot(module.Screen(), path, error)) << error;
    return path;
  }

  const test::TemporaryFolder folder_{"vantrel-picture"};
  const std::string dir_ = folder_.path().string();
};

TEST_F(DisplayPictureTest, TextSnapshotFramesTheRows) {
  DisplayModule module({16, 2});
  module.Feed("Hi\x10\x51there");
  const std::string expected =
      "+----------------+\n"
      "|Hi              |\n"
      "| there          |\n"
      "+----------------+\n";
  EXPECT_EQ(TextSnapshot(module.Screen()), expected);
  EXPECT_EQ(test::ReadFile(Snapshot(module, "screen.txt")), expected);
}

// Each cell is one character of what the set shows: the solid block as the full block, a custom
// character by its dots in braille, a code of the ROM as its nearest Unicode character (0xC8 in
// A00 is the katakana ne), a code without a glyph as '?'.
TEST_F(DisplayPictureTest, TextSnapshotWritesEveryCharacterTheSetShows) {
  DisplayModule module({16, 2}, *FindCommandSet("mtxorb"));
  // Pattern 1: the left dot column, braille dots 1, 2, 3 and 7.
  module.Feed(std::string("\xfeN\x01\x10\x10\x10\x10\x10\x10\x10\x10", 11) + "a\xff\x01\xc8\x09");
  const std::string expected =
      "+----------------+\n"
      "|a\u2588\u2847\uFF88?           |\n"
      "|                |\n"
      "+----------------+\n";
  EXPECT_EQ(TextSnapshot(module.Screen()), expected);
  EXPECT_EQ(test::ReadFile(Snapshot(module, "screen.txt")), expected);
}

TEST(DisplayCellDotsTest, CharactersCursorsAndCustomPatterns) {
  struct Case {
    const char* name = "";
    std::string input = {};
    int column = 0;
    DotRows expected = {};
    std::string_view command_set = "vantrel";
  };
  // The letter as the HD44780's ROM draws it, and as this program's own font for the others.
  const DotRows kA{0x0E, 0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x00};
  const DotRows kOwnA{0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11, 0x00};
  const DotRows kHollowBox{0x1F, 0x11, 0x11, 0x11, 0x11, 0x11, 0x1F, 0};
  const Case cases[] = {
      {.name = "built-in glyph", .input = "A", .expected = kA},
      {.name = "underline cursor in the eighth row",
       .input = std::string("A\x05\x01", 3),
       .expected = {0x0E, 0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x1F}},
      {.name = "blinking block lights the cell",
       .input = std::string("A\x06\x01", 3),
       .expected = {0x1F, 0x1F, 0x1F, 0x1F, 0x1F, 0x1F, 0x1F, 0x1F}},
      {.name = "cursor elsewhere leaves the cell",
       .input = std::string("A\x05", 2),
       .expected = kA},
      {.name = "custom character from CGRAM",
       .input = "\xfe\x40\x01\x02\x03\x04\x05\x06\x07\x08\xfe\x80\x80",
       .expected = {1, 2, 3, 4, 5, 6, 7, 8}},
      {.name = "no glyph shows a hollow box",
       .input = "\x09",
       .expected = kHollowBox,
       .command_set = "mtxorb"},
      {.name = "the degree sign of the A00 ROM",
       .input = "\xdf",
       .expected = {0x1C, 0x14, 0x1C, 0x00, 0x00, 0x00, 0x00, 0x00}},
      {.name = "display off shows nothing", .input = std::string("A\x05\x01\xfe\x08", 5)},
      {.name = "custom character at code 0",
       .input = std::string("\xfeN\x00\x01\x02\x03\x04\x05\x06\x07\x08\x00", 12),
       .expected = {1, 2, 3, 4, 5, 6, 7, 8},
       .command_set = "mtxorb"},
      {.name = "solid block",
       .input = "\xff",
       .expected = {0x1F, 0x1F, 0x1F, 0x1F, 0x1F, 0x1F, 0x1F, 0x1F},
       .command_set = "mtxorb"},
      {.name = "custom character six dots across",
       .input = std::string("\x19\x00\x3f\x21\x21\x21\x21\x21\x3f\x00\x80", 11),
       .expected = {0x3F, 0x21, 0x21, 0x21, 0x21, 0x21, 0x3F, 0},
       .command_set = "cfontz"},
      {.name = "the font right of the gap",
       .input = "A",
       .expected = kOwnA,
       .command_set = "cfontz"},
      {.name = "underline across six dots",
       .input = std::string("A\x05\x01", 3),
       .expected = {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11, 0x3F},
       .command_set = "cfontz"},
      {.name = "inverting block",
       .input = std::string("A\x07\x01", 3),
       .expected = {0x31, 0x2E, 0x2E, 0x20, 0x2E, 0x2E, 0x2E, 0x3F},
       .command_set = "cfontz"},
  };
  for (const Case& c : cases) {
    DisplayModule module({20, 4}, *FindCommandSet(c.command_set));
    module.Feed(c.input);
    EXPECT_EQ(CellDots(module.Screen(), 0, c.column), c.expected) << c.name;
  }
}

// The most common status text there is, in every picture: the degree sign is A00's 223, and the
// European ROM has it at 176.
TEST_F(DisplayPictureTest, TheDegreeSignShowsInTheTextAndThePng) {
  DisplayModule japanese({16, 2});
  japanese.Feed(
      "21\xdf"
      "C");
  DisplayModule european({16, 2}, DefaultCommandSet(), CharacterRom::kHd44780A02);
  european.Feed(
      "21\xb0"
      "C \xdf");
  EXPECT_EQ(TextSnapshot(japanese.Screen()).substr(19, 6), "|21\u00b0C");
  EXPECT_EQ(TextSnapshot(european.Screen()).substr(19, 9), "|21\u00b0C \u00df");
  EXPECT_TRUE(japanese.Journal().NotModelled().empty());

  const Image image = ReadPng(Snapshot(japanese, "degree.png"));
  const char* const kDegree[] = {"###..", "#.#..", "###..", ".....",
                                 ".....", ".....", ".....", "....."};
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 5; ++x) {
      EXPECT_EQ(DotLit(image, {0, 2}, y, x), kDegree[y][x] == '#') << "dot " << y << "," << x;
    }
  }
}

TEST_F(DisplayPictureTest, PngHasTheModuleSizeAndShowsTheText) {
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

TEST_F(DisplayPictureTest, PngDrawsTheDotsOfEachCellWidth) {
  DisplayModule five({20, 4}, *FindCommandSet("mtxorb"));
  five.Feed("\xff");
  DisplayModule six({20, 4}, *FindCommandSet("cfontz"));
  six.Feed(std::string("\x19\x00\x3f\x3f\x3f\x3f\x3f\x3f\x3f\x3f\x80 \xff", 13));
  const Image five_image = ReadPng(Snapshot(five, "five.png"));
  const Image six_image = ReadPng(Snapshot(six, "six.png"));
  ASSERT_EQ(six_image.width, PngSnapshotSize({20, 4}).width);

  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 6; ++x) {
      EXPECT_TRUE(DotLit(six_image, {0, 0}, y, x)) << "custom dot " << y << "," << x;
      EXPECT_FALSE(DotLit(six_image, {0, 1}, y, x)) << "space dot " << y << "," << x;
      // The solid block keeps to the five dots right of the gap.
      EXPECT_EQ(DotLit(six_image, {0, 2}, y, x), x > 0) << "block dot " << y << "," << x;
      // Five-dot cells end before the sixth column.
      EXPECT_EQ(DotLit(five_image, {0, 0}, y, x), x < 5) << "five-dot block " << y << "," << x;
    }
  }
}

TEST_F(DisplayPictureTest, UnwritableSnapshotReportsWhy) {
  DisplayModule module;
  std::string error;
  EXPECT_FALSE(WriteSnapshot(module.Screen(), dir_ + "/missing/screen.txt", error));
  EXPECT_FALSE(error.empty());
  error.clear();
  EXPECT_FALSE(WriteSnapshot(module.Screen(), dir_ + "/missing/screen.png", error));
  EXPECT_FALSE(error.empty());
}

// Checked at the start of a run, so that a run is not lost for a snapshot nobody can write.
TEST_F(DisplayPictureTest, TellsBeforehandWhetherASnapshotCanBeWritten) {
  std::ofstream(dir_ + "/file.txt") << "old";
  struct Case {
    std::string path;
    std::string error;  // empty when the snapshot can be written
  };
  const Case cases[] = {
      {dir_ + "/new.png", ""},
      {dir_ + "/file.txt", ""},
      {dir_ + "/missing/screen.txt", "No such file or directory"},
      {dir_ + "/file.txt/screen.txt", "Not a directory"},
      {dir_, "Is a directory"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_EQ(CanWriteSnapshot(c.path, error), c.error.empty()) << c.path;
    EXPECT_EQ(error, c.error) << c.path;
  }
}

TEST(DisplayTerminalPictureTest, ShowsTheMappingTheBacklightAndTheCursor) {
  DisplayModule module({16, 2});
  module.Feed("Hi\x05\x11");
  const std::string lit = TerminalPicture(module, "line 9600 8N1", "/dev/pts/7", false, 80);
  EXPECT_NE(lit.find("VANTREL_COM1=/dev/pts/7"), std::string::npos);
  EXPECT_NE(lit.find("Hi\x1b[4m \x1b[0m"), std::string::npos) << "underline cursor after Hi";
  EXPECT_NE(lit.find("not modelled: byte 17"), std::string::npos);
  size_t mentions = 0;
  for (size_t at = lit.find("not modelled"); at != std::string::npos;
       at = lit.find("not modelled", at + 1)) {
    ++mentions;
  }
  EXPECT_EQ(mentions, 1u) << "what was not modelled is listed once";
  EXPECT_NE(lit.find("Ctrl-C quits"), std::string::npos);
  module.Feed("\x0f");
  const std::string dark = TerminalPicture(module, "line 9600 8N1", "/dev/pts/7", false, 80);
  const std::string flash = TerminalPicture(module, "line 9600 8N1", "/dev/pts/7", true, 80);
  EXPECT_NE(dark, lit);
  EXPECT_NE(flash, dark);
  EXPECT_NE(dark.find("backlight off"), std::string::npos);
  // A vacuum fluorescent module lights its own dots: no backlight is told of.
  for (const char* vfd : {"epson", "aedex", "noritake", "futaba"}) {
    DisplayModule glowing({20, 2}, *FindCommandSet(vfd));
    glowing.Feed("Hi");
    const std::string picture = TerminalPicture(glowing, "line 9600 8N1", "/dev/pts/7", false, 80);
    EXPECT_NE(picture.find("bytes 2, cursor "), std::string::npos) << vfd;
    EXPECT_EQ(picture.find("backlight"), std::string::npos) << vfd;
  }
}

// The last commands of any kind on one line, what was not modelled, counted, on the next.
TEST(DisplayTerminalPictureTest, ShowsTheLastCommandsAndWhatWasNotModelledApart) {
  struct Case {
    const char* input;
    const char* last;
  };
  const Case cases[] = {
      {"\x0c\x1bL\x11\x0f\x1bL\x07", "last: clear; backlight off; bell"},
      {"\x0c"
       "ab\x10\x41",
       "last: clear; position"},
      {"\x0c\x05\x08\xfe\x80", "last: clear; underline cursor; backspace; DDRAM address"},
  };
  for (const Case& c : cases) {
    DisplayModule module({16, 2});
    module.Feed(c.input);
    const std::string picture = TerminalPicture(module, "line 9600 8N1", "/dev/pts/7", false, 80);
    EXPECT_NE(picture.find("\n"s + c.last + "\x1b[K\n"), std::string::npos) << c.last;
  }
  DisplayModule module({16, 2});
  module.Feed("\x0c\x1bL\x11\x0f\x1bL\x07");
  EXPECT_NE(TerminalPicture(module, "line 9600 8N1", "/dev/pts/7", false, 80)
                .find("\nnot modelled: ESC L x2, byte 17\x1b[K\n"),
            std::string::npos);
}

// A long list goes on to further lines between its items, never inside one.
TEST(DisplayTerminalPictureTest, WrapsWhatWasNotModelledBetweenItems) {
  DisplayModule module({16, 2});
  module.Feed("\x11\x12\x13\x14\x15\x16\x17\x18\x19\x1a\x1c\x1d");
  const std::string picture = TerminalPicture(module, "line 9600 8N1", "/dev/pts/7", false, 40);
  const std::string expected =
      "\nnot modelled: byte 17, byte 18, byte 19,\x1b[K\n"
      "  byte 20, byte 21, byte 22, byte 23,\x1b[K\n"
      "  byte 24, byte 25, byte 26, byte 28,\x1b[K\n"
      "  byte 29\x1b[K\n";
  EXPECT_NE(picture.find(expected), std::string::npos) << picture;
}

// Glyphs that are not text show their dots: in the glass as braille, below it at full size.
TEST(DisplayTerminalPictureTest, ShowsCustomCharactersByTheirDots) {
  DisplayModule module({20, 4}, *FindCommandSet("mtxorb"));
  // Pattern 2: the two left dot columns, as LCDd's horizontal bar draws two dots.
  module.Feed(std::string("\xfeN\x02\x18\x18\x18\x18\x18\x18\x18\x18", 11) + "a\x02\xff");
  const std::string picture = TerminalPicture(module, "line 9600 8N1", "/dev/pts/7", false, 80);
  // Braille dots 1, 2, 3 and 7 are the left column; the solid block is the full block.
  EXPECT_NE(picture.find("a\u2847\u2588 "), std::string::npos);
  EXPECT_NE(picture.find("custom characters 0-7:"), std::string::npos);
  EXPECT_NE(picture.find("\u2588\u2588   "), std::string::npos) << "pattern 2, two rows a line";
  EXPECT_NE(picture.find("vantrel display 20x4 mtxorb on /dev/pts/7"), std::string::npos);
}

TEST(DisplayTerminalPictureTest, SixDotCellsAndTheInvertingCursor) {
  DisplayModule module({20, 4}, *FindCommandSet("cfontz"));
  // A single dot in the gap column, top left, is the first braille dot.
  module.Feed(
      std::string("\x19\x03\x20\x00\x00\x00\x00\x00\x00\x00\x83"
                  "B\x07",
                  13));
  const std::string picture = TerminalPicture(module, "line 9600 8N1", "/dev/pts/7", false, 80);
  EXPECT_NE(picture.find("\u2801B\x1b[7m "), std::string::npos);
  EXPECT_NE(picture.find("custom characters 128-135:"), std::string::npos);
  EXPECT_NE(picture.find("inverting block"), std::string::npos);
}

}  // namespace
}  // namespace vantrel::display
