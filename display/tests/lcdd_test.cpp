// LCDd, the display daemon, as a real client of the virtual display. LCDd drives two drivers at
// once: the serial driver of a command set, whose device is the virtual display's pty, and its
// text driver, whose frames on stdout are the screen LCDd believes it shows. A client of the
// test's own draws a title, strings and bars through LCDd's line protocol; the virtual display's
// screen must then equal the text driver's frame cell by cell where LCDd draws text, and the
// dots of the cells where it draws blocks and bars must be those of the bar's length.
#include <gtest/gtest.h>

#include <string>

#include "lcdd_session.h"

namespace vantrel::display {
namespace {

using namespace std::string_literals;
using namespace lcdd;

constexpr int kRows = 4;

const LcddCase kCases[] = {
    {.command_set = "mtxorb", .driver = "MtxOrb", .driver_options = "Type=lcd\n"},
    {.command_set = "cfontz", .driver = "CFontz", .driver_options = "NewFirmware=no\n"},
};

class DisplayLcddTest : public LcddFixture {};

TEST_P(DisplayLcddTest, ScreensEqualLcddsOwnView) {
  const std::string hello = client_.Request("hello");
  ASSERT_EQ(hello.rfind("connect LCDproc", 0), 0u) << hello;
  const int cell_dots = HelloValue(hello, "cellwid");
  const int cell_height = HelloValue(hello, "cellhgt");
  ASSERT_GT(cell_dots, 0) << hello;
  ASSERT_EQ(cell_height, 8) << hello;

  const std::string text = std::string("LCDd drives ") + GetParam().command_set;
  const std::string last_row = "Row 4: 0-9 .,:;+*/?=";
  const int bar_dots = 7 * cell_dots + 2;
  AddScreen(text);
  Expect("widget_add s last string", "success");
  Expect("widget_set s last 1 4 {" + last_row + "}", "success");
  Expect("widget_add s bar hbar", "success");
  Expect("widget_set s bar 1 3 "s + std::to_string(bar_dots), "success");

  {
    SCOPED_TRACE("title, strings and a horizontal bar");
    const Frame lcdd_view = WaitForTextFrame([&](const Frame& frame) {
      return frame[1] == Padded(text) && frame[3] == Padded(last_row) && frame[2][0] == '-';
    });
    ASSERT_FALSE(lcdd_view.empty());
    const Frame display = DisplayFrame();
    const support::Image picture = support::ReadPng(Picture());
    ASSERT_GT(picture.width, 0);
    const int bar_cells = (bar_dots + cell_dots - 1) / cell_dots;
    // LCDd's text driver draws its own length of '-' for the bar.
    auto bar_cell = [&](int row, int column) {
      return row == 2 && (column < bar_cells || lcdd_view[2][column] == '-');
    };
    auto block = [&](int row, int column) { return row == 0 && lcdd_view[0][column] == '#'; };
    ExpectSameText(display, lcdd_view, [&](int row, int column) {
      return !bar_cell(row, column) && !block(row, column);
    });
    for (int column = 0; column < kColumns; ++column) {
      if (block(0, column)) ExpectSolidBlock(picture, {0, column}, cell_dots);
      if (!bar_cell(2, column)) continue;
      // Lit from the left as far as the bar reaches; the bottom dot row is the bars' gap on
      // some modules, so it is not looked at.
      const int lit = DotsInCell(bar_dots, column, cell_dots);
      for (int y = 0; y < 7; ++y) {
        for (int x = 0; x < cell_dots; ++x) {
          EXPECT_EQ(support::DotLit(picture, {2, column}, y, x), x < lit)
              << "bar at column " << column + 1 << ", dot " << y << "," << x;
        }
      }
    }
  }

  const std::string new_text = "and a vertical bar";
  const int column_dots = cell_height + 5;
  Expect("widget_del s bar", "success");
  Expect("widget_set s text 1 2 {" + new_text + "}", "success");
  Expect("widget_add s column vbar", "success");
  Expect("widget_set s column 20 4 "s + std::to_string(column_dots), "success");

  {
    SCOPED_TRACE("a vertical bar");
    const Frame lcdd_view = WaitForTextFrame([&](const Frame& frame) {
      return frame[1] == Padded(new_text) && frame[2][0] == ' ' && frame[2][kColumns - 1] == '|' &&
             frame[3][kColumns - 1] == '|';
    });
    ASSERT_FALSE(lcdd_view.empty());
    const Frame display = DisplayFrame();
    const support::Image picture = support::ReadPng(Picture());
    ASSERT_GT(picture.width, 0);
    const int column_cells = (column_dots + cell_height - 1) / cell_height;
    auto column_cell = [&](int row, int column) {
      return column == kColumns - 1 &&
             (kRows - 1 - row < column_cells || lcdd_view[row][column] == '|');
    };
    auto block = [&](int row, int column) { return row == 0 && lcdd_view[0][column] == '#'; };
    ExpectSameText(display, lcdd_view, [&](int row, int column) {
      return !column_cell(row, column) && !block(row, column);
    });
    for (int row = 0; row < kRows; ++row) {
      if (!column_cell(row, kColumns - 1)) continue;
      // Lit from the bottom as far as the bar reaches, in the cell's rightmost dot column.
      const int lit = DotsInCell(column_dots, kRows - 1 - row, cell_height);
      for (int y = 0; y < 8; ++y) {
        EXPECT_EQ(support::DotLit(picture, {row, kColumns - 1}, y, cell_dots - 1), y >= 8 - lit)
            << "column bar in row " << row + 1 << ", dot row " << y;
      }
    }
  }
  KeepPicture();
}

INSTANTIATE_TEST_SUITE_P(CommandSets, DisplayLcddTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<LcddCase>& info) {
                           return std::string(info.param.command_set);
                         });

}  // namespace
}  // namespace vantrel::display
