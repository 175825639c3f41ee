// A press of Send: the choices it turns into a port and a rate, the buffer it hands the library,
// and the order in which it reads the form and calls the library.
#include "send_press.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace vantrel::app {
namespace {

TEST(SendPressTest, ChoicesGiveThePortAndTheRateThatTheItemsShow) {
  struct Case {
    int index;
    int port;
    int baud_rate;
  };
  // The group never leaves its items; an index outside them is taken as the first item.
  const Case cases[] = {{0, 1, 9600}, {1, 2, 4800},  {2, 3, 2400}, {3, 4, 1200},
                        {7, 8, 9600}, {-1, 0, 9600}, {4, 5, 9600}};
  for (const Case& c : cases) {
    EXPECT_EQ(PortFromChoice(c.index), c.port) << c.index;
    EXPECT_EQ(BaudRateFromChoice(c.index), c.baud_rate) << c.index;
  }
}

// The bytes before, at and after the address that the library is given.
std::string Laid(const TextHandOver& text, std::size_t length) {
  return std::string(text.text() - 4, length + 5);
}

// A text laid out as the library reads it: count, bytes and a zero byte.
std::string TextLayout(const std::string& text) {
  std::string laid;
  for (int i = 0; i < 4; ++i) laid += static_cast<char>((text.size() >> (8 * i)) & 0xFF);
  return laid + text + std::string(1, '\0');
}

TEST(SendPressTest, TextIsLaidOutWithItsCountBeforeAndAZeroAfter) {
  struct Case {
    std::string text;
    std::string expected;
  };
  const std::string long_text(300, 'x');
  const Case cases[] = {
      {"abc", std::string("\3\0\0\0abc\0", 8)},
      {std::string("a\0\r\n", 4), std::string("\4\0\0\0a\0\r\n\0", 9)},
      {long_text, std::string("\x2c\x01\0\0", 4) + long_text + std::string(1, '\0')},
  };
  for (const Case& c : cases) {
    const TextHandOver text(c.text);
    ASSERT_NE(text.text(), nullptr);
    EXPECT_EQ(Laid(text, c.text.size()), c.expected);
  }
  EXPECT_EQ(TextHandOver("").text(), nullptr) << "an empty memo is passed as a null address";
}

// The library's functions are plain function pointers, so what they record goes to globals.
std::vector<std::string> g_log;
int32_t g_open_result = -1;
const char* g_sent = nullptr;

std::string HandedOver(const char* text) {
  if (text == nullptr) return "(null)";
  uint32_t count = 0;
  for (int i = 0; i < 4; ++i)
    count |= static_cast<uint32_t>(static_cast<unsigned char>(text[i - 4])) << (8 * i);
  return std::string(text, count);
}

int32_t VNTRLK05_CALL RecordOpen(int32_t port, int32_t baud_rate) {
  g_log.push_back("SER_OPEN " + std::to_string(port) + " " + std::to_string(baud_rate));
  return g_open_result;
}

void VNTRLK05_CALL RecordSend(const char* text) {
  g_sent = text;
  g_log.push_back("SER_SEND_BV " + HandedOver(text));
}

int32_t VNTRLK05_CALL RecordClose() {
  g_log.push_back("SER_CLOSE");
  return -1;
}

class RecordingForm : public SendPressForm {
 public:
  RecordingForm(int port_index, int rate_index, std::string memo, bool ticked)
      : port_index_(port_index), rate_index_(rate_index), memo_(std::move(memo)), ticked_(ticked) {}

  int PortIndex() override {
    g_log.push_back("commPort read");
    return port_index_;
  }
  int RateIndex() override {
    g_log.push_back("baudRate read");
    return rate_index_;
  }
  std::string MemoText() override {
    g_log.push_back("Memo1 read");
    return memo_;
  }
  bool ClearMemoTicked() override {
    g_log.push_back("clearMemo read");
    return ticked_;
  }
  void EmptyMemo() override {
    // The buffer handed to the library is released only after this step, so it still holds the
    // text. (A buffer released too early shows here as changed bytes, and to AddressSanitizer as
    // a use after free.) Only the memo's own length is read, whatever the count says now.
    const bool intact = g_sent == nullptr
                            ? memo_.empty()
                            : std::string(g_sent - 4, memo_.size() + 5) == TextLayout(memo_);
    g_log.push_back(intact ? "Memo1 emptied, buffer intact" : "Memo1 emptied, buffer changed");
    memo_.clear();
  }
  void ShowPortUnavailable() override { g_log.push_back("message box"); }

 private:
  int port_index_;
  int rate_index_;
  std::string memo_;
  bool ticked_;
};

TEST(SendPressTest, StepsRunInOrder) {
  struct Case {
    const char* name;
    int port_index;
    int rate_index;
    int32_t open_result;
    const char* memo;
    bool ticked;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"opened, box ticked",
       1,
       1,
       -1,
       "<CLS>Hi\r\nthere, and a longer text than a small buffer holds",
       true,
       {"commPort read", "baudRate read", "SER_OPEN 2 4800", "Memo1 read",
        "SER_SEND_BV <CLS>Hi\r\nthere, and a longer text than a small buffer holds", "SER_CLOSE",
        "clearMemo read", "Memo1 emptied, buffer intact"}},
      {"opened, box not ticked",
       7,
       3,
       -1,
       "kept",
       false,
       {"commPort read", "baudRate read", "SER_OPEN 8 1200", "Memo1 read", "SER_SEND_BV kept",
        "SER_CLOSE", "clearMemo read"}},
      {"any non-zero result is an open port",
       0,
       2,
       1,
       "x",
       false,
       {"commPort read", "baudRate read", "SER_OPEN 1 2400", "Memo1 read", "SER_SEND_BV x",
        "SER_CLOSE", "clearMemo read"}},
      {"empty memo, box ticked",
       0,
       0,
       -1,
       "",
       true,
       {"commPort read", "baudRate read", "SER_OPEN 1 9600", "Memo1 read", "SER_SEND_BV (null)",
        "SER_CLOSE", "clearMemo read", "Memo1 emptied, buffer intact"}},
      // Neither the memo nor the check box is looked at, and the port is not closed.
      {"not opened, box ticked",
       1,
       0,
       0,
       "kept",
       true,
       {"commPort read", "baudRate read", "SER_OPEN 2 9600", "message box"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_log.clear();
    g_sent = nullptr;
    g_open_result = c.open_result;
    RecordingForm form(c.port_index, c.rate_index, c.memo, c.ticked);
    RunSendPress(form, {RecordOpen, RecordSend, RecordClose});
    EXPECT_EQ(g_log, c.expected);
  }
}

}  // namespace
}  // namespace vantrel::app
