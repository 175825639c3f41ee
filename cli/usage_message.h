// The words of a usage error: CLI11's messages said as the program's own messages are.
#pragma once

#include <CLI/CLI.hpp>
#include <string>
#include <string_view>

namespace vantrel::cli {

// error's message in the program's words: "TEXT cannot go with --file" for CLI11's "TEXT
// excludes --file", "unknown option --bogus" for an argument it did not expect, "--port: "two" is
// not a whole number" for one it could not convert, "--baud needs a value (RATE)" for a missing
// one. Other messages (the program's own checks) stay as they are.
std::string UsageMessage(const CLI::ParseError& error);

// The line for standard error: "vantrel: MESSAGE; see COMMAND --help", the pointer to the help in
// brackets after a message that ends with a question.
std::string UsageLine(std::string_view message, std::string_view command);

}  // namespace vantrel::cli
