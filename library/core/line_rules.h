// Which ports and baud rates the link offers, and what the ports are called: one rule for the
// library, the command-line sender, the virtual display and the windows. Every message that
// names the ports or the rates builds its words from here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>

namespace vantrel {

// Ports are numbered 1 to kPortCount; port n is the device "COMn".
inline constexpr int kPortCount = 8;

// The baud rates a port can be opened at, lowest first. The line always runs at 8 data bits,
// no parity and one stop bit.
inline constexpr int32_t kBaudRates[] = {1200, 2400, 4800, 9600};

constexpr bool IsPortNumber(int32_t port) {
  return port >= 1 && port <= kPortCount;
}

// The baud rates the command-line sender and the virtual display offer, lowest first: the
// standard rates of the serial drivers, 1200 up. The library's exports and the window keep to
// kBaudRates.
inline constexpr int32_t kLineBaudRates[] = {1200,  2400,   4800,   9600,   19200, 38400,
                                             57600, 115200, 230400, 460800, 921600};

// Whether baud_rate is one of rates.
template <size_t kCount>
constexpr bool IsRateOf(const int32_t (&rates)[kCount], int32_t baud_rate) {
  for (const int32_t rate : rates) {
    if (rate == baud_rate) return true;
  }
  return false;
}

constexpr bool IsBaudRate(int32_t baud_rate) {
  return IsRateOf(kBaudRates, baud_rate);
}

constexpr bool IsLineBaudRate(int32_t baud_rate) {
  return IsRateOf(kLineBaudRates, baud_rate);
}

// A port's name is this and its number: "COM3".
inline constexpr char kPortNamePrefix[] = "COM";
// On Linux the environment variable named this and the port's number holds the port's device
// ("VANTREL_COM3=/dev/ttyUSB0").
inline constexpr char kPortVariablePrefix[] = "VANTREL_COM";

inline std::string PortName(int port) {
  return kPortNamePrefix + std::to_string(port);
}

inline std::string PortVariable(int port) {
  return kPortVariablePrefix + std::to_string(port);
}

// "1 to 8", for messages.
inline std::string PortNumbersText() {
  return "1 to " + std::to_string(kPortCount);
}

// The rates for messages, lowest first, the last one after last_separator:
// "1200, 2400, 4800 and 9600" for " and ", "1200, 2400, 4800, 9600" for ", ".
template <size_t kCount>
std::string RatesText(const int32_t (&rates)[kCount], std::string_view last_separator) {
  std::string text;
  for (size_t i = 0; i < kCount; ++i) {
    if (i > 0) text += i + 1 == kCount ? last_separator : std::string_view(", ");
    text += std::to_string(rates[i]);
  }
  return text;
}

// kLineBaudRates for messages.
inline std::string LineBaudRatesText(std::string_view last_separator) {
  return RatesText(kLineBaudRates, last_separator);
}

}  // namespace vantrel
