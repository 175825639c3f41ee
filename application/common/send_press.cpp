#include "send_press.h"

#include <cstring>

#include "form1_description.h"

namespace vantrel::app {

int PortFromChoice(int port_index) {
  return port_index + 1;
}

int BaudRateFromChoice(int rate_index) {
  const std::span<const char* const> items = kForm1.baudRate.items;
  // The group always has one of its items selected; anything else is taken as the first.
  if (rate_index < 0 || rate_index >= static_cast<int>(items.size())) rate_index = 0;
  return DecimalValue(items[rate_index]);
}

TextHandOver::TextHandOver(std::string_view bytes) {
  if (bytes.empty()) return;
  storage_.resize(4 + bytes.size() + 1);
  const auto count = static_cast<uint32_t>(bytes.size());
  for (int i = 0; i < 4; ++i) storage_[i] = static_cast<char>((count >> (8 * i)) & 0xFF);
  std::memcpy(storage_.data() + 4, bytes.data(), bytes.size());
  storage_.back() = '\0';
}

bool RunSendPress(int port_index, int rate_index, std::string_view memo_text,
                  const LibraryCalls& calls) {
  if (calls.open(PortFromChoice(port_index), BaudRateFromChoice(rate_index)) == 0) return false;
  const TextHandOver text(memo_text);
  calls.send(text.text());
  calls.close();
  return true;
}

}  // namespace vantrel::app
