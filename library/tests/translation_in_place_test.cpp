#include "translation_in_place.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "translation_oracle.h"
#include "translation.h"

namespace vantrel {
namespace {

using namespace std::string_literals;

ByteString TranslatedInPlace(ByteString text, size_t piece_size) {
  text.resize(TranslateInPlace(text.data(), text.size(), piece_size));
  return text;
}

// Each text has a place where a cut would change the bytes: a token, or bytes read again, that
// reach over it. Every piece size puts the cut somewhere else.
TEST(TranslateInPlaceTest, CutsNoTokenAndNoBytesReadAgain) {
  struct Case {
    ByteString text;
    ByteString expected;
  };
  const Case cases[] = {
      {"ab<65>cd<CLS>", "abAcd\x0C"},
      {"<60>65>", "A"},
      {"x<60>CLS>y", "x\x0Cy"},
      {"<60,60>65>>", "<A>"},
      {"<65>>>>", "A>>>"},
      {"<<<65>", "<<A"},
      {"<6 5><65>", "<6 5>A"},
      {"a\0<0>\0b"s, "a\0\0\0b"s},
      {"<QDA_LINE2>"s + std::string(40, 'x') + "<13,10>",
       "\xFE\xC0"s + std::string(40, 'x') + "\r\n"},
  };
  for (const Case& c : cases) {
    for (size_t piece = 1; piece <= c.text.size() + 1; ++piece) {
      EXPECT_EQ(TranslatedInPlace(c.text, piece), c.expected)
          << testing::PrintToString(c.text) << " in pieces of " << piece;
    }
  }
}

TEST(TranslateInPlaceTest, MatchesTheRebuildLoopOnRandomTexts) {
  std::mt19937 random(20270115);
  std::uniform_int_distribution<size_t> length(0, 300);
  std::uniform_int_distribution<size_t> piece(1, 40);
  for (int i = 0; i < 20000; ++i) {
    const ByteString text = oracle::RandomText(random, length(random));
    const size_t piece_size = piece(random);
    ASSERT_EQ(TranslatedInPlace(text, piece_size), oracle::TranslateText(text))
        << testing::PrintToString(text) << " in pieces of " << piece_size;
  }
}

TEST(TranslateInPlaceTest, TextsLongerThanAPiece) {
  // Plain text moves up behind translated tokens; a run without any place to cut is one piece.
  const ByteString plain = std::string(3 * kTranslationPieceSize, 'p');
  const ByteString dense = [] {
    ByteString text;
    while (text.size() < 3 * kTranslationPieceSize) text += "<65,66><CLS>x";
    return text;
  }();
  for (const ByteString& text : {"<CLS>"s + plain + "<65>", dense, plain + " <60>65>"}) {
    ASSERT_EQ(TranslatedInPlace(text, kTranslationPieceSize), oracle::TranslateText(text));
  }
}

}  // namespace
}  // namespace vantrel
