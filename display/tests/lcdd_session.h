// LCDd, the display daemon, as a real client of the virtual display: the pieces its tests share.
// LCDd drives two drivers at once: the serial driver of a command set, whose device is the
// virtual display's pty, and its text driver, whose frames on stdout are the screen LCDd believes
// it shows. A client of the test's own draws through LCDd's line protocol.
//
//   class DisplayLcddTest : public lcdd::LcddFixture {};
//   TEST_P(DisplayLcddTest, ...) { Expect("screen_add s", "success"); ... WaitForTextFrame(...) }
#pragma once

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "display_output.h"
#include "picture_reader.h"
#include "support/child_process.h"
#include "support/line_reader.h"
#include "support/tcp_server.h"
#include "support/temporary_folder.h"

namespace vantrel::display::lcdd {

using test::ChildProcess;
using Clock = std::chrono::steady_clock;
using Frame = std::vector<std::string>;

// Generous: the machine may be busy with other builds.
constexpr auto kPatience = std::chrono::seconds(60);
constexpr int kColumns = 20;

struct LcddCase {
  const char* command_set = "";  // What the virtual display speaks (--protocol).
  const char* driver = "";       // LCDd's driver for it.
  const char* driver_options = "";
  int rows = 4;  // Of 20 columns.
};

inline void PrintTo(const LcddCase& c, std::ostream* out) {
  *out << c.command_set << " through LCDd's " << c.driver;
}

inline std::string WriteConfig(const std::string& dir, int port, const LcddCase& c,
                               const std::string& device) {
  const passwd* user = getpwuid(geteuid());
  const std::string path = dir + "/LCDd.conf";
  std::ofstream(path) << "[server]\n"
                      << "DriverPath=" << VANTREL_LCDD_DRIVERS << "/\n"
                      << "Driver=" << c.driver << "\n"
                      << "Driver=text\n"
                      << "Bind=127.0.0.1\n"
                      << "Port=" << port << "\n"
                      << "User=" << (user ? user->pw_name : "nobody") << "\n"
                      << "Foreground=yes\n"
                      << "ReportToSyslog=no\n"
                      << "ServerScreen=no\n"
                      << "Heartbeat=off\n"
                      << "[" << c.driver << "]\n"
                      << "Device=" << device << "\n"
                      << "Size=20x" << c.rows << "\n"
                      << c.driver_options << "[text]\n"
                      << "Size=20x" << c.rows << "\n";
  return path;
}

// The client side of LCDd's line protocol.
class LcddClient {
 public:
  ~LcddClient() {
    if (fd_ >= 0) close(fd_);
  }

  bool Connect(int port) {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
      answers_ = test::LineReader(fd_);
      return true;
    }
    close(fd_);
    fd_ = -1;
    return false;
  }

  // Sends a command and returns its answer, passing over the messages LCDd sends of its own.
  std::string Request(const std::string& command) {
    const std::string line = command + "\n";
    if (send(fd_, line.data(), line.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(line.size())) {
      return "send failed";
    }
    while (const auto answer = answers_.Next(kPatience)) {
      if (answer->rfind("listen", 0) != 0 && answer->rfind("ignore", 0) != 0) return *answer;
    }
    return "no answer";
  }

 private:
  int fd_ = -1;
  test::LineReader answers_;
};

// The complete frames the text driver has printed so far. Its output may reach the file in
// pieces, so a last line without its newline is not read yet.
inline std::vector<Frame> TextFrames(const std::string& path, size_t rows) {
  std::vector<Frame> frames;
  std::string output = test::ReadFile(path);
  output.erase(output.find_last_of('\n') + 1);
  std::istringstream text(output);
  Frame frame;
  bool inside = false;
  for (std::string line; std::getline(text, line);) {
    if (line.rfind("+-", 0) == 0) {
      if (inside && frame.size() == rows) frames.push_back(frame);
      inside = !inside;
      frame.clear();
    } else if (inside && line.size() == kColumns + 2) {
      frame.push_back(line.substr(1, kColumns));
    }
  }
  return frames;
}

// The number after name and a space in LCDd's answer to hello ("cellwid 5"); -1 without one.
inline int HelloValue(const std::string& hello, const std::string& name) {
  const size_t at = hello.find(name + " ");
  return at == std::string::npos ? -1 : std::atoi(hello.c_str() + at + name.size() + 1);
}

inline std::string Padded(std::string text) {
  text.resize(kColumns, ' ');
  return text;
}

// How many of a bar's dots fall in its cell index (counted from where the bar starts).
inline int DotsInCell(int bar_dots, int index, int cell_dots) {
  return std::clamp(bar_dots - index * cell_dots, 0, cell_dots);
}

class LcddFixture : public ::testing::TestWithParam<LcddCase> {
 protected:
  void SetUp() override {
    // Not paced: the screen is compared as soon as LCDd has written it to the pty.
    display_.emplace(ChildProcess::Options{
        .args = {VANTREL_DISPLAY_PROGRAM, "--protocol", GetParam().command_set, "--size",
                 "20x" + std::to_string(GetParam().rows), "--snapshot", Picture(), "--no-pace"}});
    device_ = support::ReadDevice(*display_);
    ASSERT_FALSE(device_.empty());
    StartLcdd();
  }

  void TearDown() override {
    // By pid, LCDd first: its goodbye screen goes to a display that still reads.
    if (lcdd_) lcdd_->Stop();
    if (display_) display_->Stop();
  }

  // Starts LCDd and connects; a port taken in the meantime (the free port is only free when it
  // is chosen) gets LCDd started on another.
  void StartLcdd() {
    std::string errors;
    for (int attempt = 0; attempt < 3; ++attempt) {
      const int port = test::FreeTcpPort();
      const std::string config = WriteConfig(Folder(), port, GetParam(), device_);
      std::vector<std::string> command{VANTREL_LCDD, "-f", "-c", config};
#ifdef VANTREL_STDBUF
      // Line by line, so that each frame reaches the file when it is printed, not 4 KiB later.
      command.insert(command.begin(), {VANTREL_STDBUF, "-oL"});
#endif
      // Its output goes to files: the text driver prints all the time.
      lcdd_.emplace(ChildProcess::Options{
          .args = command, .stdout_file = TextOutput(), .stderr_file = LcddErrors()});
      const auto deadline = Clock::now() + kPatience;
      while (lcdd_->Running() && Clock::now() < deadline) {
        if (client_.Connect(port)) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
      errors += test::ReadFile(LcddErrors());
      lcdd_->Stop();
    }
    FAIL() << "LCDd did not take connections:\n" << errors;
  }

  std::string Folder() const {
    return folder_.path().string();
  }
  std::string Picture() const {
    return Folder() + "/screen.png";
  }
  std::string TextOutput() const {
    return Folder() + "/text.out";
  }
  std::string LcddErrors() const {
    return Folder() + "/LCDd.err";
  }

  void Expect(const std::string& command, const std::string& answer) {
    EXPECT_EQ(client_.Request(command), answer) << command;
  }

  // Waits until the text driver's last two frames both show what shown says. LCDd flushes its
  // drivers in the order they were loaded, the serial driver first, so by the first such frame
  // its bytes are in the pty; the second leaves a frame's time besides.
  Frame WaitForTextFrame(const std::function<bool(const Frame&)>& shown) {
    const auto deadline = Clock::now() + kPatience;
    std::vector<Frame> frames;
    while (Clock::now() < deadline && lcdd_->Running()) {
      frames = TextFrames(TextOutput(), static_cast<size_t>(GetParam().rows));
      if (frames.size() >= 2 && shown(frames.back()) && shown(frames[frames.size() - 2])) {
        return frames.back();
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ADD_FAILURE() << "the text driver never showed the screen; last frame:\n"
                  << (frames.empty() ? "none" : ::testing::PrintToString(frames.back()))
                  << "\nLCDd said:\n"
                  << test::ReadFile(LcddErrors());
    return {};
  }

  // Adds the client's screen s: the title "Vantrel", and text as the string "text" on row 2.
  void AddScreen(const std::string& text) {
    Expect("screen_add s", "success");
    Expect("screen_set s -heartbeat off", "success");
    Expect("widget_add s title title", "success");
    Expect("widget_set s title Vantrel", "success");
    Expect("widget_add s text string", "success");
    Expect("widget_set s text 1 2 {" + text + "}", "success");
  }

  // Keeps the picture of the screen for the README, in the folder the build names.
  void KeepPicture() const {
#ifdef VANTREL_PICTURE_DIR
    std::filesystem::create_directories(VANTREL_PICTURE_DIR);
    std::filesystem::copy_file(
        Picture(), std::string(VANTREL_PICTURE_DIR) + "/display-" + GetParam().command_set + ".png",
        std::filesystem::copy_options::overwrite_existing);
#endif
  }

  // The virtual display's screen now, as text; the picture is written before it is printed.
  Frame DisplayFrame() {
    display_->Signal(SIGUSR1);
    return support::ReadFrame(*display_);
  }

  const test::TemporaryFolder folder_{"vantrel-lcdd"};
  std::optional<ChildProcess> display_;
  std::optional<ChildProcess> lcdd_;
  std::string device_;
  LcddClient client_;
};

// The cells LCDd draws as text are equal in both; the rest are checked by their dots.
inline void ExpectSameText(const Frame& display, const Frame& text,
                           const std::function<bool(int row, int column)>& drawn_as_text) {
  ASSERT_EQ(display.size(), text.size());
  for (int row = 0; row < static_cast<int>(display.size()); ++row) {
    for (int column = 0; column < kColumns; ++column) {
      if (!drawn_as_text(row, column)) continue;
      EXPECT_EQ(support::Cells(display[row]).at(column), std::string(1, text[row][column]))
          << "row " << row + 1 << " column " << column + 1 << "\ndisplay: " << display[row]
          << "\ntext:    " << text[row];
    }
  }
}

// The title's ends are solid blocks: every dot of the font's five columns.
inline void ExpectSolidBlock(const support::Image& picture, CellPosition cell, int cell_dots) {
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < cell_dots; ++x) {
      EXPECT_EQ(support::DotLit(picture, cell, y, x), x >= cell_dots - 5)
          << "block at column " << cell.column + 1 << ", dot " << y << "," << x;
    }
  }
}

}  // namespace vantrel::display::lcdd
