// The library's strings are the system's OLE strings, so that any caller can release them.
#include <windows.h>  // declares the OLE string functions as well

#include "ole_string.h"

namespace vantrel {

char* AllocOleString(const char* bytes, uint32_t count) noexcept {
  return reinterpret_cast<char*>(SysAllocStringByteLen(bytes, count));
}

void FreeOleString(char* text) noexcept {
  SysFreeString(reinterpret_cast<BSTR>(text));
}

}  // namespace vantrel
