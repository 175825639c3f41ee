#include "library_version.h"

#include "vantrel_version.h"
#include "vntrlk05.h"

namespace vantrel::cli {

std::string LibraryVersionText() {
  VNTRLK05_TEXT text = SER_VERSINFO();
  std::string copy(text == nullptr ? "" : text, SysStringByteLen(text));
  SysFreeString(text);
  return copy;
}

std::string VersionReport() {
  return "vantrel " VANTREL_VERSION "\nlibrary " + LibraryVersionText() + "\n";
}

}  // namespace vantrel::cli
