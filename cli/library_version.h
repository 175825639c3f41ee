// The versions `vantrel version` shows.
#pragma once

#include <string>

namespace vantrel::cli {

// The library's own version text, as SER_VERSINFO hands it out.
std::string LibraryVersionText();

// "vantrel <program version>" and "library <version text>", a line each.
std::string VersionReport();

}  // namespace vantrel::cli
