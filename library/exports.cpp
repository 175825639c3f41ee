// The library's seven exported functions over its one serial port. Each export is a few lines
// that call a function here which lets no exception out: nothing but -1, 0 or a string crosses
// the boundary, and each export leaves the caller's error indicator (errno, GetLastError) saying
// how the call ended, as the last thing it does.
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <new>
#include <system_error>

#include "byte_string.h"
#include "caller_error.h"
#include "line_rules.h"
#include "line_settings.h"
#include "ole_string.h"
#include "serial_channel.h"
#include "translation_in_place.h"
#include "vantrel_version.h"
#include "vntrlk05.h"

namespace vantrel {
namespace {

constexpr int32_t kTrue = -1;
constexpr int32_t kFalse = 0;

// The one port of the process. It starts closed, and it is left as it is when the library is
// unloaded: the system releases a port left open when the process ends. It is never destroyed,
// so that a thread still sending while the process exits finds it in place.
SerialChannel& Port() {
  static SerialChannel& port = *new SerialChannel;
  return port;
}

// Held by every export for its use of the port, so that the calls of several threads take turns,
// each whole: a send is one write, which goes out in one piece, and SER_OPEN closes, opens and
// applies every setting before any other call reaches the port. A SER_CLOSE during another
// thread's send waits for the send to end, at its deadline at the latest. Translation happens
// outside it.
std::mutex& PortLock() {
  static std::mutex& lock = *new std::mutex;
  return lock;
}

// Why the exception being handled ended a call. Called in a catch block only.
std::error_code FailureOfCurrentException() noexcept {
  try {
    throw;
  } catch (const std::bad_alloc&) {
    return std::make_error_code(std::errc::not_enough_memory);
  } catch (const std::system_error& e) {
    return e.code();
  } catch (...) {
    return std::make_error_code(std::errc::io_error);
  }
}

// The empty text is a null pointer. Throws std::bad_alloc when the string cannot be allocated.
char* NewText(const ByteString& bytes) {
  if (bytes.empty()) return nullptr;
  char* text = AllocOleString(bytes.data(), static_cast<uint32_t>(bytes.size()));
  if (text == nullptr) throw std::bad_alloc();
  return text;
}

// The one copy of the text that a translating send makes: the translation works in it.
ByteString TranslatedCopy(const char* text) {
  ByteString bytes(text == nullptr ? "" : text, OleStringByteCount(text));
  bytes.resize(TranslateInPlace(bytes.data(), bytes.size()));
  return bytes;
}

// With no port open the channel writes nothing and fails with EBADF.
std::error_code WriteBytes(const char* bytes, size_t count) noexcept {
  try {
    const std::lock_guard<std::mutex> hold(PortLock());
    SerialChannel& port = Port();
    return port.Write(bytes, count) ? std::error_code() : port.LastError();
  } catch (...) {
    return FailureOfCurrentException();
  }
}

std::error_code WriteText(const char* text) noexcept {
  return WriteBytes(text == nullptr ? "" : text, OleStringByteCount(text));
}

std::error_code OpenPort(int32_t port_number, int32_t baud_rate) noexcept {
  if (!IsPortNumber(port_number) || !IsBaudRate(baud_rate)) {
    return std::make_error_code(std::errc::invalid_argument);
  }
  const char port_name[] = {'C', 'O', 'M', static_cast<char>('0' + port_number), '\0'};
  try {
    const std::lock_guard<std::mutex> hold(PortLock());
    SerialChannel& port = Port();
    // The library holds one port: an earlier one still open is closed rather than leaked, so
    // that this call's outcome alone decides whether a port is open afterwards.
    port.Close();
    // VANTREL_TRACE names a file that traces the port from its open to its close, appended to
    // (library/channel/trace_file.h); read at every open, so that a caller can turn it on and
    // off between sessions. A file that cannot be opened fails the open, before anything is sent.
    const char* const trace_path = std::getenv("VANTREL_TRACE");
    if (!port.TraceTo(trace_path == nullptr ? "" : trace_path)) return port.LastError();
    if (!port.Open(port_name)) return port.LastError();
    // A setting the driver refuses is not reported, and the next one is still applied.
    ApplyLineSettings(port, static_cast<uint32_t>(baud_rate), WhenBaudRateRefused::kGoOn);
    return {};
  } catch (...) {
    return FailureOfCurrentException();
  }
}

std::error_code ClosePort() noexcept {
  try {
    const std::lock_guard<std::mutex> hold(PortLock());
    SerialChannel& port = Port();
    return port.Close() ? std::error_code() : port.LastError();
  } catch (...) {
    return FailureOfCurrentException();
  }
}

// The variable always ends holding a string of the library's (or null), and the string it held
// is released, also when the text held no token: callers may rely on either. When the new string
// cannot be made, the variable ends null and nothing is sent.
std::error_code SendTranslated(char** variable) noexcept {
  if (variable == nullptr) return std::make_error_code(std::errc::invalid_argument);
  char* const held = *variable;
  std::error_code error;
  try {
    *variable = NewText(TranslatedCopy(held));
  } catch (...) {
    *variable = nullptr;
    error = FailureOfCurrentException();
  }
  FreeOleString(held);
  return error ? error : WriteText(*variable);
}

std::error_code SendTranslatedCopy(const char* text) noexcept {
  try {
    const ByteString bytes = TranslatedCopy(text);
    return WriteBytes(bytes.data(), bytes.size());
  } catch (...) {
    return FailureOfCurrentException();
  }
}

std::error_code SendRaw(VNTRLK05_TEXT* text) noexcept {
  if (text == nullptr) return std::make_error_code(std::errc::invalid_argument);
  return WriteText(*text);
}

char* NewVersionText() noexcept {
  static constexpr char kVersionText[] = VNTRLK05_VERSION_TEXT;
  return AllocOleString(kVersionText, sizeof kVersionText - 1);
}

// Leaves error in the caller's error indicator and returns the truth value that says whether
// there was none.
int32_t Reported(std::error_code error) noexcept {
  ReportToCaller(error);
  return error ? kFalse : kTrue;
}

}  // namespace
}  // namespace vantrel

extern "C" {

// A close that the system reports as failed still releases the port: the result is -1 always.
int32_t VNTRLK05_CALL SER_CLOSE(void) {
  vantrel::Reported(vantrel::ClosePort());
  return vantrel::kTrue;
}

int32_t VNTRLK05_CALL SER_OPEN(int32_t port, int32_t baud_rate) {
  return vantrel::Reported(vantrel::OpenPort(port, baud_rate));
}

void VNTRLK05_CALL SER_RAWSEND(VNTRLK05_TEXT* text) {
  vantrel::Reported(vantrel::SendRaw(text));
}

void VNTRLK05_CALL SER_RAWSEND_BV(const char* text) {
  vantrel::Reported(vantrel::WriteText(text));
}

void VNTRLK05_CALL SER_SEND(VNTRLK05_TEXT* text) {
  vantrel::Reported(vantrel::SendTranslated(text));
}

void VNTRLK05_CALL SER_SEND_BV(const char* text) {
  vantrel::Reported(vantrel::SendTranslatedCopy(text));
}

VNTRLK05_TEXT VNTRLK05_CALL SER_VERSINFO(void) {
  VNTRLK05_TEXT text = vantrel::NewVersionText();
  vantrel::ReportToCaller(text == nullptr ? std::make_error_code(std::errc::not_enough_memory)
                                          : std::error_code());
  return text;
}

}  // extern "C"
