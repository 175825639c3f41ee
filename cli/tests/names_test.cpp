#include "names.h"

#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include "code_name_notes.h"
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

// The notes are a table beside the code-name table; a name added to one and not the other, or
// out of order, would explain the wrong name.
TEST(CodeNameNotesTest, ExplainEveryNameOfTheTableInItsOrder) {
  ASSERT_EQ(CodeNameNotes().size(), CodeNameTable().size());
  for (size_t i = 0; i < CodeNameTable().size(); ++i) {
    EXPECT_EQ(CodeNameNotes()[i].name, CodeNameTable()[i].name) << i;
    EXPECT_FALSE(CodeNameNotes()[i].phrase.empty()) << CodeNameTable()[i].name;
  }
}

TEST(ExplainCodeNamesTest, GroupsByFamilyWithBytesAndPhrase) {
  const std::vector<std::string> lines = Lines(ExplainCodeNames("", ""));
  // A heading and a blank line between families, around the 116 names.
  ASSERT_EQ(lines.size(), CodeNameTable().size() + 4 + 3);
  EXPECT_EQ(lines[0], "ASCII control characters, the bytes 0 to 31 (--family ascii):");
  EXPECT_EQ(lines[1], "  NUL                    0              null");
  EXPECT_EQ(lines.back(),
            "  QDB_LINE4              254 212        cursor to row 4 of a 20x4 (address 84)");
}

TEST(ExplainCodeNamesTest, KeepsTheNamesOfAFamilyWhoseNameOrPhraseContainsTheFilter) {
  struct Case {
    std::string filter;
    std::string family;
    std::vector<std::string> expected;
  };
  const std::string hd44780 =
      "HD44780 modules: 254 and an instruction, QDA_ and QDB_ alike (--family hd44780):";
  const Case cases[] = {
      {"qda_line2",
       "",
       {hd44780, "  QDA_LINE2              254 192        cursor to row 2 (address 64)"}},
      {"BACKLIGHT",
       "character",
       {"Serial character displays (LCD and VFD): single-byte commands (--family character):",
        "  BL_ON                  14             backlight on",
        "  BL_OFF                 15             backlight off",
        "  BACKLIGHT_ON           14             backlight on",
        "  BACKLIGHT_OFF          15             backlight off"}},
      {"blinking",
       "",
       {"Serial character displays (LCD and VFD): single-byte commands (--family character):",
        "  BK_CURSOR              6              blinking block cursor", "", hd44780,
        "  QDA_BLOCK_CURSOR       254 13         display on, blinking block cursor",
        "  QDB_BLOCK_CURSOR       254 13         display on, blinking block cursor"}},
      {"blinking", "graphic", {}},
      {"", "nothing", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Lines(ExplainCodeNames(c.filter, c.family)), c.expected) << c.filter << c.family;
  }
}

TEST(RunNamesTest, ThePlainFormAndTheMissReportedWithItsFamily) {
  std::ostringstream out, err;
  EXPECT_EQ(RunNames({.filter = "cls", .plain = true}, out, err), ExitStatus::kOk);
  EXPECT_EQ(out.str(), ListCodeNames("cls"));
  std::ostringstream out2, err2;
  EXPECT_EQ(RunNames({.filter = "zzz", .family = "ascii"}, out2, err2), ExitStatus::kFailure);
  EXPECT_EQ(out2.str(), "");
  EXPECT_EQ(err2.str(), "vantrel: no code name of ascii or what it does contains \"zzz\"\n");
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
