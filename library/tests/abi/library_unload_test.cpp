// The library unloaded by its host while a name lookup that an open gave up on is still running.
// The host's name lookup is this program's own getaddrinfo, which the library's calls reach
// (the program exports it): it stalls for the test's host until the test lets it answer, as a
// resolver whose server never replies would, without any network.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <netdb.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "support/forked_process.h"
#include "support/port_map.h"
#include "vntrlk05.h"

namespace {

constexpr char kStalledHost[] = "stalled-lookup.test";

std::atomic<bool> g_answer{false};      // the test lets the stalled lookup answer
std::atomic<pid_t> g_lookup_thread{0};  // the thread that called the stalled lookup

}  // namespace

// Visible, as the build hides every name by default.
extern "C" __attribute__((visibility("default"))) int getaddrinfo(const char* host, const char*,
                                                                  const addrinfo*,
                                                                  addrinfo** found) {
  *found = nullptr;
  if (host == nullptr || std::strcmp(host, kStalledHost) != 0) return EAI_NONAME;
  g_lookup_thread = static_cast<pid_t>(syscall(SYS_gettid));
  while (!g_answer) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return EAI_NONAME;
}

namespace vantrel::abi_test {
namespace {

bool IsLoaded(const char* path) {
  void* handle = dlopen(path, RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
  if (handle == nullptr) return false;
  dlclose(handle);
  return true;
}

bool ThreadLives(pid_t thread) {
  struct stat status {};
  return stat(("/proc/self/task/" + std::to_string(thread)).c_str(), &status) == 0;
}

// Each step in a child of its own: a crash there is the child's, and the test reads it as -1.
TEST(LibraryUnloadTest, TheLibraryStaysUntilAGivenUpLookupHasEndedAndGoesAfterwards) {
  const test::ScopedPortMapping com2(2, std::string("tcp://") + kStalledHost + ":4001");
  const int result = test::RunAs("", [] {
    void* library = dlopen(VNTRLK05_FILE, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) return 1;
    auto ser_open = reinterpret_cast<decltype(&SER_OPEN)>(dlsym(library, "SER_OPEN"));
    if (ser_open == nullptr) return 2;
    // The open gives up on the lookup after its answer time and fails.
    if (ser_open(2, 9600) != 0 || g_lookup_thread == 0) return 3;
    dlclose(library);
    if (!IsLoaded(VNTRLK05_FILE)) return 4;  // unloaded under the running lookup
    g_answer = true;
    while (ThreadLives(g_lookup_thread)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // The thread has returned through the library's code and is gone, and the library is no
    // longer held: the next unload takes it away (here the one after a load of the test's own).
    IsLoaded(VNTRLK05_FILE);
    if (IsLoaded(VNTRLK05_FILE)) return 5;
    return 0;
  });
  EXPECT_EQ(result, 0) << "1: no library, 2: no SER_OPEN, 3: the open did not fail on the "
                          "lookup, 4: unloaded under the lookup, 5: still loaded, -1: crashed";
}

}  // namespace
}  // namespace vantrel::abi_test
