// The exported functions called from several threads at once, on a pseudo-terminal standing in
// for COM1. The sanitizer builds (asan, tsan) run these too: a race that happens to do no harm
// here still fails there.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>

#include "loaded_library.h"
#include "ole_text.h"
#include "support/port_map.h"

namespace vantrel::abi_test {
namespace {

using test::PtyPort;

// Sent raw once the threads are done, so that the reader knows where the sending ended.
const std::string kEnd = "~end~";

class ThreadsTest : public testing::Test {
 protected:
  void TearDown() override { Library().ser_close(); }

  // Reads what reaches COM1 on a thread of its own, so that no send waits for room, until the
  // end mark that Finish sends.
  void StartReading() {
    reader_ = std::thread([this] { received_ = port_.ReadThrough(kEnd); });
  }
  // Sends the end mark and returns what came before it.
  std::string Finish() {
    EXPECT_EQ(Library().ser_open(1, 9600), -1);
    Library().ser_rawsend_bv(CallerText(kEnd).get());
    Library().ser_close();
    reader_.join();
    EXPECT_TRUE(received_.ends_with(kEnd)) << received_.size() << " bytes came";
    return received_.substr(0, received_.size() - std::min(received_.size(), kEnd.size()));
  }

  PtyPort port_{1};

 private:
  std::thread reader_;
  std::string received_;
};

// Texts of one length that arrive whole: how many came, or -1 when something else came too.
int CountWholeTexts(const std::string& received, const std::string& text) {
  if (received.size() % text.size() != 0) return -1;
  for (size_t at = 0; at < received.size(); at += text.size()) {
    if (received.compare(at, text.size(), text) != 0) return -1;
  }
  return static_cast<int>(received.size() / text.size());
}

// Opening and closing the port while another thread sends: every send goes out whole or not at
// all, and nothing crashes or touches a port that is gone.
TEST_F(ThreadsTest, SendsWhileAnotherThreadOpensAndClosesArriveWholeOrNotAtAll) {
  StartReading();
  const std::string text = "[" + std::string(3000, '.') + "]";
  const CallerText to_translate("<91>" + std::string(3000, '.') + "<93>");
  std::atomic<bool> opening_done = false;
  std::thread opener([&] {
    for (int i = 0; i < 2000; ++i) {
      Library().ser_open(1, 9600);
      std::this_thread::yield();
      Library().ser_close();
    }
    opening_done = true;
  });
  std::thread sender([&] {
    while (!opening_done) {
      Library().ser_send_bv(to_translate.get());
      OwnedText variable("<91>" + std::string(3000, '.') + "<93>");
      Library().ser_send(variable.variable());
    }
  });
  opener.join();
  sender.join();
  const std::string received = Finish();
  EXPECT_GT(CountWholeTexts(received, text), 0) << received.substr(0, 1000);
}

// Two threads sending texts longer than the driver takes at once: each text arrives in one
// piece.
TEST_F(ThreadsTest, TwoThreadsSendingLongTextsNeverMixTheirBytes) {
  StartReading();
  ASSERT_EQ(Library().ser_open(1, 9600), -1);
  constexpr int kSends = 4;
  constexpr size_t kLength = 20000;
  auto send = [](char letter) {
    const CallerText text(std::string(kLength, letter));
    for (int i = 0; i < kSends; ++i) Library().ser_rawsend_bv(text.get());
  };
  std::thread first(send, 'a');
  std::thread second(send, 'b');
  first.join();
  second.join();
  const std::string received = Finish();
  ASSERT_EQ(received.size(), 2 * kSends * kLength);
  int runs[2] = {};
  for (size_t at = 0; at < received.size(); at += kLength) {
    const char letter = received[at];
    ASSERT_TRUE(letter == 'a' || letter == 'b') << "at " << at;
    EXPECT_GE(received.find_first_not_of(letter, at), at + kLength)
        << "a text starting at " << at << " is mixed with another";
    ++runs[letter - 'a'];
  }
  EXPECT_EQ(runs[0], kSends);
  EXPECT_EQ(runs[1], kSends);
}

// SER_CLOSE while another thread's send waits for room on the line waits for that send to end,
// and the send goes out whole once the line moves again.
TEST_F(ThreadsTest, CloseDuringAStalledSendWaitsForTheSend) {
  ASSERT_EQ(Library().ser_open(1, 1200), -1);
  // Nobody reads yet: the send waits for room.
  const std::string filler(port_.Fill('f'), 'f');
  const std::string text = "whole text";  // at 1200 baud it may wait up to 1,168 ms
  std::thread sender([&] { Library().ser_rawsend_bv(CallerText(text).get()); });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  auto closed = std::async(std::launch::async, [] { return Library().ser_close(); });
  EXPECT_EQ(closed.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout)
      << "the close did not wait for the send";

  // The line moves: the send ends, then the close.
  EXPECT_EQ(port_.Read(filler.size() + text.size()), filler + text);
  EXPECT_EQ(closed.get(), -1);
  sender.join();
  Library().ser_rawsend_bv(CallerText("after the close").get());
  EXPECT_EQ(port_.Read(1, std::chrono::milliseconds(200)), "");
}

}  // namespace
}  // namespace vantrel::abi_test
