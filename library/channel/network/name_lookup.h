// The network back-end's name lookup and what it needs of the platform: the neutral part in
// network/tcp_connection.cpp, the signal with which the lookup's thread tells its end in
// posix/tcp_connection_posix.cpp (an eventfd) and win32/tcp_connection_win32.cpp (an event).
#pragma once

#include <memory>
#include <system_error>

#include "network/network_address.h"
#include "network/socket_system.h"
#include "network/tcp_connection.h"

namespace vantrel {

class PortInterrupt;

struct AddressListFree {
  void operator()(addrinfo* list) const { freeaddrinfo(list); }
};
using AddressList = std::unique_ptr<addrinfo, AddressListFree>;

// Looks up the host of address within deadline. Returns empty with the addresses in found,
// NetworkError::kHostNotFound (also when the time ran out), kCancelled at an interrupt, or the
// system's error when the lookup could not start.
std::error_code LookUpHost(const NetworkAddress& address, Clock::time_point deadline,
                           PortInterrupt& interrupt, AddressList& found);

// The signal with which the lookup's thread tells the open that waits for it that the result is
// there. Raise may come from any thread, before or during Wait.
class LookupSignal {
 public:
  LookupSignal();
  ~LookupSignal();
  LookupSignal(const LookupSignal&) = delete;
  LookupSignal& operator=(const LookupSignal&) = delete;

  // Empty when the signal was made, or the system's error.
  std::error_code Error() const { return error_; }
  void Raise();
  // Waits until the signal is raised, until deadline, or until an interrupt is taken. Returns
  // empty, kTimedOut, kCancelled, or the system's error.
  std::error_code Wait(Clock::time_point deadline, PortInterrupt& interrupt);

 private:
  SignalHandle handle_;
  std::error_code error_;
};

// What one receive that does not wait found.
enum class Receipt {
  kBytes,       // received is set
  kNothingYet,  // nothing has come
  kEnd,         // the server has ended the connection
  kReset,       // the server has reset it (error is the system's code)
  kFailed,      // another failure (error is the system's code)
};
Receipt ReceiveOnce(Socket socket, uint8_t* buffer, size_t size, size_t& received, int& error);

// Ends the sending side of socket.
void EndSending(Socket socket);

// Whether the system shows that the server has acknowledged the end of the sending side, and so
// every byte before it. Linux: always, since a write has waited for every acknowledgement.
bool EndAcknowledged(Socket socket);

}  // namespace vantrel
