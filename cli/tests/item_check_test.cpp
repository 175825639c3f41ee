#include "item_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>

namespace vantrel::cli {
namespace {

// Each item that yields no bytes is named with its line and column; the count is what --strict
// refuses a text by.
TEST(WarnAboutSilentItemsTest, NamesEachSilentItemWithItsPlaceAndCountsThem) {
  struct Case {
    std::string text;
    size_t silent;
    std::string warnings;
  };
  const Case cases[] = {
      {"ab<CLS>cd<cls,QDA_LINE2>x", 0, ""},
      {"<CLEAR><12>x<60>CLS>y<60,CLS>", 0, ""},
      {"<CLSS>hi", 1, "vantrel: unknown code name CLSS at 1:2; did you mean CLS?\n"},
      {"<CLS>a\n  <_5x,\\\\>", 2,
       "vantrel: malformed cursor position _5x at 2:4: _ takes digits only (<_5> is 69)\n"
       "vantrel: empty text \\\\ at 2:8: \\ takes the text after it (<\\abc> is 65 66 67)\n"},
      // A token formed by bytes read again is placed at the '<' of the token that formed it.
      {"x<60>CLSX>", 1, "vantrel: unknown code name CLSX at 1:2; did you mean CLS?\n"},
      // A long item is named by its start and its length.
      {"<" + std::string(1'000'000, 'a') + ">", 1,
       "vantrel: unknown code name " + std::string(kLongestItemShown, 'a') +
           "... (1000000 bytes) at 1:2\n"},
  };
  for (const Case& c : cases) {
    std::ostringstream err;
    const std::string start = c.text.substr(0, 60);
    EXPECT_EQ(WarnAboutSilentItems(c.text, err), c.silent) << start;
    EXPECT_EQ(err.str(), c.warnings) << start;
  }
}

TEST(WarnAboutSilentItemsTest, NamesTheFirstTwentyAndCountsTheRest) {
  std::string text = "<";
  for (int i = 1; i <= 23; ++i) text += (i > 1 ? ",a" : "a") + std::to_string(i);
  text += ">";
  std::ostringstream err;
  EXPECT_EQ(WarnAboutSilentItems(text, err), 23u);
  const std::string warnings = err.str();
  EXPECT_EQ(static_cast<size_t>(std::count(warnings.begin(), warnings.end(), '\n')),
            kMostItemWarnings + 1);
  EXPECT_NE(warnings.find("vantrel: unknown code name a20 at 1:"), std::string::npos);
  EXPECT_EQ(warnings.find("a21"), std::string::npos);
  EXPECT_TRUE(warnings.ends_with("vantrel: and 3 more items that give no bytes\n")) << warnings;
}

}  // namespace
}  // namespace vantrel::cli
