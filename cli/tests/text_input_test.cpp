#include "text_input.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace vantrel::cli {
namespace {

using namespace std::string_literals;

TEST(ReadTextTest, TakesWordsStandardInputOrAFile) {
  char path[] = "/tmp/vantrel-text-XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_NE(fd, -1);
  close(fd);
  std::ofstream(path, std::ios::binary) << "file\0bytes\r\n"s;

  struct Case {
    TextInput input;
    std::string expected;
  };
  const Case cases[] = {
      {{{"<CLS>Hi", "there", ""}, ""}, "<CLS>Hi there "},
      {{{""}, ""}, ""},
      {{{"-"}, ""}, "from\0stdin\n"s},
      {{{}, "-"}, "from\0stdin\n"s},
      {{{}, path}, "file\0bytes\r\n"s},
      // A "-" among other words is just a word.
      {{{"a", "-"}, ""}, "a -"},
  };
  for (const Case& c : cases) {
    std::istringstream standard_input("from\0stdin\n"s);
    std::ostringstream err;
    EXPECT_EQ(ReadText(c.input, standard_input, err), c.expected);
    EXPECT_EQ(err.str(), "");
  }
  unlink(path);
}

TEST(ReadTextTest, ReportsAnUnreadableFile) {
  std::istringstream standard_input;
  std::ostringstream err;
  EXPECT_EQ(ReadText({{}, "/nonexistent/text"}, standard_input, err), std::nullopt);
  EXPECT_EQ(err.str(), "vantrel: /nonexistent/text: cannot read: No such file or directory\n");
}

}  // namespace
}  // namespace vantrel::cli
