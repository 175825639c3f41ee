// A byte input and the screen it must leave: the table row of the command set tests.
#pragma once

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "display_module.h"

namespace vantrel::display {

// Each value is narrowed to a char, so 0 to 255 give the byte of that value. The tests use this
// for bytes that have no printable literal.
inline std::string Bytes(std::initializer_list<int> values) {
  std::string bytes;
  for (const int value : values) bytes += static_cast<char>(value);
  return bytes;
}

inline std::string Repeat(char c, int count) {
  return std::string(static_cast<size_t>(count), c);
}

// GoogleTest finds this by argument-dependent lookup and prints a kind as its name and count, such
// as "ESC L x2", in failure messages.
inline void PrintTo(const NotModelledKind& kind, std::ostream* out) {
  *out << kind.name << " x" << kind.count;
}

// The defaults describe an untouched module, so a case names only what differs. A case that sets
// no rows expects every row to be blank.
struct ScreenCase {
  const char* name = "";
  std::string input = {};
  std::vector<std::string> rows =
      {};  // As RowText shows them; trailing spaces and missing rows blank.
  CellPosition cursor = {};
  CursorStyle style = {};
  bool backlight = true;
  bool display_on = true;
  std::vector<NotModelledKind> not_modelled = {};
  ModuleSize size = {20, 4};
  std::string_view command_set = "vantrel";
};

inline void ExpectScreen(const ScreenCase& c) {
  SCOPED_TRACE(c.name);
  const CommandSet* command_set = FindCommandSet(c.command_set);
  ASSERT_NE(command_set, nullptr) << c.command_set;
  DisplayModule module(c.size, *command_set);
  module.Feed(c.input);
  const ScreenModel& screen = module.Screen();
  for (int row = 0; row < c.size.rows; ++row) {
    // Rows past the listed ones are expected blank, and each row is padded with spaces to the
    // width, so a case writes only its text and leading spaces.
    std::string expected = row < static_cast<int>(c.rows.size()) ? c.rows[row] : "";
    expected.resize(static_cast<size_t>(c.size.columns), ' ');
    EXPECT_EQ(screen.RowText(row), expected) << "row " << row;
  }
  // ASSERT ends the check here if there is no cursor, since the next lines dereference it.
  ASSERT_TRUE(screen.Cursor().has_value());
  EXPECT_EQ(screen.Cursor()->row, c.cursor.row);
  EXPECT_EQ(screen.Cursor()->column, c.cursor.column);
  EXPECT_EQ(screen.Style(), c.style);
  EXPECT_EQ(screen.BacklightOn(), c.backlight);
  EXPECT_EQ(screen.DisplayOn(), c.display_on);
  // The whole list is compared, so the order of first arrival and every count must match. An empty
  // list means nothing was listed.
  EXPECT_EQ(module.Journal().NotModelled(), c.not_modelled);
  // Every byte fed is counted, including the bytes of a command cut short at the end.
  EXPECT_EQ(module.BytesReceived(), c.input.size());
}

}  // namespace vantrel::display
