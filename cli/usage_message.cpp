#include "usage_message.h"

namespace vantrel::cli {
namespace {

// The text after the first ": " of message, or "" when it has none.
std::string_view AfterColon(std::string_view message) {
  const size_t colon = message.find(": ");
  return colon == std::string_view::npos ? std::string_view() : message.substr(colon + 2);
}

}  // namespace

std::string UsageMessage(const CLI::ParseError& error) {
  std::string message = error.what();
  if (dynamic_cast<const CLI::ExcludesError*>(&error) != nullptr) {
    // "TEXT excludes --file"
    constexpr std::string_view kVerb = " excludes ";
    if (const size_t verb = message.find(kVerb); verb != std::string::npos)
      message.replace(verb, kVerb.size(), " cannot go with ");
  } else if (dynamic_cast<const CLI::ExtrasError*>(&error) != nullptr) {
    // "The following argument was not expected: --bogus"
    const std::string_view extras = AfterColon(error.what());
    const std::string first(extras.substr(0, extras.find(' ')));
    message =
        (first.size() > 1 && first.starts_with('-') ? "unknown option " : "unexpected argument ") +
        first;
  } else if (message.starts_with("Could not convert: ")) {
    // "Could not convert: --port = two"
    const std::string_view rest = AfterColon(error.what());
    const size_t equals = rest.find(" = ");
    if (equals != std::string_view::npos) {
      message = std::string(rest.substr(0, equals)) + ": \"" +
                std::string(rest.substr(equals + 3)) + "\" is not a whole number";
    }
  } else if (message.ends_with(" missing") && message.find(": 1 required ") != std::string::npos) {
    // "--baud: 1 required RATE missing"
    const size_t colon = message.find(": 1 required ");
    const std::string name = message.substr(0, colon);
    const size_t type = colon + std::string_view(": 1 required ").size();
    const std::string type_name = message.substr(type, message.size() - type - 8);
    message = name + " needs a value (" + type_name + ")";
  }
  return message;
}

std::string UsageLine(std::string_view message, std::string_view command) {
  std::string line = "vantrel: ";
  line += message;
  line += message.ends_with('?') ? " (see " : "; see ";
  line += command;
  line += message.ends_with('?') ? " --help)\n" : " --help\n";
  return line;
}

}  // namespace vantrel::cli
