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
    while (std::optional<std::string> line = splitter.NextPiece()) add(line);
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

// What the splitter gives for reads that come without a pause between them: the pieces, joined
// by '|', then '#' and what still waits.
std::string UnpausedPieces(const std::vector<std::string>& reads) {
  PieceSplitter splitter(true);
  std::string pieces;
  for (const std::string& read : reads) {
    splitter.Add(read);
    while (std::optional<std::string> piece = splitter.NextPiece()) {
      pieces += (pieces.empty() ? "" : "|") + *piece;
    }
  }
  return pieces + "#" + splitter.TakeRest().value_or("");
}

// An input without newlines that never pauses still goes, a piece of kLargestPiece bytes at a
// time; a code that the cut would split waits for the next piece, and a code as long as a piece
// goes as text.
TEST(PieceSplitterTest, WhatComesWithoutANewlineGoesInBoundedPieces) {
  constexpr size_t kLargest = PieceSplitter::kLargestPiece;
  const std::string x(kLargest, 'x');
  const std::string long_code = "<" + std::string(5000, 'A');
  struct Case {
    const char* name;
    std::vector<std::string> reads;
    std::string pieces;
  };
  const Case cases[] = {
      {"one byte short of a piece waits", {x.substr(1)}, "#" + x.substr(1)},
      {"a whole piece goes", {x.substr(1), "y"}, x.substr(1) + "y#"},
      {"a line as long as a piece", {x.substr(1) + "\n"}, x.substr(1) + "\n#"},
      {"a line longer than a piece is cut", {x + "yz\n"}, x + "|yz\n#"},
      {"a code across the cut waits for the next piece",
       {x.substr(3), "<CLS>y"},
       x.substr(3) + "#<CLS>y"},
      {"a code as long as a piece goes as text",
       {long_code, ">"},
       long_code.substr(0, kLargest) + "#" + long_code.substr(kLargest) + ">"},
      {"pieces in one read", {x + x + "a"}, x + "|" + x + "#a"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(UnpausedPieces(c.reads), c.pieces) << c.name;
  }
}

}  // namespace
}  // namespace vantrel::cli
