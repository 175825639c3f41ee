#include "token_items.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "translation_oracle.h"
#include "translation.h"

namespace vantrel {
namespace {

struct Item {
  std::string text;
  size_t position;
  size_t byte_count;
  size_t output_position;
  friend bool operator==(const Item&, const Item&) = default;
};

void PrintTo(const Item& item, std::ostream* os) {
  *os << "{" << testing::PrintToString(item.text) << ", " << item.position << ", "
      << item.byte_count << ", "
      << (item.output_position == kReadAgain ? "read again" : std::to_string(item.output_position))
      << "}";
}

std::vector<Item> Items(std::string_view text, size_t* translated_length = nullptr) {
  std::vector<Item> items;
  const size_t length = VisitTokenItems(text, [&](const TokenItem& item) {
    items.push_back({std::string(item.text), item.position, item.byte_count, item.output_position});
  });
  if (translated_length != nullptr) *translated_length = length;
  return items;
}

TEST(VisitTokenItemsTest, GivesEachItemWhereItIsAndWhereItsBytesGo) {
  struct Case {
    std::string text;
    std::vector<Item> expected;
  };
  const Case cases[] = {
      {"no tokens <here", {}},
      {"<CLSS>hi", {{"CLSS", 1, 0, 0}}},
      {"ab<65,,cls>c<QDA_LINE2>",
       {{"65", 3, 1, 2}, {"", 6, 1, 3}, {"cls", 7, 1, 4}, {"QDA_LINE2", 13, 2, 6}}},
      // Items that yield nothing: text made of backslashes only, a position with a letter, a
      // character that is no name.
      {"<\\\\,_5X,\\ok,`>",
       {{"\\\\", 1, 0, 0}, {"_5X", 4, 0, 0}, {"\\ok", 8, 2, 0}, {"`", 12, 0, 2}}},
      // Not tokens: a space in the body, no '>', nothing between the brackets.
      {"<6 5><65<><>", {}},
      // Bytes read again: "<60>" gives '<', which with "CLS>" forms a token of its own, placed
      // where the token that made the '<' is.
      {"x<60>CLS>y", {{"60", 2, 1, kReadAgain}, {"CLS", 1, 1, 1}}},
      {"<60,60>65>>", {{"60", 1, 1, kReadAgain}, {"60", 4, 1, kReadAgain}, {"65", 0, 1, 1}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Items(c.text), c.expected) << c.text;
  }
}

// On any text: the length is the translation's, and every item's bytes stand in the translated
// text where the item says, one after the other.
TEST(VisitTokenItemsTest, AgreesWithTheTranslationOnRandomTexts) {
  std::mt19937 random(20270116);
  std::uniform_int_distribution<size_t> length(0, 200);
  for (int i = 0; i < 20000; ++i) {
    const ByteString text = oracle::RandomText(random, length(random));
    const ByteString translated = oracle::TranslateText(text);
    size_t translated_length = 0;
    const std::vector<Item> items = Items(text, &translated_length);
    ASSERT_EQ(translated_length, translated.size()) << testing::PrintToString(text);
    size_t next = 0;
    for (const Item& item : items) {
      ASSERT_LT(item.position, text.size());
      if (item.output_position == kReadAgain) continue;
      ASSERT_GE(item.output_position, next) << testing::PrintToString(text);
      ASSERT_EQ(translated.substr(item.output_position, item.byte_count), TranslateToken(item.text))
          << testing::PrintToString(text) << " item " << testing::PrintToString(item);
      next = item.output_position + item.byte_count;
    }
  }
}

}  // namespace
}  // namespace vantrel
