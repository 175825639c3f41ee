// The versions `vantrel version` shows.
#pragma once

#include <string>

namespace vantrel::cli {

// The library's own version text, as SER_VERSINFO hands it out.
std::string LibraryVersionText();

// A line each, saying which number is what: the program's version (the product's), the library
// file's name and version, and the library's version text.
std::string VersionReport();

}  // namespace vantrel::cli
