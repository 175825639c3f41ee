// The form's description lays the controls out without overlap inside the window, and the radio
// items inside their groups at every caption height that the form's font gives.
#include "form1_description.h"

#include <gtest/gtest.h>

#include <vector>

#include "box_printer.h"

namespace vantrel::app {
namespace {

bool Inside(const Box& inner, const Box& outer) {
  return inner.left >= outer.left && inner.top >= outer.top && inner.right() <= outer.right() &&
         inner.bottom() <= outer.bottom();
}

bool Overlap(const Box& a, const Box& b) {
  return a.left < b.right() && b.left < a.right() && a.top < b.bottom() && b.top < a.bottom();
}

TEST(Form1DescriptionTest, ControlsLieApartInsideTheClientArea) {
  const auto& controls = kForm1Controls;
  for (std::size_t i = 0; i < controls.size(); ++i) {
    SCOPED_TRACE(controls[i].name);
    EXPECT_TRUE(Inside(controls[i].box, kClientArea)) << ::testing::PrintToString(controls[i].box);
    for (std::size_t j = i + 1; j < controls.size(); ++j) {
      EXPECT_FALSE(Overlap(controls[i].box, controls[j].box)) << "overlaps " << controls[j].name;
    }
  }
}

// Items fill each column from the top before the next column starts, inside the group and below
// its caption, for the line heights of the faces the windows may end up with.
TEST(Form1DescriptionTest, RadioItemsFillColumnsInsideTheirGroup) {
  for (const ControlDescription& group : {kForm1.baudRate, kForm1.commPort}) {
    const int count = static_cast<int>(group.items.size());
    const int rows = count / group.columns;
    for (int caption_height = 11; caption_height <= 16; ++caption_height) {
      SCOPED_TRACE(::testing::Message() << group.name << ", caption " << caption_height);
      const Box inside_group = {0, caption_height, group.box.width,
                                group.box.height - caption_height};
      std::vector<Box> items;
      for (int i = 0; i < count; ++i) items.push_back(RadioItemBox(group, i, caption_height));
      for (int i = 0; i < count; ++i) {
        EXPECT_TRUE(Inside(items[i], inside_group))
            << i << " " << ::testing::PrintToString(items[i]);
        EXPECT_GT(items[i].height, caption_height - 3) << "item " << i << " too low for its text";
        for (int j = i + 1; j < count; ++j)
          EXPECT_FALSE(Overlap(items[i], items[j])) << i << ", " << j;
        if (i % rows > 0) {
          EXPECT_EQ(items[i].left, items[i - 1].left) << i;
          EXPECT_GT(items[i].top, items[i - 1].top) << i;
        }
        if (i >= rows) {
          EXPECT_EQ(items[i].top, items[i - rows].top) << i;
          EXPECT_GT(items[i].left, items[i - rows].left) << i;
        }
      }
    }
  }
}

}  // namespace
}  // namespace vantrel::app
