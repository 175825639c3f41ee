#include "names.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "code_names.h"

namespace vantrel::cli {
namespace {

std::string Upper(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return upper;
}

}  // namespace

std::string ListCodeNames(std::string_view filter) {
  const std::string wanted = Upper(filter);
  std::string list;
  for (const CodeName& entry : CodeNameTable()) {
    // Names are upper case, so an upper-cased filter matches in any case.
    if (entry.name.find(wanted) == std::string_view::npos) continue;
    char name[32];
    std::snprintf(name, sizeof name, "%-23.*s", static_cast<int>(entry.name.size()),
                  entry.name.data());
    std::string bytes;
    for (const char c : entry.bytes) {
      if (!bytes.empty()) bytes += ' ';
      bytes += std::to_string(static_cast<unsigned char>(c));
    }
    list += name + bytes + "\n";
  }
  return list;
}

std::string SpecialFormsHelp() {
  return "Besides names, an item between < and > may be (items are separated by commas):\n"
         "  65      a decimal number: one byte, the value modulo 256 (<321> is 65)\n"
         "  13,10   a comma list: each item in turn; an empty item is a zero byte (<,> is 0 0)\n"
         "  G       one letter or @ [ \\ ] ^ _: its control character, the code minus 64 (<G> is "
         "7)\n"
         "  _n      underscore and a number: the byte 64 + n, a cursor position (<_5> is 69)\n"
         "  \\text   backslash and text: the text itself, upper-cased (<\\abc> is 65 66 67)\n";
}

}  // namespace vantrel::cli
