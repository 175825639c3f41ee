#include "piece_splitter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vantrel::cli {
namespace {

// What a splitter gives for reads that come one after another, each followed by a pause, and
// then the end of the input. Pieces are joined by '|'.
std::string Pieces(const std::vector<std::string>& reads, bool keep_newline = true) {
  PieceSplitter splitter(keep_newline);
  std::string pieces;
  const auto add = [&](std::optional<std::string> piece) {
    if (piece) pieces += (pieces.empty() ? "" : "|") + *piece;
  };
  for (const std::string& read : reads) {
    splitter.Add(read);
    while (std::optional<std::string> line = splitter.NextLine()) add(line);
    add(splitter.TakePaused());
  }
  add(splitter.TakeRest());
  return pieces;
}

TEST(PieceSplitterTest, CutsAtLinesAndPausesButNeverInACode) {
  struct Case {
    std::vector<std::string> reads;
    std::string pieces;
  };
  const Case cases[] = {
      {{"a\nb\n"}, "a\n|b\n"},
      {{"a\nb"}, "a\n|b"},
      {{"<QDA_LI", "NE2>x\n"}, "<QDA_LINE2>x\n"},
      {{"text <QDA", "_LINE2>"}, "text |<QDA_LINE2>"},
      {{"a < b", " c"}, "a < b| c"},  // a '<' that no code follows goes at once
      {{"a<", "13>"}, "a|<13>"},
      {{"x<CL"}, "x|<CL"},  // the end of the input sends what waits
      {{"<13,10", ",65>\n"}, "<13,10,65>\n"},
      {{"<A\nB>"}, "<A\n|B>"},  // a newline ends any code
      {{"", "\n"}, "\n"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Pieces(c.reads), c.pieces) << ::testing::PrintToString(c.reads);
  }
}

TEST(PieceSplitterTest, DroppedNewlinesLeaveNoEmptyPieces) {
  EXPECT_EQ(Pieces({"a\n\nb\n", "\n"}, false), "a|b");
}

TEST(PieceSplitterTest, AnOverlongCodeWaitsNoLonger) {
  const std::string long_code = "<" + std::string(5000, 'A');
  EXPECT_EQ(Pieces({long_code, ">"}), long_code + "|>");
}

}  // namespace
}  // namespace vantrel::cli
