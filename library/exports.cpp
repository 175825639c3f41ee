// The library's seven exported functions over its one serial port. Each export is a few lines
// that call a function here which lets no exception out: nothing but -1, 0 or a string crosses
// the boundary, and every failure other than an open's is dropped.
#include <cstdint>
#include <mutex>
#include <new>

#include "byte_string.h"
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

// A text that cannot be copied is taken as empty.
ByteString CopyText(const char* text) noexcept {
  try {
    return ByteString(text == nullptr ? "" : text, OleStringByteCount(text));
  } catch (const std::bad_alloc&) {
    return {};
  }
}

// The empty text is a null pointer; so is a string that cannot be allocated.
char* NewText(const ByteString& bytes) noexcept {
  if (bytes.empty()) return nullptr;
  return AllocOleString(bytes.data(), static_cast<uint32_t>(bytes.size()));
}

// The one copy of the text that a translating send makes: the translation works in it.
ByteString TranslatedCopy(const char* text) noexcept {
  try {
    ByteString bytes = CopyText(text);
    bytes.resize(TranslateInPlace(bytes.data(), bytes.size()));
    return bytes;
  } catch (...) {
    return {};
  }
}

// Write failures are not reported; with no port open the channel writes nothing.
void WriteBytes(const char* bytes, size_t count) noexcept {
  try {
    const std::lock_guard<std::mutex> hold(PortLock());
    Port().Write(bytes, count);
  } catch (...) {
  }
}

void WriteText(const char* text) noexcept {
  WriteBytes(text == nullptr ? "" : text, OleStringByteCount(text));
}

int32_t OpenPort(int32_t port_number, int32_t baud_rate) noexcept {
  if (!IsPortNumber(port_number)) return kFalse;
  const char port_name[] = {'C', 'O', 'M', static_cast<char>('0' + port_number), '\0'};
  if (!IsBaudRate(baud_rate)) return kFalse;
  try {
    const std::lock_guard<std::mutex> hold(PortLock());
    SerialChannel& port = Port();
    // The library holds one port: an earlier one still open is closed rather than leaked, so
    // that this call's outcome alone decides whether a port is open afterwards.
    port.Close();
    if (!port.Open(port_name)) return kFalse;
    // A setting the driver refuses is not reported, and the next one is still applied.
    ApplyLineSettings(port, static_cast<uint32_t>(baud_rate), WhenBaudRateRefused::kGoOn);
    return kTrue;
  } catch (...) {
    return kFalse;
  }
}

int32_t ClosePort() noexcept {
  try {
    const std::lock_guard<std::mutex> hold(PortLock());
    Port().Close();
  } catch (...) {
  }
  return kTrue;
}

// The variable always ends holding a string of the library's (or null), and the string it held
// is released, also when the text held no token: callers may rely on either.
void SendTranslated(char** variable) noexcept {
  if (variable == nullptr) return;
  char* const held = *variable;
  *variable = NewText(TranslatedCopy(held));
  FreeOleString(held);
  WriteText(*variable);
}

void SendTranslatedCopy(const char* text) noexcept {
  const ByteString bytes = TranslatedCopy(text);
  WriteBytes(bytes.data(), bytes.size());
}

char* NewVersionText() noexcept {
  static constexpr char kVersionText[] = VNTRLK05_VERSION_TEXT;
  return AllocOleString(kVersionText, sizeof kVersionText - 1);
}

}  // namespace
}  // namespace vantrel

extern "C" {

int32_t VNTRLK05_CALL SER_CLOSE(void) {
  return vantrel::ClosePort();
}

int32_t VNTRLK05_CALL SER_OPEN(int32_t port, int32_t baud_rate) {
  return vantrel::OpenPort(port, baud_rate);
}

void VNTRLK05_CALL SER_RAWSEND(VNTRLK05_TEXT* text) {
  if (text != nullptr) vantrel::WriteText(*text);
}

void VNTRLK05_CALL SER_RAWSEND_BV(const char* text) {
  vantrel::WriteText(text);
}

void VNTRLK05_CALL SER_SEND(VNTRLK05_TEXT* text) {
  vantrel::SendTranslated(text);
}

void VNTRLK05_CALL SER_SEND_BV(const char* text) {
  vantrel::SendTranslatedCopy(text);
}

VNTRLK05_TEXT VNTRLK05_CALL SER_VERSINFO(void) {
  return vantrel::NewVersionText();
}

}  // extern "C"
