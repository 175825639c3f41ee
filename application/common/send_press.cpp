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

void RunSendPress(SendPressForm& form, const LibraryCalls& calls) {
  const int port = PortFromChoice(form.PortIndex());
  const int baud_rate = BaudRateFromChoice(form.RateIndex());
  if (calls.open(port, baud_rate) == 0) {
    form.ShowPortUnavailable();
    return;
  }
  // The buffer lives to the end of the press, past the emptying of the memo it was taken from.
  const TextHandOver text(form.MemoText());
  calls.send(text.text());
  calls.close();
  if (form.ClearMemoTicked()) form.EmptyMemo();
}

}  // namespace vantrel::app
