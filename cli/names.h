// The code names a text may use, listed for people.
#pragma once

#include <string>
#include <string_view>

namespace vantrel::cli {

// The code-name table in the order names are tested, one name a line with its bytes in decimal,
// keeping the names that contain filter (any case; an empty filter keeps all).
// Returns an empty string when no name matches.
std::string ListCodeNames(std::string_view filter);

// One line for each form an item may take besides a code name.
std::string SpecialFormsHelp();

}  // namespace vantrel::cli
