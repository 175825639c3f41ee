// The screen model on its own: the sizes it takes and the events it reports.
#include "screen_model.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

namespace vantrel::display {

void PrintTo(const ScreenEvent& event, std::ostream* out) {
  *out << "event " << static_cast<int>(event.type) << " " << event.not_modelled;
}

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

// The events come as values, what was not modelled among them, so that a view needs no text to
// tell them apart.
TEST(DisplayScreenModelTest, ReportsTheLastSixEventsWithWhatWasNotModelled) {
  using Type = ScreenEvent::Type;
  ScreenModel screen({20, 4}, {});
  screen.Clear();
  screen.NoteNotModelled("byte 17");
  screen.SetBacklight(false);
  screen.SetBacklight(false);  // No change, no event.
  screen.NoteNotModelled("ESC D");
  screen.ForgetLastNotModelled();  // The command turned out longer.
  screen.NoteNotModelled("ESC DG");
  screen.RingBell();
  screen.NoteNotModelled("byte 17");
  EXPECT_EQ(screen.RecentEvents(), (std::vector<ScreenEvent>{{Type::kClear},
                                                             {Type::kNotModelled, "byte 17"},
                                                             {Type::kBacklightOff},
                                                             {Type::kNotModelled, "ESC DG"},
                                                             {Type::kBell},
                                                             {Type::kNotModelled, "byte 17"}}));
  EXPECT_EQ(screen.NotModelled(), (std::vector<NotModelledKind>{{"byte 17", 2}, {"ESC DG", 1}}));

  screen.SetBacklight(true);
  EXPECT_EQ(screen.RecentEvents().size(), 6u);
  EXPECT_EQ(screen.RecentEvents().front(), (ScreenEvent{Type::kNotModelled, "byte 17"}));
  EXPECT_EQ(screen.RecentEvents().back(), ScreenEvent{Type::kBacklightOn});
}

}  // namespace
}  // namespace vantrel::display
