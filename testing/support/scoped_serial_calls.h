// A guard for the serial port's system-call seam (serial_system_calls_posix.h), for tests that
// produce faults a real port cannot (Linux).
//
//   {
//     vantrel::test::ScopedSerialCalls seam;
//     seam.calls().tcsetattr = [](int, int, const termios*) { return errno = EIO, -1; };
//     EXPECT_FALSE(channel.SetBaudRate(9600));
//   }  // the real tcsetattr is back
#pragma once

#include "posix/serial_system_calls_posix.h"

namespace vantrel::test {

// The calls that the port back-end makes, replaceable for as long as the guard lives: whatever
// a test changes through calls() is put back when the guard goes, also when a failed assertion
// ends the test early.
class ScopedSerialCalls {
 public:
  ScopedSerialCalls() : saved_(SerialCalls()) {}
  ~ScopedSerialCalls() { SerialCalls() = saved_; }
  ScopedSerialCalls(const ScopedSerialCalls&) = delete;
  ScopedSerialCalls& operator=(const ScopedSerialCalls&) = delete;

  // The calls in force; change entries to script them.
  PosixSerialCalls& calls() { return SerialCalls(); }

 private:
  const PosixSerialCalls saved_;
};

}  // namespace vantrel::test
