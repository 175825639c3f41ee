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

// The names verb: lists the code names that contain filter on out, as ListCodeNames does, with
// the special forms after the whole table. A filter that keeps no name is reported on err.
// Returns the exit status.
ExitStatus RunNames(const std::string& filter, std::ostream& out, std::ostream& err);

}  // namespace vantrel::cli
