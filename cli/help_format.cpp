/*
 * Lays out the CLI11 help text at kHelpWidth columns. FillText joins a paragraph's lines and
 * refills its words. WrapLines copies each line that fits and refills only a longer one,
 * continuing it under its hanging indent. The HelpFormatter overrides use FillText for
 * descriptions, WrapLines for the footer, whose lines keep their layout, and spell out an option's
 * value, default and ties to other options.
 */
#include "help_format.h"

#include <cctype>
#include <sstream>

namespace vantrel::cli {
namespace {

// Appends words to out in lines of at most width columns, the first going on from column
// start, each after it opening with indent.
void FillWords(std::string_view words, size_t width, size_t start_column, std::string_view indent,
               std::string& out) {
  // Counting from start_column lets the first line include what the caller already wrote before
  // it. A word is never split: one longer than width still goes alone on its line.
  size_t line_length = start_column;
  bool line_has_word = false;
  size_t start = 0;
  while (start < words.size()) {
    // Runs of spaces collapse, so each word on a line has exactly one space before it.
    if (words[start] == ' ') {
      ++start;
      continue;
    }
    size_t end = words.find(' ', start);
    if (end == std::string_view::npos) end = words.size();
    const std::string_view word = words.substr(start, end - start);
    // The + 1 is the space before the word: with width 10 and a line at 6 columns, a 4-letter word
    // needs 11 and starts a new line.
    if (line_has_word && line_length + 1 + word.size() > width) {
      out += '\n';
      out += indent;
      line_length = indent.size();
      line_has_word = false;
    }
    if (line_has_word) {
      out += ' ';
      ++line_length;
    }
    out += word;
    line_length += word.size();
    line_has_word = true;
    start = end;
  }
}

// The columns a continuation of line starts at: its own indent, and past a leading number
// column such as "  4   " in the exit statuses.
size_t HangingIndent(std::string_view line) {
  size_t indent = line.find_first_not_of(' ');
  if (indent == std::string_view::npos) return 0;
  size_t after_number = indent;
  // For "  4   Device gone", indent is 2, the digits end at 3 and two spaces follow, so
  // continuations start at column 6, under "Device". A number followed by one space keeps indent
  // 2.
  while (after_number < line.size() && std::isdigit(static_cast<unsigned char>(line[after_number])))
    ++after_number;
  if (after_number > indent && line.substr(after_number).starts_with("  "))
    indent = line.find_first_not_of(' ', after_number);
  return indent;
}

}  // namespace

std::string FillText(std::string_view text, size_t width) {
  std::string words(text);
  // Newlines become spaces, so the paragraph's own breaks vanish and only width decides where
  // lines end.
  for (char& c : words) {
    if (c == '\n') c = ' ';
  }
  std::string out;
  FillWords(words, width, 0, "", out);
  return out;
}

std::string WrapLines(std::string_view text, size_t width) {
  std::string out;
  size_t start = 0;
  // The <= keeps a last empty line: "a\n" gives "a", then "", so the output keeps its trailing
  // newline; the break at end == size stops the loop.
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(start, end - start);
    // A line that fits is copied as it is, its spaces included; only longer lines are refilled,
    // which collapses their runs of spaces.
    if (line.size() <= width) {
      out += line;
    } else {
      // What comes before the hanging indent, a number column included, stays as it is.
      const size_t indent = HangingIndent(line);
      out += line.substr(0, indent);
      FillWords(line.substr(indent), width, indent, std::string(indent, ' '), out);
    }
    if (end == text.size()) break;
    out += '\n';
    start = end + 1;
  }
  return out;
}

std::string HelpFormatter::make_description(const CLI::App* app) const {
  const std::string description = app->get_description();
  return description.empty() ? std::string() : FillText(description, kHelpWidth) + "\n";
}

std::string HelpFormatter::make_footer(const CLI::App* app) const {
  const std::string footer = app->get_footer();
  return footer.empty() ? std::string() : WrapLines(footer, kHelpWidth) + "\n";
}

std::string HelpFormatter::make_subcommand(const CLI::App* sub) const {
  std::stringstream out;
  // The description is filled to the width left of the line after the name column.
  CLI::detail::format_help(out, sub->get_display_name(true),
                           FillText(sub->get_description(), kHelpWidth - get_column_width()),
                           get_column_width());
  return out.str();
}

std::string HelpFormatter::make_option_opts(const CLI::Option* option) const {
  std::string text;
  if (!option->get_option_text().empty()) {
    // The option's own words for its value, as the virtual display's options give them.
    text += " " + option->get_option_text();
  } else if (option->get_type_size() != 0) {
    // The type label, "=" with the default, " ..." for a vector and " (required)" follow one
    // another; an option with type size 0 gets none of them.
    if (!option->get_type_name().empty()) text += " " + get_label(option->get_type_name());
    if (!option->get_default_str().empty()) text += "=" + option->get_default_str();
    if (option->get_expected_max() == CLI::detail::expected_max_vector_size) text += " ...";
    if (option->get_required()) text += " (required)";
  }
  // Joins the other options' names with "or", as in " (only with X or Y)", and adds nothing when
  // the list is empty.
  const auto add_names = [&text](std::string_view words, const auto& options) {
    if (options.empty()) return;
    text += " (";
    text += words;
    bool first = true;
    for (const CLI::Option* other : options) {
      text += first ? " " : " or ";
      text += other->get_name();
      first = false;
    }
    text += ")";
  };
  add_names("only with", option->get_needs());
  add_names("cannot go with", option->get_excludes());
  return text;
}

std::string HelpFormatter::make_option_desc(const CLI::Option* option) const {
  return FillText(option->get_description(), kHelpWidth - get_column_width());
}

}  // namespace vantrel::cli
