// What a press of Send does, the same in every window: choices to port and rate, the text
// hand-over, and the order of the library calls.
#pragma once

#include <cstdint>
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

// Opens the chosen port; if it opened, sends memo_text (single bytes, lines ending in CR LF)
// and closes the port. Returns whether the port opened: when it did not, the window shows
// "Port unavailable. Please try another"; when it did, the window empties the memo if asked to.
bool RunSendPress(int port_index, int rate_index, std::string_view memo_text,
                  const LibraryCalls& calls = {});

}  // namespace vantrel::app
