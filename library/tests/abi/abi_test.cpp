// The exported functions without a port: arguments, results and who owns which string.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "loaded_library.h"
#include "ole_text.h"

namespace vantrel::abi_test {
namespace {

using namespace std::string_literals;

TEST(OpenTest, RejectsPortsAndRatesOutsideTheirRanges) {
  struct Case {
    int32_t port;
    int32_t baud_rate;
  };
  const Case cases[] = {{0, 9600},  {9, 9600},  {-1, 9600},       {INT32_MIN, 9600},
                        {1, 19200}, {1, 0},     {1, 9601},        {1, -1200},
                        {8, 1199},  {8, 38400}, {INT32_MAX, 1200}};
  for (const Case& c : cases) {
    EXPECT_EQ(Library().ser_open(c.port, c.baud_rate), 0)
        << "port " << c.port << ", rate " << c.baud_rate;
  }
}

TEST(CloseTest, ReturnsTrueWithNothingOpen) {
  EXPECT_EQ(Library().ser_close(), -1);
  EXPECT_EQ(Library().ser_close(), -1);
}

// With no port open nothing is written, but the variable is still rewritten.
TEST(SendTest, LeavesANewStringWithTheTranslatedBytesInTheVariable) {
  struct Case {
    std::string text;
    std::string translated;
  };
  const Case cases[] = {
      {"<CLS>Hi<13,10>", "\x0cHi\r\n"},
      {"no codes at all", "no codes at all"},
      {"zero\0inside<65>\0"s, "zero\0insideA\0"s},
      {"<65,66><0>", "AB\0"s},
      {"<6 5> <> <65", "<6 5> <> <65"},
  };
  for (const Case& c : cases) {
    OwnedText text(c.text);
    const VNTRLK05_TEXT held = text.get();
    Library().ser_send(text.variable());
    ASSERT_NE(text.get(), nullptr) << c.text;
    // The new string exists before the old one is released, so it cannot reuse its place.
    EXPECT_NE(text.get(), held) << c.text;
    EXPECT_EQ(BytesOf(text.get()), c.translated);
    EXPECT_EQ(text.get()[c.translated.size()], '\0');
  }
}

TEST(SendTest, LeavesANullPointerWhenTheTranslationIsEmpty) {
  for (const char* text : {"<NO_SUCH_CODE>", "<FOO,BAR>", ""}) {
    OwnedText variable(text);
    Library().ser_send(variable.variable());
    EXPECT_EQ(variable.get(), nullptr) << text;
  }
}

// The sanitizer build turns a string released twice, or never, into a failure of this program.
TEST(SendTest, ReleasesEveryStringTheVariableHeld) {
  OwnedText text("<60>65>" + std::string(4000, 'x'));
  for (int i = 0; i < 200; ++i) Library().ser_send(text.variable());
  EXPECT_EQ(BytesOf(text.get()), "A" + std::string(4000, 'x'));
}

TEST(SendByValueTest, LeavesTheCallersTextUntouched) {
  for (const std::string& bytes : {"<CLS>Hi<13,10>"s, "a\0<65>\0b"s, "plain"s}) {
    // A buffer of the caller's own allocator: the library may only read it.
    const CallerText caller(bytes);
    const std::vector<char> before = caller.layout();
    Library().ser_send_bv(caller.get());
    Library().ser_rawsend_bv(caller.get());
    EXPECT_EQ(caller.layout(), before);

    // One from the shared allocator stays the caller's to release.
    OwnedText owned(bytes);
    const VNTRLK05_TEXT held = owned.get();
    Library().ser_send_bv(owned.get());
    VNTRLK05_TEXT variable = owned.get();
    Library().ser_rawsend(&variable);
    EXPECT_EQ(owned.get(), held);
    EXPECT_EQ(variable, held);
    EXPECT_EQ(BytesOf(owned.get()), bytes);
  }
}

TEST(VersionTest, EachCallReturnsANewStringWithTheVersionText) {
  const VNTRLK05_TEXT first = Library().ser_versinfo();
  const VNTRLK05_TEXT second = Library().ser_versinfo();
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(first, second);
  const std::string expected = "v1.0, 26 May 2000, " VANTREL_TEST_MAKER_URL;
  EXPECT_EQ(BytesOf(first), expected);
  EXPECT_EQ(BytesOf(second), expected);
  EXPECT_EQ(first[expected.size()], '\0');
  EXPECT_EQ(second[expected.size()], '\0');
  Library().free_string(first);
  Library().free_string(second);
}

}  // namespace
}  // namespace vantrel::abi_test
