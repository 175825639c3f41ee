#include "names.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <ostream>
#include <vector>

#include "code_name_notes.h"
#include "code_names.h"

namespace vantrel::cli {
namespace {

std::string Upper(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return upper;
}

// The edits that turn a into b: letters added, dropped or changed, and neighbours swapped.
size_t EditDistance(std::string_view a, std::string_view b) {
  std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
  for (size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    for (size_t j = 1; j <= b.size(); ++j) {
      const size_t change = a[i - 1] == b[j - 1] ? 0 : 1;
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + change});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
      }
    }
  }
  return d[a.size()][b.size()];
}

constexpr size_t kMostSuggestions = 3;

// "254 1 254 128".
std::string DecimalBytes(std::string_view bytes) {
  std::string text;
  for (const char c : bytes) {
    if (!text.empty()) text += ' ';
    text += std::to_string(static_cast<unsigned char>(c));
  }
  return text;
}

}  // namespace

std::vector<std::string_view> NearestCodeNames(std::string_view item) {
  std::vector<std::string_view> nearest;
  size_t best = std::max<size_t>(1, item.size() / 3);
  // A name is at least as many edits away as the lengths differ, and contains nothing longer than
  // itself: a name shorter than the item by more than best is neither near nor a container, so
  // that an item too long for every name costs no more than a look at the lengths.
  const auto within_reach = [&](std::string_view name) {
    return name.size() + best >= item.size();
  };
  if (std::none_of(CodeNameTable().begin(), CodeNameTable().end(),
                   [&](const CodeName& entry) { return within_reach(entry.name); })) {
    return nearest;
  }
  const std::string wanted = Upper(item);
  for (const CodeName& entry : CodeNameTable()) {
    if (!within_reach(entry.name)) continue;
    const size_t distance = EditDistance(wanted, entry.name);
    if (distance > best) continue;
    if (distance < best) nearest.clear();
    best = distance;
    if (nearest.size() < kMostSuggestions) nearest.push_back(entry.name);
  }
  if (!nearest.empty() || wanted.size() < 3) return nearest;
  for (const CodeName& entry : CodeNameTable()) {
    if (entry.name.find(wanted) != std::string_view::npos && nearest.size() < kMostSuggestions) {
      nearest.push_back(entry.name);
    }
  }
  return nearest;
}

std::string DidYouMean(std::string_view item) {
  const std::vector<std::string_view> nearest = NearestCodeNames(item);
  std::string text;
  for (size_t i = 0; i < nearest.size(); ++i) {
    text += i == 0 ? "; did you mean " : i + 1 == nearest.size() ? " or " : ", ";
    text += nearest[i];
  }
  return nearest.empty() ? text : text + "?";
}

std::optional<std::string_view> FindCodeName(std::string_view name) {
  const std::string wanted = Upper(name);
  for (const CodeName& entry : CodeNameTable()) {
    if (entry.name == wanted) return entry.name;
  }
  return std::nullopt;
}

std::string ListCodeNames(std::string_view filter) {
  const std::string wanted = Upper(filter);
  std::string list;
  for (const CodeName& entry : CodeNameTable()) {
    // Names are upper case, so an upper-cased filter matches in any case.
    if (entry.name.find(wanted) == std::string_view::npos) continue;
    char name[32];
    std::snprintf(name, sizeof name, "%-23.*s", static_cast<int>(entry.name.size()),
                  entry.name.data());
    list += name + DecimalBytes(entry.bytes) + "\n";
  }
  return list;
}

std::string ExplainCodeNames(std::string_view filter, std::string_view family) {
  const std::string wanted = Upper(filter);
  std::string list;
  for (const CodeFamilyNote& group : CodeFamilies()) {
    if (!family.empty() && group.name != family) continue;
    std::string lines;
    const std::span<const CodeName> table = CodeNameTable();
    const std::span<const CodeNameNote> notes = CodeNameNotes();
    for (size_t i = 0; i < table.size() && i < notes.size(); ++i) {
      if (notes[i].family != group.family) continue;
      if (table[i].name.find(wanted) == std::string_view::npos &&
          Upper(notes[i].phrase).find(wanted) == std::string::npos) {
        continue;
      }
      char line[160];
      std::snprintf(line, sizeof line, "  %-23.*s%-15s%.*s\n",
                    static_cast<int>(table[i].name.size()), table[i].name.data(),
                    DecimalBytes(table[i].bytes).c_str(), static_cast<int>(notes[i].phrase.size()),
                    notes[i].phrase.data());
      lines += line;
    }
    if (lines.empty()) continue;
    if (!list.empty()) list += "\n";
    list.append(group.title).append(" (--family ").append(group.name).append("):\n") += lines;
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

ExitStatus RunNames(const NamesRequest& request, std::ostream& out, std::ostream& err) {
  const std::string list = request.plain ? ListCodeNames(request.filter)
                                         : ExplainCodeNames(request.filter, request.family);
  if (list.empty()) {
    err << "vantrel: no code name" << (request.family.empty() ? "" : " of " + request.family)
        << (request.plain ? " contains \"" : " or what it does contains \"") << request.filter
        << "\"\n";
    return ExitStatus::kFailure;
  }
  out << list;
  if (request.filter.empty() && request.family.empty()) out << "\n" << SpecialFormsHelp();
  return ExitStatus::kOk;
}

}  // namespace vantrel::cli
