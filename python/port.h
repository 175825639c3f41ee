// vantrel.Port: a serial port held open by a Python program, which sends as `vantrel send`
// does, through the command line's steps and the library's channel.
#pragma once

#include <pybind11/pybind11.h>

#include <cstddef>
#include <memory>
#include <string>

namespace vantrel::python {

class Port {
 public:
  // Opens device (a path, an rfc2217:// or tcp:// address, or a port number 1-8 as the library
  // maps it) and applies the line settings at baud_rate. Raises ValueError for a port or rate
  // that does not exist, OSError as the command line reports a failure, and what Ctrl-C raises
  // while the open waits. The GIL must be held.
  Port(pybind11::handle device, int baud_rate);
  // Closes the port, as close() does, when no send is under way.
  ~Port();
  Port(const Port&) = delete;
  Port& operator=(const Port&) = delete;

  // Translates text and sends its bytes; returns their count once the port has sent them all.
  size_t Send(pybind11::object text);
  // Sends data's bytes as they are.
  size_t SendRaw(pybind11::object data);
  // Closes the port; later sends raise ValueError. Closing twice does nothing.
  void Close();

  bool closed() const;
  // The device the port is, or "COM3 (/dev/ttyUSB0)" for a port given by its number.
  std::string device() const;
  int baud_rate() const;

  // What the port holds (port.cpp).
  struct State;

 private:
  // Shared with the thread that runs an operation, which may outlive a call that Ctrl-C ended.
  std::shared_ptr<State> state_;
};

}  // namespace vantrel::python
