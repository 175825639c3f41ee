#include "help_format.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace vantrel::cli {
namespace {

// FillText makes one paragraph of the text; WrapLines breaks only the lines that are too wide.
TEST(HelpFormatTest, TextIsBrokenAtSpacesWithinTheWidth) {
  struct Case {
    std::string (*format)(std::string_view, size_t);
    std::string text;
    size_t width;
    std::string expected;
  };
  const Case cases[] = {
      {FillText, "", 10, ""},
      {FillText, "short words", 20, "short words"},
      {FillText, "one two three four", 9, "one two\nthree\nfour"},
      // The text's own line breaks and runs of spaces become single spaces.
      {FillText, "one\ntwo  three", 20, "one two three"},
      {FillText, "a wordlongerthanthewidth b", 8, "a\nwordlongerthanthewidth\nb"},
      {FillText, "exactly ten", 11, "exactly ten"},
      {WrapLines, "kept as it is\n\n  also kept\n", 20, "kept as it is\n\n  also kept\n"},
      {WrapLines, "one two three four", 9, "one two\nthree\nfour"},
      {WrapLines, "  indented words here", 12, "  indented\n  words here"},
      // A number column: the continuation lines up with the text after the number.
      {WrapLines, "  4   invalid baud rate here", 18, "  4   invalid baud\n      rate here"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.format(c.text, c.width), c.expected);
  }
}

TEST(HelpFormatTest, OptionsThatCannotGoTogetherAreSaidInWords) {
  CLI::App app;
  app.formatter(std::make_shared<HelpFormatter>());
  std::string file, port, device;
  app.add_option("-f,--file", file)->type_name("FILE");
  app.add_option("-p,--port", port)->type_name("N");
  app.add_option("--device", device)->type_name("PATH")->excludes("--file")->needs("--port");
  const std::string help = app.help();
  EXPECT_NE(help.find("--device PATH (only with --port) (cannot go with --file)"),
            std::string::npos)
      << help;
  EXPECT_NE(help.find("-f,--file FILE (cannot go with --device)"), std::string::npos) << help;
  EXPECT_EQ(help.find("Excludes"), std::string::npos) << help;
  EXPECT_EQ(help.find("Needs"), std::string::npos) << help;
}

}  // namespace
}  // namespace vantrel::cli
