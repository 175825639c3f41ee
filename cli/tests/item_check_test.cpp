#include "item_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "translation.h"
#include "translation_in_place.h"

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

// The translation that warns as it goes names the same items at the same places as the walk
// over the text as given, and gives the bytes TranslateText gives, however its pieces fall:
// pieces of one byte, a few bytes and many; a text given in two parts at a place where a piece
// may start, as a stream gives it; tokens read again; more silent items than are named.
TEST(SilentItemWarningsTest, WarnAsTheWalkOverTheWholeTextDoesWhileTranslating) {
  const std::string pieces[] = {
      "<",  ">",   ",",         "0",    "60",  "62",   "A",  "z",  "_",          "\\",   " ",
      "\n", "CLS", "QDA_LINE2", "CLSS", "_5x", "<60>", "<6", "0>", "x<60>CLSX>", "\xFF", "NOPE"};
  std::mt19937 random(35);
  std::uniform_int_distribution<size_t> pick(0, std::size(pieces) - 1);
  std::vector<std::string> texts = {"<CLS>a\n  <_5x,\\\\>", "x<60>CLSX>", "a\n<60>CLSX>\n<BAD>"};
  for (int i = 0; i < 300; ++i) {
    std::string text;
    while (text.size() < 200) text += pieces[pick(random)];
    texts.push_back(text);
  }
  for (const std::string& text : texts) {
    std::ostringstream walked;
    const size_t silent = WarnAboutSilentItems(text, walked);
    ByteString expected(text);
    TranslateText(expected);
    for (const size_t piece_size : {size_t{1}, size_t{7}, size_t{1} << 16}) {
      SCOPED_TRACE(text + ", pieces of " + std::to_string(piece_size));
      std::ostringstream warned;
      SilentItemWarnings warnings(warned);
      std::string bytes = text;
      bytes.resize(TranslateInPlace(bytes.data(), bytes.size(), warnings, 0, piece_size));
      EXPECT_EQ(warnings.Finish(), silent);
      EXPECT_EQ(warned.str(), walked.str());
      EXPECT_EQ(bytes, expected);
    }
    // In two parts, cut where a piece may start (a byte that is neither in a body nor a '>').
    const size_t cut = text.find_first_of(" \n<\xFF", text.size() / 2);
    if (cut == std::string::npos) continue;
    SCOPED_TRACE(text + ", in two parts cut at " + std::to_string(cut));
    std::ostringstream warned;
    SilentItemWarnings warnings(warned);
    std::string first = text.substr(0, cut);
    std::string second = text.substr(cut);
    first.resize(TranslateInPlace(first.data(), first.size(), warnings, 0));
    second.resize(TranslateInPlace(second.data(), second.size(), warnings, cut));
    EXPECT_EQ(warnings.Finish(), silent);
    EXPECT_EQ(warned.str(), walked.str());
    EXPECT_EQ(first + second, expected);
  }
}

}  // namespace
}  // namespace vantrel::cli
