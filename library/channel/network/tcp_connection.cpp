// What the TCP side of the network back-end does alike on every platform (tcp_connection.h): the
// name lookup's thread, the receive and the wait for the server's hang-up. The system calls they
// rest on are in posix/tcp_connection_posix.cpp and win32/tcp_connection_win32.cpp.
#include "network/tcp_connection.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include "network/name_lookup.h"
#include "serial_port.h"

namespace vantrel {
namespace {

// getaddrinfo cannot be bounded in time, so it runs in a thread of its own, which a lookup given
// up on leaves to finish alone: the state they share lives until both are done with it, and the
// thread frees what it finds too late.
//
// A thread left to finish alone may outlive the library's use: the host may unload the library
// (dlclose) while the thread still waits in getaddrinfo, and the thread would then return into
// code that is gone. The thread therefore holds a thread_local with a destructor, for which the
// C++ runtime keeps the shared object that defines it loaded until the thread has run that
// destructor at its exit (glibc counts such destructors on the object, and dlclose leaves an
// object with some pending in place), which is after the last of the library's code the thread
// runs. The library is then unloaded by the next dlclose that finds it unused. The other ways
// were worse: a reference that the thread took with dlopen would have to be dropped by its own
// dlclose, which returns into the code it may have unmapped; RTLD_NODELETE would keep the
// library loaded for good; and a request to glibc's asynchronous lookup (getaddrinfo_a) that the
// open gives up on would have to be left allocated for as long as libc's thread works on it. On
// Windows only the command line builds this back-end (the library opens COM ports alone), so
// no thread of it can outlive the code it runs there.
struct LookupThreadMark {
  ~LookupThreadMark() {}  // user-provided: the runtime registers it for the thread's exit
};

struct Lookup {
  LookupSignal done;  // raised once the thread has left its result
  // Guards what follows, which the lookup's thread fills in and the open that waits for it
  // reads, or abandons.
  std::mutex lock;
  bool abandoned = false;
  int result = EAI_FAIL;
  AddressList found;
};

}  // namespace

std::error_code LookUpHost(const NetworkAddress& address, Clock::time_point deadline,
                           PortInterrupt& interrupt, AddressList& found) {
  auto lookup = std::make_shared<Lookup>();
  if (const std::error_code error = lookup->done.Error()) return error;
  try {
    std::thread([lookup, host = address.host, service = address.port] {
      thread_local const LookupThreadMark keeps_library_loaded;
      static_cast<void>(keeps_library_loaded);
      addrinfo hints{};
      hints.ai_family = AF_UNSPEC;
      hints.ai_socktype = SOCK_STREAM;
      hints.ai_flags = AI_NUMERICSERV;
      addrinfo* list = nullptr;
      const int result = getaddrinfo(host.c_str(), service.c_str(), &hints, &list);
      AddressList owned(result == 0 ? list : nullptr);
      const std::lock_guard<std::mutex> hold(lookup->lock);
      if (lookup->abandoned) return;
      lookup->result = result;
      lookup->found = std::move(owned);
      lookup->done.Raise();
    }).detach();
  } catch (const std::system_error&) {
    return NetworkError::kHostNotFound;
  }
  const std::error_code waited = lookup->done.Wait(deadline, interrupt);
  const std::lock_guard<std::mutex> hold(lookup->lock);
  if (waited) {
    lookup->abandoned = true;
    return waited == kCancelled ? kCancelled : NetworkError::kHostNotFound;
  }
  if (lookup->result != 0) return NetworkError::kHostNotFound;
  found = std::move(lookup->found);
  return {};
}

std::error_code ReceiveNow(Socket socket, uint8_t* buffer, size_t size, size_t& received) {
  received = 0;
  int error = 0;
  switch (ReceiveOnce(socket, buffer, size, received, error)) {
    case Receipt::kBytes:
    case Receipt::kNothingYet:
      return {};
    case Receipt::kEnd:
      return NetworkError::kConnectionClosed;
    case Receipt::kReset:
    case Receipt::kFailed:
      break;
  }
  return SocketError(error);
}

// On Windows, which does not tell how much of what it holds the server has acknowledged (Wine
// tells nothing of it), a raw port's delivery is shown here or not at all: by the server's
// hang-up, or by the system's word that the server has acknowledged the end of the sending side.
std::error_code AwaitHangUp(Socket socket, Clock::time_point deadline, PortInterrupt& interrupt) {
  EndSending(socket);
  uint8_t buffer[4096];
  while (true) {
    short revents = 0;
    if (const std::error_code error = WaitFor(socket, POLLIN, deadline, interrupt, revents)) {
      if (error == kTimedOut && !EndAcknowledged(socket)) return kTimedOut;
      return error == kCancelled ? error : std::error_code();
    }
    size_t received = 0;
    int error = 0;
    switch (ReceiveOnce(socket, buffer, sizeof buffer, received, error)) {
      case Receipt::kBytes:
      case Receipt::kNothingYet:
        break;
      case Receipt::kEnd:
        return {};
      case Receipt::kReset:
        // A reset drops what the server had not read: it has not served every byte.
        return SocketError(error);
      case Receipt::kFailed:
        return {};
    }
  }
}

}  // namespace vantrel
