// The module's screen after byte sequences: one table per family of commands.
#include "display_module.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace vantrel::display {
namespace {

std::string Bytes(std::initializer_list<int> values) {
  std::string bytes;
  for (const int value : values) bytes += static_cast<char>(value);
  return bytes;
}

std::string Repeat(char c, int count) {
  return std::string(static_cast<size_t>(count), c);
}

// The position command for a cell, as the offset-number form writes it.
std::string Position(int row, int column, int columns = 20) {
  return Bytes({16, 64 + row * columns + column});
}

struct Case {
  const char* name;
  std::string input;
  std::vector<std::string> rows;  // Trailing spaces and missing rows are blank.
  CellPosition cursor;
  CursorStyle style = {};
  bool backlight = true;
  bool display_on = true;
  std::string not_modelled = {};
  ModuleSize size = {20, 4};
};

void ExpectScreen(const Case& c) {
  SCOPED_TRACE(c.name);
  DisplayModule module(c.size);
  module.Feed(c.input);
  for (int row = 0; row < c.size.rows; ++row) {
    std::string expected = row < static_cast<int>(c.rows.size()) ? c.rows[row] : "";
    expected.resize(static_cast<size_t>(c.size.columns), ' ');
    EXPECT_EQ(module.RowText(row), expected) << "row " << row;
  }
  ASSERT_TRUE(module.Cursor().has_value());
  EXPECT_EQ(module.Cursor()->row, c.cursor.row);
  EXPECT_EQ(module.Cursor()->column, c.cursor.column);
  EXPECT_EQ(module.Style(), c.style);
  EXPECT_EQ(module.BacklightOn(), c.backlight);
  EXPECT_EQ(module.DisplayOn(), c.display_on);
  EXPECT_EQ(module.NotModelledLine(), c.not_modelled);
  EXPECT_EQ(module.BytesReceived(), c.input.size());
}

TEST(DisplayModuleTest, TextAndWrapping) {
  const Case cases[] = {
      {"text at home", "Hi", {"Hi"}, {0, 2}},
      {"end of a row wraps to the next", Repeat('a', 20) + "b", {Repeat('a', 20), "b"}, {1, 1}},
      {"last row wraps to the first",
       Repeat('x', 80) + "Z",
       {"Z" + Repeat('x', 19), Repeat('x', 20), Repeat('x', 20), Repeat('x', 20)},
       {0, 1}},
      {"16x2 wraps after 16",
       Repeat('a', 16) + "b",
       {Repeat('a', 16), "b"},
       {1, 1},
       {},
       true,
       true,
       "",
       {16, 2}},
      {"40x4 crosses from row 2 to row 3",
       Repeat('a', 80) + "b",
       {Repeat('a', 40), Repeat('a', 40), "b"},
       {2, 1},
       {},
       true,
       true,
       "",
       {40, 4}},
  };
  for (const Case& c : cases) ExpectScreen(c);
}

TEST(DisplayModuleTest, SingleByteCommands) {
  const Case cases[] = {
      {"clear empties and homes", "abc" + Bytes({12}) + "d", {"d"}, {0, 1}},
      {"home keeps the text", "abc" + Bytes({1}) + "Z", {"Zbc"}, {0, 1}},
      {"backspace moves left and erases", "abc" + Bytes({8}), {"ab"}, {0, 2}},
      {"backspace at home goes to the last cell",
       "a" + Position(3, 19) + "z" + Bytes({1, 8}),
       {"a"},
       {3, 19}},
      {"carriage return", "abc" + Bytes({13}) + "Z", {"Zbc"}, {0, 1}},
      {"line feed keeps the column", "ab" + Bytes({10}) + "c", {"ab", "  c"}, {1, 3}},
      {"line feed from the last row",
       Position(3, 0) + "x" + Bytes({10}),
       {"", "", "", "x"},
       {0, 1}},
      {"underline cursor", Bytes({5}), {}, {0, 0}, {true, false}},
      {"blinking block cursor", Bytes({6}), {}, {0, 0}, {false, true}},
      {"no cursor", Bytes({5, 4}), {}, {0, 0}, {false, false}},
      {"backlight off", Bytes({15}), {}, {0, 0}, {}, false},
      {"backlight back on", Bytes({15, 14}), {}, {0, 0}, {}, true},
      {"position row 2 col 2 of 20", Position(1, 1) + "X", {"", " X"}, {1, 2}},
      {"position on 16x2",
       Bytes({16, 64 + 17}) + "X",
       {"", " X"},
       {1, 2},
       {},
       true,
       true,
       "",
       {16, 2}},
      {"position on 40x4 row 4",
       Bytes({16, 64 + 120}) + "X",
       {"", "", "", "X"},
       {3, 1},
       {},
       true,
       true,
       "",
       {40, 4}},
      {"position below the offset",
       Bytes({16, 48}) + "X",
       {"X"},
       {0, 1},
       {},
       true,
       true,
       "not modelled: position 48"},
      {"position past the last cell",
       Bytes({16, 64 + 80}),
       {},
       {0, 0},
       {},
       true,
       true,
       "not modelled: position 144"},
  };
  for (const Case& c : cases) ExpectScreen(c);
}

TEST(DisplayModuleTest, ControllerInstructions) {
  const Case cases[] = {
      {"clear", "abc" + Bytes({254, 1}), {}, {0, 0}},
      {"home", "abc" + Bytes({254, 2}) + "Z", {"Zbc"}, {0, 1}},
      {"line 2 at 64", Bytes({254, 192}) + "b", {"", "b"}, {1, 1}},
      {"line 3 at 20", Bytes({254, 148}) + "c", {"", "", "c"}, {2, 1}},
      {"line 4 at 84", Bytes({254, 212}) + "d", {"", "", "", "d"}, {3, 1}},
      {"address within line 1", Bytes({254, 128 + 5}) + "e", {"     e"}, {0, 6}},
      {"20x2 line 2 at 64",
       Bytes({254, 192}) + "b",
       {"", "b"},
       {1, 1},
       {},
       true,
       true,
       "",
       {20, 2}},
      {"40x4 addresses the lower controller from row 3",
       Bytes({16, 64 + 80, 254, 128 + 3}) + "x" + Bytes({254, 192}) + "y",
       {"", "", "   x", "y"},
       {3, 1},
       {},
       true,
       true,
       "",
       {40, 4}},
      {"40x4 clear returns to the upper controller",
       Bytes({16, 64 + 80, 254, 1, 254, 192}) + "y",
       {"", "y"},
       {1, 1},
       {},
       true,
       true,
       "",
       {40, 4}},
      {"entry mode decrement", Position(0, 5) + Bytes({254, 4}) + "ab", {"    ba"}, {0, 3}},
      // The picture moves under a still cursor; row 3 continues row 1's DDRAM line.
      {"entry mode with display shift",
       Bytes({254, 7}) + "ab",
       {"", "", Repeat(' ', 18) + "ab"},
       {0, 0}},
      {"display off hides the text", "Hi" + Bytes({254, 8}), {}, {0, 2}, {}, true, false},
      {"display back on", "Hi" + Bytes({254, 8, 254, 12}), {"Hi"}, {0, 2}},
      {"blinking block by instruction", Bytes({254, 13}), {}, {0, 0}, {false, true}},
      {"underline by instruction", Bytes({254, 14}), {}, {0, 0}, {true, false}},
      {"both cursors", Bytes({254, 15}), {}, {0, 0}, {true, true}},
      {"cursor left", "abc" + Bytes({254, 16}), {"abc"}, {0, 2}},
      {"cursor right", "abc" + Bytes({254, 20}), {"abc"}, {0, 4}},
      {"cursor right counts as the controller does",
       Position(0, 19) + Bytes({254, 20}) + "x",
       {"", "", "x"},
       {2, 1}},
      {"display shift left", "abc" + Bytes({254, 24}), {"bc", "", Repeat(' ', 19) + "a"}, {0, 2}},
      {"display shift right", "abc" + Bytes({254, 28}), {" abc"}, {0, 4}},
      {"function set has no effect", "a" + Bytes({254, 0x38}) + "b", {"ab"}, {0, 2}},
  };
  for (const Case& c : cases) ExpectScreen(c);
}

TEST(DisplayModuleTest, CommandsNotModelled) {
  const Case cases[] = {
      {"unknown control byte",
       "a" + Bytes({17}) + "b",
       {"ab"},
       {0, 2},
       {},
       true,
       true,
       "not modelled: byte 17"},
      {"escape with mode byte",
       Bytes({27, 'M', '@'}) + "a",
       {"a"},
       {0, 1},
       {},
       true,
       true,
       "not modelled: ESC M@"},
      {"bare escape R, then text",
       Bytes({27, 'R'}) + "x",
       {"x"},
       {0, 1},
       {},
       true,
       true,
       "not modelled: ESC R"},
      {"download graphic",
       Bytes({27, 'D', 'G'}),
       {},
       {0, 0},
       {},
       true,
       true,
       "not modelled: ESC DG"},
      {"counted and listed in order",
       Bytes({27, 'L', 2, 27, 'Z', 'B', 27, 'L'}),
       {},
       {0, 0},
       {},
       true,
       true,
       "not modelled: ESC L x2, byte 2, ESC ZB"},
      {"instruction 0", Bytes({254, 0}), {}, {0, 0}, {}, true, true, "not modelled: 254 0"},
      {"delete", Bytes({127}), {}, {0, 0}, {}, true, true, "not modelled: byte 127"},
      {"upper half without a glyph",
       Bytes({200}) + "a",
       {"?a"},
       {0, 2},
       {},
       true,
       true,
       "not modelled: glyph 200"},
  };
  for (const Case& c : cases) ExpectScreen(c);
}

TEST(DisplayModuleTest, BellIsCountedNotDrawn) {
  DisplayModule module;
  module.Feed(Bytes({7, 'a', 7}));
  EXPECT_EQ(module.BellCount(), 2);
  EXPECT_EQ(module.RowText(0).substr(0, 2), "a ");
  EXPECT_EQ(module.RecentEvents().back(), "bell");
}

TEST(DisplayModuleTest, CustomCharactersFromCgram) {
  const std::array<uint8_t, 8> heart{0, 10, 31, 31, 31, 14, 4, 0};
  const std::array<uint8_t, 8> bar{12, 12, 4, 4, 4, 4, 12, 12};
  DisplayModule module;
  std::string input = "Hi" + Bytes({254, 64 + 8});
  for (const uint8_t row : heart) input += static_cast<char>(row);
  // Still pattern data: bytes such as 12 and 4 do not clear or hide the cursor here.
  for (const uint8_t row : bar) input += static_cast<char>(row);
  input += Bytes({254, 128 + 2, 129, 130, 'x'});
  module.Feed(input);

  EXPECT_EQ(module.RowText(0).substr(0, 6), "Hi**x ");
  EXPECT_EQ(module.CodeAt(0, 2), 129);
  EXPECT_EQ(module.CustomCharacter(1), heart);
  EXPECT_EQ(module.CustomCharacter(2), bar);
  EXPECT_EQ(module.CustomCharacter(0), (std::array<uint8_t, 8>{}));
  EXPECT_EQ(module.NotModelledLine(), "");
  // Only the low five bits of a row are dots.
  module.Feed(Bytes({254, 64, 0xFF, 254, 128}));
  EXPECT_EQ(module.CustomCharacter(0)[0], 0x1F);
}

TEST(DisplayModuleTest, ParsesOnlyModuleSizes) {
  struct SizeCase {
    const char* text;
    std::optional<ModuleSize> expected;
  };
  const SizeCase cases[] = {
      {"16x2", ModuleSize{16, 2}}, {"20x2", ModuleSize{20, 2}}, {"20x4", ModuleSize{20, 4}},
      {"40x2", ModuleSize{40, 2}}, {"40x4", ModuleSize{40, 4}}, {"16x4", std::nullopt},
      {"20X4", std::nullopt},      {"20x4x", std::nullopt},     {"x4", std::nullopt},
      {"", std::nullopt},
  };
  for (const SizeCase& c : cases) EXPECT_EQ(ParseModuleSize(c.text), c.expected) << c.text;
}

}  // namespace
}  // namespace vantrel::display
