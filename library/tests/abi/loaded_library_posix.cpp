#include <dlfcn.h>

#include <stdexcept>

#include "loaded_library.h"

namespace vantrel::abi_test {

namespace {

template <typename Function>
void Find(void* library, const char* name, Function& function) {
  void* address = dlsym(library, name);
  if (address == nullptr) throw std::runtime_error(std::string("no export ") + name);
  function = reinterpret_cast<Function>(address);
}

}  // namespace

Vntrlk05Functions LoadVntrlk05(const std::string& path) {
  // RTLD_LOCAL: the library's names must be found in the library itself, not in the program.
  void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) throw std::runtime_error(dlerror());
  Vntrlk05Functions f{};
  Find(library, "SER_CLOSE", f.ser_close);
  Find(library, "SER_OPEN", f.ser_open);
  Find(library, "SER_RAWSEND", f.ser_rawsend);
  Find(library, "SER_RAWSEND_BV", f.ser_rawsend_bv);
  Find(library, "SER_SEND", f.ser_send);
  Find(library, "SER_SEND_BV", f.ser_send_bv);
  Find(library, "SER_VERSINFO", f.ser_versinfo);
  Find(library, "SysAllocStringByteLen", f.alloc_string);
  Find(library, "SysFreeString", f.free_string);
  return f;
}

}  // namespace vantrel::abi_test
