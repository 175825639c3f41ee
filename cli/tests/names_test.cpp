#include "names.h"

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include "code_names.h"

namespace vantrel::cli {
namespace {

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

TEST(ListCodeNamesTest, ListsTheWholeTableInOrder) {
  const std::vector<std::string> lines = Lines(ListCodeNames(""));
  ASSERT_EQ(lines.size(), CodeNameTable().size());
  EXPECT_EQ(lines.front(), "NUL                    0");
  EXPECT_EQ(lines[44], "CLS                    12");
  EXPECT_EQ(lines.back(), "QDB_LINE4              254 212");
}

TEST(ListCodeNamesTest, FiltersBySubstringInAnyCase) {
  struct Case {
    std::string filter;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"qDa_cLs", {"QDA_CLS                254 1 254 128"}},
      {"cls",
       {"CLS                    12", "QDA_CLS                254 1 254 128",
        "QDB_CLS                254 1 254 128"}},
      {"mode_", {"MODE_OR                27 77 64", "MODE_XOR               27 77 65"}},
      {"nothing like it", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(Lines(ListCodeNames(c.filter)), c.expected) << c.filter;
}

TEST(SpecialFormsHelpTest, ExplainsEachFormOnOneLine) {
  const std::vector<std::string> lines = Lines(SpecialFormsHelp());
  for (const char* form : {"  65 ", "  13,10 ", "  G ", "  _n ", "  \\text "}) {
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [&](const std::string& line) { return line.rfind(form, 0) == 0; }),
              1)
        << form;
  }
}

TEST(NearestCodeNamesTest, SuggestsTheClosestNamesOrThoseContainingTheItem) {
  struct Case {
    std::string item;
    std::vector<std::string_view> expected;
  };
  const Case cases[] = {
      {"CLSS", {"CLS"}},                  // a letter too many
      {"csl", {"CLS"}},                   // two letters swapped, any case
      {"backlite_on", {"BACKLIGHT_ON"}},  // three edits in eleven letters
      {"Clear_Scren", {"CLEAR_SCREEN"}},
      {"cursor", {"NO_CURSOR", "UL_CURSOR", "BK_CURSOR"}},  // contained, the first three
      {"xy", {}},                                           // two letters: nothing is one edit away
      {"ZZZZZZ", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(NearestCodeNames(c.item), c.expected) << c.item;
  EXPECT_EQ(DidYouMean("homee"), "; did you mean HOME?");
  EXPECT_EQ(DidYouMean("ZZZZZZ"), "");
  EXPECT_EQ(FindCodeName("qda_line2"), "QDA_LINE2");
  EXPECT_EQ(FindCodeName("QDA_LINE"), std::nullopt);
}

}  // namespace
}  // namespace vantrel::cli
