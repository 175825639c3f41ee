// The screen model on its own: the sizes it takes and the commands it records.
#include "screen_model.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vantrel::display {

namespace {

TEST(DisplayScreenModelTest, ParsesOnlyModuleSizes) {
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

// The latest commands by name, and what was not modelled counted by kind; a note taken back
// when its command turns out longer.
TEST(DisplayScreenModelTest, KeepsTheLastSixCommandsAndWhatWasNotModelled) {
  ScreenModel screen({20, 4}, {});
  screen.NoteCommand("clear");
  screen.NoteNotModelled("byte 17");
  screen.Instruction(0x80 + 64);
  screen.NoteNotModelled("ESC D");
  screen.ForgetLastNotModelled();  // The command turned out longer.
  screen.NoteNotModelled("ESC DG");
  screen.Instruction(0x01);
  screen.NoteNotModelled("byte 17");
  for (const char* name : {"bell", "position", "home"}) screen.NoteCommand(name);
  EXPECT_EQ(screen.RecentCommands(), (std::vector<std::string>{"clear", "DDRAM address", "clear",
                                                               "bell", "position", "home"}));
  EXPECT_EQ(screen.NotModelled(), (std::vector<NotModelledKind>{{"byte 17", 2}, {"ESC DG", 1}}));

  EXPECT_TRUE(screen.Instruction(0x0C));
  EXPECT_FALSE(screen.Instruction(0));
  EXPECT_EQ(screen.RecentCommands(),
            (std::vector<std::string>{"DDRAM address", "clear", "bell", "position", "home",
                                      "display control"}));
}

}  // namespace
}  // namespace vantrel::display
