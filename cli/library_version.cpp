#include "library_version.h"

#include "platform.h"
#include "vantrel_version.h"
#include "vntrlk05.h"

namespace vantrel::cli {

std::string LibraryVersionText() {
  return TakeLibraryText(SER_VERSINFO());
}

std::string VersionReport() {
  // Three numbers that a user meets, each named: the product's (the packages carry it), the
  // library file's (on Linux with its soname, which pkg-config and CMake give; on Windows the
  // DLL's version resource, which every install has, unlike the development files), and the
  // fixed text that the library hands out.
  return "vantrel " VANTREL_VERSION
         " (the version of Vantrel and of its packages)\n"
         "library " VNTRLK05_LIBRARY_FILE ", file version " VNTRLK05_LIBRARY_VERSION
#if defined(_WIN32)
         " (as the DLL's Properties show it, under Details)\n"
#else
         " (what pkg-config and CMake give)\n"
#endif
         "library version text: " +
         LibraryVersionText() + "\n";
}

}  // namespace vantrel::cli
