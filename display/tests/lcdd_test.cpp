// LCDd, the display daemon, as a real client of the virtual display. LCDd drives two drivers at
// once: the serial driver of a command set, whose device is the virtual display's pty, and its
// text driver, whose frames on stdout are the screen LCDd believes it shows. A client of the
// test's own draws a title, strings and bars through LCDd's line protocol; the virtual display's
// screen must then equal the text driver's frame cell by cell where LCDd draws text, and the
// dots of the cells where it draws blocks and bars must be those of the bar's length.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <pwd.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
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

namespace vantrel::display {
namespace {

using namespace std::string_literals;

using test::ChildProcess;
using Clock = std::chrono::steady_clock;
using Frame = std::vector<std::string>;

// Generous: the machine may be busy with other builds.
constexpr auto kPatience = std::chrono::seconds(60);
constexpr int kColumns = 20;
constexpr int kRows = 4;

struct LcddCase {
  const char* command_set = "";  // What the virtual display speaks (--protocol).
  const char* driver = "";       // LCDd's driver for it.
  const char* driver_options = "";
};

const LcddCase kCases[] = {
    {.command_set = "mtxorb", .driver = "MtxOrb", .driver_options = "Type=lcd\n"},
    {.command_set = "cfontz", .driver = "CFontz", .driver_options = "NewFirmware=no\n"},
};

void PrintTo(const LcddCase& c, std::ostream* out) {
  *out << c.command_set << " through LCDd's " << c.driver;
}

std::string WriteConfig(const std::string& dir, int port, const LcddCase& c,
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
                      << "Size=20x4\n"
                      << c.driver_options << "[text]\n"
                      << "Size=20x4\n";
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
std::vector<Frame> TextFrames(const std::string& path) {
  std::vector<Frame> frames;
  std::string output = test::ReadFile(path);
  output.erase(output.find_last_of('\n') + 1);
  std::istringstream text(output);
  Frame frame;
  bool inside = false;
  for (std::string line; std::getline(text, line);) {
    if (line.rfind("+-", 0) == 0) {
      if (inside && frame.size() == kRows) frames.push_back(frame);
      inside = !inside;
      frame.clear();
    } else if (inside && line.size() == kColumns + 2) {
      frame.push_back(line.substr(1, kColumns));
    }
  }
  return frames;
}

std::string Padded(std::string text) {
  text.resize(kColumns, ' ');
  return text;
}

// How many of a bar's dots fall in its cell index (counted from where the bar starts).
int DotsInCell(int bar_dots, int index, int cell_dots) {
  return std::clamp(bar_dots - index * cell_dots, 0, cell_dots);
}

class DisplayLcddTest : public ::testing::TestWithParam<LcddCase> {
 protected:
  void SetUp() override {
    // Not paced: the screen is compared as soon as LCDd has written it to the pty.
    display_.emplace(ChildProcess::Options{.args = {VANTREL_DISPLAY_PROGRAM, "--protocol",
                                                    GetParam().command_set, "--snapshot", Picture(),
                                                    "--no-pace"}});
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
      frames = TextFrames(TextOutput());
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
void ExpectSameText(const Frame& display, const Frame& text,
                    const std::function<bool(int row, int column)>& drawn_as_text) {
  ASSERT_EQ(display.size(), text.size());
  for (int row = 0; row < kRows; ++row) {
    for (int column = 0; column < kColumns; ++column) {
      if (!drawn_as_text(row, column)) continue;
      EXPECT_EQ(support::Cells(display[row]).at(column), std::string(1, text[row][column]))
          << "row " << row + 1 << " column " << column + 1 << "\ndisplay: " << display[row]
          << "\ntext:    " << text[row];
    }
  }
}

// The title's ends are solid blocks: every dot of the font's five columns.
void ExpectSolidBlock(const support::Image& picture, CellPosition cell, int cell_dots) {
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < cell_dots; ++x) {
      EXPECT_EQ(support::DotLit(picture, cell, y, x), x >= cell_dots - 5)
          << "block at column " << cell.column + 1 << ", dot " << y << "," << x;
    }
  }
}

TEST_P(DisplayLcddTest, ScreensEqualLcddsOwnView) {
  const std::string hello = client_.Request("hello");
  ASSERT_EQ(hello.rfind("connect LCDproc", 0), 0u) << hello;
  const size_t width_at = hello.find("cellwid ");
  const size_t height_at = hello.find("cellhgt ");
  ASSERT_NE(width_at, std::string::npos) << hello;
  ASSERT_NE(height_at, std::string::npos) << hello;
  const int cell_dots = std::stoi(hello.substr(width_at + 8));
  const int cell_height = std::stoi(hello.substr(height_at + 8));
  ASSERT_EQ(cell_height, 8) << hello;

  const std::string text = std::string("LCDd drives ") + GetParam().command_set;
  const std::string last_row = "Row 4: 0-9 .,:;+*/?=";
  const int bar_dots = 7 * cell_dots + 2;
  Expect("screen_add s", "success");
  Expect("screen_set s -heartbeat off", "success");
  Expect("widget_add s title title", "success");
  Expect("widget_set s title Vantrel", "success");
  Expect("widget_add s text string", "success");
  Expect("widget_set s text 1 2 {" + text + "}", "success");
  Expect("widget_add s last string", "success");
  Expect("widget_set s last 1 4 {" + last_row + "}", "success");
  Expect("widget_add s bar hbar", "success");
  Expect("widget_set s bar 1 3 "s + std::to_string(bar_dots), "success");

  {
    SCOPED_TRACE("title, strings and a horizontal bar");
    const Frame lcdd_view = WaitForTextFrame([&](const Frame& frame) {
      return frame[1] == Padded(text) && frame[3] == Padded(last_row) && frame[2][0] == '-';
    });
    ASSERT_FALSE(lcdd_view.empty());
    const Frame display = DisplayFrame();
    const support::Image picture = support::ReadPng(Picture());
    ASSERT_GT(picture.width, 0);
    const int bar_cells = (bar_dots + cell_dots - 1) / cell_dots;
    // LCDd's text driver draws its own length of '-' for the bar.
    auto bar_cell = [&](int row, int column) {
      return row == 2 && (column < bar_cells || lcdd_view[2][column] == '-');
    };
    auto block = [&](int row, int column) { return row == 0 && lcdd_view[0][column] == '#'; };
    ExpectSameText(display, lcdd_view, [&](int row, int column) {
      return !bar_cell(row, column) && !block(row, column);
    });
    for (int column = 0; column < kColumns; ++column) {
      if (block(0, column)) ExpectSolidBlock(picture, {0, column}, cell_dots);
      if (!bar_cell(2, column)) continue;
      // Lit from the left as far as the bar reaches; the bottom dot row is the bars' gap on
      // some modules, so it is not looked at.
      const int lit = DotsInCell(bar_dots, column, cell_dots);
      for (int y = 0; y < 7; ++y) {
        for (int x = 0; x < cell_dots; ++x) {
          EXPECT_EQ(support::DotLit(picture, {2, column}, y, x), x < lit)
              << "bar at column " << column + 1 << ", dot " << y << "," << x;
        }
      }
    }
  }

  const std::string new_text = "and a vertical bar";
  const int column_dots = cell_height + 5;
  Expect("widget_del s bar", "success");
  Expect("widget_set s text 1 2 {" + new_text + "}", "success");
  Expect("widget_add s column vbar", "success");
  Expect("widget_set s column 20 4 "s + std::to_string(column_dots), "success");

  {
    SCOPED_TRACE("a vertical bar");
    const Frame lcdd_view = WaitForTextFrame([&](const Frame& frame) {
      return frame[1] == Padded(new_text) && frame[2][0] == ' ' && frame[2][kColumns - 1] == '|' &&
             frame[3][kColumns - 1] == '|';
    });
    ASSERT_FALSE(lcdd_view.empty());
    const Frame display = DisplayFrame();
    const support::Image picture = support::ReadPng(Picture());
    ASSERT_GT(picture.width, 0);
    const int column_cells = (column_dots + cell_height - 1) / cell_height;
    auto column_cell = [&](int row, int column) {
      return column == kColumns - 1 &&
             (kRows - 1 - row < column_cells || lcdd_view[row][column] == '|');
    };
    auto block = [&](int row, int column) { return row == 0 && lcdd_view[0][column] == '#'; };
    ExpectSameText(display, lcdd_view, [&](int row, int column) {
      return !column_cell(row, column) && !block(row, column);
    });
    for (int row = 0; row < kRows; ++row) {
      if (!column_cell(row, kColumns - 1)) continue;
      // Lit from the bottom as far as the bar reaches, in the cell's rightmost dot column.
      const int lit = DotsInCell(column_dots, kRows - 1 - row, cell_height);
      for (int y = 0; y < 8; ++y) {
        EXPECT_EQ(support::DotLit(picture, {row, kColumns - 1}, y, cell_dots - 1), y >= 8 - lit)
            << "column bar in row " << row + 1 << ", dot row " << y;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(CommandSets, DisplayLcddTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<LcddCase>& info) {
                           return std::string(info.param.command_set);
                         });

}  // namespace
}  // namespace vantrel::display
