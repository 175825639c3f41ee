#include <windows.h>

#include <stdexcept>

#include "loaded_library.h"

namespace vantrel::abi_test {

namespace {

template <typename Function>
void Find(HMODULE library, const char* name, Function& function) {
  FARPROC address = GetProcAddress(library, name);
  if (address == nullptr) throw std::runtime_error(std::string("no export ") + name);
  function = reinterpret_cast<Function>(reinterpret_cast<void*>(address));
}

HMODULE Load(const char* path) {
  HMODULE library = LoadLibraryA(path);
  if (library == nullptr) {
    throw std::runtime_error("cannot load " + std::string(path) + ": error " +
                             std::to_string(GetLastError()));
  }
  return library;
}

}  // namespace

Vntrlk05Functions LoadVntrlk05(const std::string& path) {
  HMODULE library = Load(path.c_str());
  Vntrlk05Functions f{};
  Find(library, "SER_CLOSE", f.ser_close);
  Find(library, "SER_OPEN", f.ser_open);
  Find(library, "SER_RAWSEND", f.ser_rawsend);
  Find(library, "SER_RAWSEND_BV", f.ser_rawsend_bv);
  Find(library, "SER_SEND", f.ser_send);
  Find(library, "SER_SEND_BV", f.ser_send_bv);
  Find(library, "SER_VERSINFO", f.ser_versinfo);
  // The library's strings are the system's: a caller allocates and releases them with oleaut32.
  HMODULE oleaut32 = Load("oleaut32.dll");
  Find(oleaut32, "SysAllocStringByteLen", f.alloc_string);
  Find(oleaut32, "SysFreeString", f.free_string);
  return f;
}

}  // namespace vantrel::abi_test
