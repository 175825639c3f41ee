/*
 * Checks TranslateText case by case, in groups for numbers, rescans, texts that hold no token and
 * code names, and then against the oracle on random texts. Each case also checks that the variable
 * passed in holds the result afterwards, because the translation works on the caller's text.
 */
#include "translation.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "translation_oracle.h"

namespace vantrel {
namespace {

using namespace std::string_literals;

struct TextCase {
  std::string text;
  std::string expected;
};

// gtest calls this to print a case in failure messages and parameter listings; it shows only the
// input text.
void PrintTo(const TextCase& c, std::ostream* os) {
  *os << testing::PrintToString(c.text);
}

class TranslateTextTest : public testing::TestWithParam<TextCase> {};

TEST_P(TranslateTextTest, GivesTheBytesTheCodesStandFor) {
  ByteString text = GetParam().text;
  const ByteString result = TranslateText(text);
  EXPECT_EQ(result, GetParam().expected);
  EXPECT_EQ(text, GetParam().expected) << "the caller's variable holds the translated text";
}

// Numbers keep their low eight bits: "<321>" is 321 - 256 = 65, 'A', and "<999>" is 999 - 3 * 256
// = 231, 0xE7. Leading zeros change nothing, and an empty item between commas gives a 0 byte.
INSTANTIATE_TEST_SUITE_P(
    Numbers, TranslateTextTest,
    testing::Values(TextCase{"", ""}, TextCase{"plain text, no codes", "plain text, no codes"},
                    TextCase{"<65>", "A"}, TextCase{"<065>", "A"}, TextCase{"<0065>", "A"},
                    TextCase{"<6,5>", "\x06\x05"}, TextCase{"<65,66,67>", "ABC"},
                    TextCase{"<256>", "\0"s}, TextCase{"<321>", "A"}, TextCase{"<999>", "\xE7"},
                    TextCase{"<0>", "\0"s}, TextCase{"<,>", "\0\0"s}, TextCase{"<65,>", "A\0"s},
                    TextCase{"<,65>", "\0A"s}, TextCase{"<65,,66>", "A\0B"s},
                    // Values past 32 bits keep the low eight bits of the full decimal value.
                    TextCase{"<2147483647>", "\xFF"}, TextCase{"<2147483648>", "\0"s},
                    TextCase{"<4294967361>", "A"}, TextCase{"<99999999999999999999>", "\xFF"},
                    TextCase{"<_4294967297>", "A"}));

// Bytes a token produces are scanned again with the text after them: "<65,60>66>" gives "A<", and
// that '<' meets "66>" and becomes 'B'. In "<60,0>>" the 0 byte after the new '<' stops a token
// from forming.
INSTANTIATE_TEST_SUITE_P(Rescan, TranslateTextTest,
                         testing::Values(TextCase{"<65><66>", "AB"}, TextCase{"<<65>>", "<A>"},
                                         TextCase{"<60>65>", "A"}, TextCase{"<65,60>66>", "AB"},
                                         TextCase{"<60,0>>", "<\0>"s}, TextCase{"<65>>", "A>"},
                                         TextCase{"<ab<cd>", "<ab"}, TextCase{"<ab<65>", "<abA"},
                                         TextCase{"<60,60>65>>", "<A>"},
                                         // A '<' inserted in front of a token that a name forms.
                                         TextCase{"<60>CLS>x", "\x0Cx"}, TextCase{"x<60>", "x<"}));

// A token needs at least one body byte, only body bytes, and a closing '>'. Spaces, '#', '{',
// bytes above 'z' and 0 bytes all leave the text as it is.
INSTANTIATE_TEST_SUITE_P(NotTokens, TranslateTextTest,
                         testing::Values(TextCase{"<65", "<65"}, TextCase{"<>", "<>"},
                                         TextCase{"<6 5>", "<6 5>"}, TextCase{"< 65>", "< 65>"},
                                         TextCase{"<#>", "<#>"}, TextCase{"<{>", "<{>"},
                                         TextCase{"<\xC8>", "<\xC8>"}, TextCase{"<\0>"s, "<\0>"s},
                                         TextCase{"<\0ab>"s, "<\0ab>"s}, TextCase{"abc<", "abc<"},
                                         TextCase{"a > b", "a > b"}, TextCase{"<<<", "<<<"}));

// An unknown name such as FOO gives no bytes, case does not matter in a name (<cls>, <g>), and
// names mix with numbers in one token.
INSTANTIATE_TEST_SUITE_P(
    Names, TranslateTextTest,
    testing::Values(TextCase{"x<FOO>y", "xy"},
                    TextCase{"<CLS,65>",
                             "\x0C"
                             "A"},
                    TextCase{"<cls>", "\x0C"}, TextCase{"<CLS>Hi<13,10>", "\x0CHi\r\n"},
                    TextCase{"<QDA_LINE2>B",
                             "\xFE\xC0"
                             "B"},
                    TextCase{"<_5>", "E"}, TextCase{"<\\hello>", "HELLO"},
                    TextCase{"<G,g,FOO,7>", "\a\a\a"}, TextCase{"a\0<65>\0b"s, "a\0A\0b"s},
                    // Items far longer than any name.
                    TextCase{"<\\"s + std::string(300, 'q') + ",65>", std::string(300, 'Q') + "A"},
                    TextCase{"<"s + std::string(300, 'Q') + ">x", "x"}));

TEST(TranslateText, LeavesATextWithoutTokensUntouched) {
  ByteString text = "no <tokens here";
  // The buffer's address is kept to show that a text without tokens is not rebuilt into new
  // storage.
  const char* const storage = text.data();
  EXPECT_EQ(TranslateText(text), "no <tokens here");
  EXPECT_EQ(text.data(), storage);
}

TEST(TranslateText, MatchesTheRebuildLoopOnRandomTexts) {
  std::mt19937 random(20261213);
  std::uniform_int_distribution<size_t> length(0, 64);
  for (int i = 0; i < 100000; ++i) {
    // One text in a thousand is 4096 bytes long, so long texts are covered among the short ones.
    ByteString text = oracle::RandomText(random, i % 1000 == 0 ? 4096 : length(random));
    // This is a copy, because TranslateText changes text.
    const ByteString original = text;
    const ByteString expected = oracle::TranslateText(original);
    ASSERT_EQ(TranslateText(text), expected) << "text: " << testing::PrintToString(original);
    ASSERT_EQ(text, expected);
  }
}

}  // namespace
}  // namespace vantrel
