/*
 * Turns the library's mapping of ports to devices into the window's texts: a tooltip naming each
 * port's device, and the reason a port did not open. Both ask DeviceForPort the same way and add
 * the console note when CheckPortDevice holds.
 */
#include "port_devices.h"

#include <cstring>
#include <string>

#include "line_rules.h"
#include "posix/serial_port_names_posix.h"

namespace vantrel::app {

QString PortDeviceText(int port) {
  const PortDevice device = DeviceForPort(static_cast<unsigned>(port));
  std::string text = device.path;
  if (CheckPortDevice(device)) {
    text += " (the system console, not used unless " + PortVariable(port) + " names it)";
  }
  return QString::fromStdString(text);
}

QString OpenFailureText(int port, int error) {
  const PortDevice device = DeviceForPort(static_cast<unsigned>(port));
  std::string text = PortName(port) + " (" + device.path + "): ";
  if (CheckPortDevice(device)) {
    text += "the system console, not used unless " + PortVariable(port) + " names it";
  } else {
    // An errno of 0 has no message of its own, so fixed words take its place.
    text += error != 0 ? std::strerror(error) : "cannot open";
  }
  return QString::fromStdString(text);
}

}  // namespace vantrel::app
