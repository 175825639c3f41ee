// What a press of Send does, the same in every window: choices to port and rate, the text
// hand-over, and the order in which the press reads the form and calls the library.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "vntrlk05.h"

namespace vantrel::app {

// The port number for an item index of the port group: item 0 is port 1.
int PortFromChoice(int port_index);
// The baud rate for an item index of the rate group, the rate that the item shows: item 0 is
// 9600.
int BaudRateFromChoice(int rate_index);

// The memo's text laid out as the library reads a text: a 4-byte little-endian count, the bytes
// and a zero byte. The buffer is the window's own; the library neither changes nor frees it.
class TextHandOver {
 public:
  explicit TextHandOver(std::string_view bytes);
  // The address of the first byte, or null for an empty text (no buffer is made then).
  const char* text() const { return storage_.empty() ? nullptr : storage_.data() + 4; }

 private:
  std::vector<char> storage_;
};

// The three library functions a press calls; the real ones unless a test gives others.
struct LibraryCalls {
  int32_t(VNTRLK05_CALL* open)(int32_t port, int32_t baud_rate) = SER_OPEN;
  void(VNTRLK05_CALL* send)(const char* text) = SER_SEND_BV;
  int32_t(VNTRLK05_CALL* close)() = SER_CLOSE;
};

// The form as a press of Send sees it; each window answers from its own controls. A press asks
// in the order of its steps, so nothing is read before the step that needs it.
class SendPressForm {
 public:
  virtual ~SendPressForm() = default;

  virtual int PortIndex() = 0;  // the item index of commPort
  virtual int RateIndex() = 0;  // the item index of baudRate
  // The memo's whole text as the library takes it: single bytes, lines ending in CR LF.
  virtual std::string MemoText() = 0;
  virtual bool ClearMemoTicked() = 0;
  virtual void EmptyMemo() = 0;
  // Shows "Port unavailable. Please try another" in a modal message box, and returns once the
  // user has answered it. A press calls it straight after SER_OPEN failed, so errno (on Windows
  // GetLastError) still holds what SER_OPEN left there.
  virtual void ShowPortUnavailable() = 0;
};

// Runs one press of Send on form through calls, in this order:
//  1. the port number from commPort's item index; 2. the baud rate from baudRate's;
//  3. SER_OPEN; 4. if that returns zero, the message box, and the press ends: the memo and the
//     check box are not looked at;
//  5. otherwise the memo's text, laid out in a buffer of the press's own, to SER_SEND_BV, and
//     then SER_CLOSE; 6. the memo emptied if clearMemo is ticked; 7. the buffer released.
void RunSendPress(SendPressForm& form, const LibraryCalls& calls = {});

}  // namespace vantrel::app
