// The screen model on its own, the sizes it takes and the instructions it runs, and the journal
// of what came.
#include "screen_model.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "event_journal.h"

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

// An instruction runs on the controller and tells its name; 0 is no instruction.
TEST(DisplayScreenModelTest, NamesTheInstructionsItRuns) {
  ScreenModel screen({20, 4}, {});
  EXPECT_EQ(screen.Instruction(0x80 + 64 + 3), "DDRAM address");
  EXPECT_EQ(screen.Cursor(), (CellPosition{1, 3}));
  EXPECT_EQ(screen.Instruction(0x0C), "display control");
  EXPECT_EQ(screen.Instruction(0x01), "clear");
  EXPECT_EQ(screen.Cursor(), (CellPosition{0, 0}));
  EXPECT_EQ(screen.Instruction(0), std::nullopt);
}

// The latest commands by name, and what was not modelled counted by kind in order of first
// arrival.
TEST(DisplayEventJournalTest, KeepsTheLastSixCommandsAndWhatWasNotModelled) {
  EventJournal journal;
  journal.NoteCommand("clear");
  journal.NoteNotModelled("byte 17");
  journal.NoteCommand("DDRAM address");
  journal.NoteNotModelled("ESC DG");
  journal.NoteCommand("clear");
  journal.NoteNotModelled("byte 17");
  for (const char* name : {"bell", "position", "home"}) journal.NoteCommand(name);
  EXPECT_EQ(journal.RecentCommands(), (std::vector<std::string>{"clear", "DDRAM address", "clear",
                                                                "bell", "position", "home"}));
  EXPECT_EQ(journal.NotModelled(), (std::vector<NotModelledKind>{{"byte 17", 2}, {"ESC DG", 1}}));

  journal.NoteCommand("display control");
  EXPECT_EQ(journal.RecentCommands(),
            (std::vector<std::string>{"DDRAM address", "clear", "bell", "position", "home",
                                      "display control"}));
  EXPECT_EQ(journal.CommandCount(), 7u);
}

}  // namespace
}  // namespace vantrel::display
