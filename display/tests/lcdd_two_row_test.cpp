// LCDd as a client of the virtual display for the two-row modules of 20 columns: the customer
// pole displays of LCDd's serialPOS driver and the VFD modules of its serialVFD driver. A client
// draws a title and a string with a horizontal bar after it; the virtual display's screen must
// equal LCDd's text driver's frame cell by cell where LCDd draws text. Where a driver draws the
// title's blocks and the bar's cells with the solid block and custom characters, those cells are
// checked by their dots; where it draws them with characters of its own, the bar's full cells must
// show one.
#include <gtest/gtest.h>

#include <string>

#include "lcdd_session.h"

namespace vantrel::display {
namespace {

using namespace lcdd;

struct TwoRowCase {
  LcddCase lcdd;
  bool solid_blocks;  // The title's blocks are the solid block.
  bool dot_bars;      // The bar's partial cells are custom characters.
};

const TwoRowCase kCases[] = {
    {{.command_set = "epson", .driver = "serialPOS", .driver_options = "Type=Epson\n", .rows = 2},
     false,
     false},
    {{.command_set = "aedex", .driver = "serialPOS", .driver_options = "Type=AEDEX\n", .rows = 2},
     false,
     false},
    {{.command_set = "noritake", .driver = "serialVFD", .driver_options = "Type=2\n", .rows = 2},
     true,
     true},
    {{.command_set = "futaba", .driver = "serialVFD", .driver_options = "Type=3\n", .rows = 2},
     true,
     false},
};

const TwoRowCase& CaseOf(const LcddCase& lcdd) {
  for (const TwoRowCase& c : kCases) {
    if (std::string(c.lcdd.command_set) == lcdd.command_set) return c;
  }
  return kCases[0];
}

class DisplayLcddTwoRowTest : public LcddFixture {};

TEST_P(DisplayLcddTwoRowTest, ScreensEqualLcddsOwnView) {
  const TwoRowCase& c = CaseOf(GetParam());
  const std::string hello = client_.Request("hello");
  ASSERT_EQ(hello.rfind("connect LCDproc", 0), 0u) << hello;
  const int cell_dots = HelloValue(hello, "cellwid");
  ASSERT_GT(cell_dots, 0) << hello;

  const std::string text = std::string("LCDd ") + GetParam().command_set;
  constexpr int kBarColumn = 13;  // From 0: the bar fills the row's last seven cells but one.
  const int bar_dots = 5 * cell_dots + 2;
  AddScreen(text);
  Expect("widget_add s bar hbar", "success");
  Expect("widget_set s bar " + std::to_string(kBarColumn + 1) + " 2 " + std::to_string(bar_dots),
         "success");

  const Frame lcdd_view = WaitForTextFrame([&](const Frame& frame) {
    return frame[1].rfind(text, 0) == 0 && frame[1][kBarColumn] == '-' &&
           frame[0].find("Vantrel") != std::string::npos;
  });
  ASSERT_FALSE(lcdd_view.empty());
  const Frame display = DisplayFrame();
  const support::Image picture = support::ReadPng(Picture());
  ASSERT_GT(picture.width, 0);
  const int bar_cells = (bar_dots + cell_dots - 1) / cell_dots;
  auto bar_cell = [&](int row, int column) {
    return row == 1 && column >= kBarColumn &&
           (column < kBarColumn + bar_cells || lcdd_view[1][column] == '-');
  };
  auto block = [&](int row, int column) {
    return c.solid_blocks && row == 0 && lcdd_view[0][column] == '#';
  };
  ExpectSameText(display, lcdd_view, [&](int row, int column) {
    return !bar_cell(row, column) && !block(row, column);
  });
  for (int column = 0; column < kColumns; ++column) {
    if (block(0, column)) ExpectSolidBlock(picture, {0, column}, cell_dots);
    if (!bar_cell(1, column)) continue;
    const int lit = DotsInCell(bar_dots, column - kBarColumn, cell_dots);
    if (!c.dot_bars) {
      if (lit == cell_dots) {
        EXPECT_NE(support::Cells(display[1]).at(column), " ") << "bar at column " << column + 1;
      }
      continue;
    }
    // Lit from the left as far as the bar reaches, in the seven dot rows of the font.
    for (int y = 0; y < 7; ++y) {
      for (int x = 0; x < cell_dots; ++x) {
        EXPECT_EQ(support::DotLit(picture, {1, column}, y, x), x < lit)
            << "bar at column " << column + 1 << ", dot " << y << "," << x;
      }
    }
  }
  KeepPicture();
}

INSTANTIATE_TEST_SUITE_P(CommandSets, DisplayLcddTwoRowTest,
                         ::testing::Values(kCases[0].lcdd, kCases[1].lcdd, kCases[2].lcdd,
                                           kCases[3].lcdd),
                         [](const ::testing::TestParamInfo<LcddCase>& info) {
                           return std::string(info.param.command_set);
                         });

}  // namespace
}  // namespace vantrel::display
