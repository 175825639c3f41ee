// How vantrel's help reads: every line within kHelpWidth columns, and the options that cannot
// be given together said in words.
#pragma once

#include <CLI/CLI.hpp>
#include <cstddef>
#include <string>
#include <string_view>

namespace vantrel::cli {

// The widest line of any help text: a terminal's usual width.
inline constexpr size_t kHelpWidth = 80;

// Fills text into lines of at most width columns, breaking at spaces; the line breaks it already
// has become spaces. A word longer than width stands on a line of its own.
std::string FillText(std::string_view text, size_t width);

// Breaks each line of text longer than width at spaces, the continuation indented as the line
// itself is, and one step further when the line opens with a number column ("  4   invalid").
std::string WrapLines(std::string_view text, size_t width);

// CLI11's help layout with the descriptions filled to the help's width and "Excludes: --file"
// written as "cannot go with --file".
class HelpFormatter : public CLI::Formatter {
 public:
  std::string make_description(const CLI::App* app) const override;
  std::string make_footer(const CLI::App* app) const override;
  std::string make_subcommand(const CLI::App* sub) const override;
  std::string make_option_opts(const CLI::Option* option) const override;
  std::string make_option_desc(const CLI::Option* option) const override;
};

}  // namespace vantrel::cli
