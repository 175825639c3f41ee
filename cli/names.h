// The code names a text may use, listed for people.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "exit_status.h"

namespace vantrel::cli {

// The code-name table in the order names are tested, one name a line with its bytes in decimal,
// keeping the names that contain filter (any case; an empty filter keeps all).
// Returns an empty string when no name matches.
std::string ListCodeNames(std::string_view filter);

// The code names that item (as written, any case) was most likely meant to be, in table order,
// at most three: those fewest edits away (a letter added, dropped, changed or two swapped) when
// that is few for the item's length, else those that contain it. Empty when none is close.
std::vector<std::string_view> NearestCodeNames(std::string_view item);

// "; did you mean CLS?" (or "...NO_CURSOR, UL_CURSOR or BK_CURSOR?") with the nearest code
// names to item, or "" when none is close.
std::string DidYouMean(std::string_view item);

// The table's spelling of name, a code name in any case; nothing when it is none.
std::optional<std::string_view> FindCodeName(std::string_view name);

// One line for each form an item may take besides a code name.
std::string SpecialFormsHelp();

// The code names grouped by module family, each family under its heading and each name with its
// bytes and what it does (code_name_notes.h), keeping the names of family (its --family name;
// empty for all) that contain filter in their name or their phrase (any case).
// Returns an empty string when no name matches.
std::string ExplainCodeNames(std::string_view filter, std::string_view family);

struct NamesRequest {
  std::string filter = {};  // Keep the names that contain it; empty keeps all.
  std::string family = {};  // A family's --family name, or empty for all.
  // The form before the names were explained, for scripts: one name a line with its bytes, in
  // table order (ListCodeNames).
  bool plain = false;
};

// The names verb: lists the code names the request keeps on out, explained or plain, with the
// special forms after the whole table. A filter that keeps no name is reported on err.
// Returns the exit status.
ExitStatus RunNames(const NamesRequest& request, std::ostream& out, std::ostream& err);

}  // namespace vantrel::cli
