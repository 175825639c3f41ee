// Runs the tests against the library file named on the command line, loaded as any program
// would load it.
#include <gtest/gtest.h>

#include <cstdio>
#include <exception>
#include <optional>

#include "loaded_library.h"

namespace vantrel::abi_test {

namespace {
std::optional<Vntrlk05Functions> loaded;
}  // namespace

const Vntrlk05Functions& Library() {
  return *loaded;
}

}  // namespace vantrel::abi_test

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  if (argc != 2) {
    // Listing the tests needs no library.
    if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();
    std::fprintf(stderr, "usage: %s [gtest options] LIBRARY-FILE\n", argv[0]);
    return 2;
  }
  try {
    vantrel::abi_test::loaded = vantrel::abi_test::LoadVntrlk05(argv[1]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 2;
  }
  return RUN_ALL_TESTS();
}
