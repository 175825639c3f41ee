// The library's functions as a foreign program sees them: looked up by name in the loaded file.
#pragma once

#include <string>

#include "vntrlk05.h"

namespace vantrel::abi_test {

// The allocator for the strings that cross the boundary: oleaut32's on Windows, the library's
// own elsewhere. Both use the system's API calling convention.
using AllocStringFunction = VNTRLK05_TEXT(VNTRLK05_CALL*)(const char* bytes, uint32_t count);
using FreeStringFunction = void(VNTRLK05_CALL*)(VNTRLK05_TEXT text);

struct Vntrlk05Functions {
  decltype(&SER_CLOSE) ser_close;
  decltype(&SER_OPEN) ser_open;
  decltype(&SER_RAWSEND) ser_rawsend;
  decltype(&SER_RAWSEND_BV) ser_rawsend_bv;
  decltype(&SER_SEND) ser_send;
  decltype(&SER_SEND_BV) ser_send_bv;
  decltype(&SER_VERSINFO) ser_versinfo;
  AllocStringFunction alloc_string;
  FreeStringFunction free_string;
};

// Loads the library file at path and looks up every function; throws std::runtime_error naming
// what is missing.
Vntrlk05Functions LoadVntrlk05(const std::string& path);

// The functions of the library that the test program was started with.
const Vntrlk05Functions& Library();

}  // namespace vantrel::abi_test
