// The vantrel-display program on a real pseudo-terminal: senders open its device and write.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "display_output.h"
#include "support/child_process.h"
#include "support/port_map.h"
#include "support/ser2net_server.h"
#include "support/temporary_folder.h"
#include "support/trace_reader.h"

namespace vantrel::display {
namespace {

using support::ReadDevice;
using support::ReadFrame;
using test::ChildProcess;
using test::ReadFile;

// Opens the device as a sender would, writes, and closes it.
void Send(const std::string& device, const std::string& bytes) {
  const int fd = open(device.c_str(), O_WRONLY | O_NOCTTY);
  ASSERT_GE(fd, 0) << device;
  ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  close(fd);
}

class DisplayEndToEndTest : public ::testing::Test {
 protected:
  const test::TemporaryFolder folder_{"vantrel-display"};
  const std::string dir_ = folder_.path().string();
};

TEST_F(DisplayEndToEndTest, SendersOpenTheDeviceRepeatedlyAndTheScreenIsSnapshot) {
  const std::string snapshot = dir_ + "/screen.txt";
  // The idle time only ends the run; it leaves a busy machine time to write the bytes.
  ChildProcess display({.args = {VANTREL_DISPLAY_PROGRAM, "--size", "20x2", "--snapshot", snapshot,
                                 "--exit-after-idle", "3"}});
  const std::string device = ReadDevice(display);
  ASSERT_EQ(device.rfind("/dev/pts/", 0), 0u) << device;

  // A line feed arrives as it was sent (no carriage return added): "b" keeps its column.
  Send(device,
       "\x0c"
       "a\nb");
  Send(device,
       "\x10\x57"
       "c");  // Position row 2, column 4 of 20.
  Send(device,
       "\x10\x4f"
       "Z");  // Row 1, column 16.

  const std::string expected =
      "+--------------------+\n"
      "|a              Z    |\n"
      "| b c                |\n"
      "+--------------------+\n";
  EXPECT_EQ(display.Wait(), 0) << display.ReadStderr();
  // The printed screen is followed by the line's settings, which the senders left as they were.
  EXPECT_EQ(display.ReadStdout(), expected + "line 38400 8N1, module takes any rate\n");
  EXPECT_EQ(ReadFile(snapshot), expected);
}

TEST_F(DisplayEndToEndTest, StopSignalWritesTheSnapshotAndRemovesTheLink) {
  const std::string snapshot = dir_ + "/screen.png";
  const std::string link = dir_ + "/port";
  ChildProcess display({.args = {VANTREL_DISPLAY_PROGRAM, "--link", link, "--snapshot", snapshot}});
  const std::string device = ReadDevice(display);
  ASSERT_FALSE(device.empty());
  EXPECT_EQ(std::filesystem::read_symlink(link).string(), device);
  Send(link, "through the link");

  display.Signal(SIGTERM);
  EXPECT_EQ(display.Wait(), 0) << display.ReadStderr();
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(link)));
  const std::string png = ReadFile(snapshot);
  ASSERT_GT(png.size(), 8u);
  EXPECT_EQ(png.substr(1, 3), "PNG");
}

TEST_F(DisplayEndToEndTest, TheTraceShowsWhatArrivedAndWhatTheModuleDidWithIt) {
  const std::string trace_path = dir_ + "/trace.log";
  ChildProcess display({.args = {VANTREL_DISPLAY_PROGRAM, "--trace", trace_path}});
  const std::string device = ReadDevice(display);
  ASSERT_FALSE(device.empty());
  Send(device, "\x0cHi\r\n\x10\x57x");
  display.Signal(SIGTERM);
  EXPECT_EQ(display.Wait(), 0) << display.ReadStderr();

  const test::ReadTrace trace = test::ReadTraceFile(trace_path);
  EXPECT_EQ(trace.malformed, std::vector<std::string>());
  EXPECT_EQ(trace.dumped, "\x0cHi\r\n\x10\x57x");
  // However the line cut the bytes into pieces, each is noted as it arrived, then what it did.
  std::vector<std::string> effects;
  for (const std::string& event : trace.events) {
    if (event.rfind("received ", 0) != 0) effects.push_back(event);
  }
  EXPECT_EQ(effects,
            (std::vector<std::string>{"device " + device, "command clear: 0c", "text \"Hi\"",
                                      "command carriage return: 0d", "command line feed: 0a",
                                      "command position: 10 57", "text \"x\""}));
}

TEST_F(DisplayEndToEndTest, AnUnopenableTraceIsAnErrorBeforeTheDeviceIsMade) {
  ChildProcess display(
      {.args = {VANTREL_DISPLAY_PROGRAM, "--trace", dir_ + "/no-such-folder/trace.log"}});
  EXPECT_EQ(display.Wait(), 1);
  EXPECT_EQ(display.ReadStdout(), "");
  EXPECT_EQ(display.ReadStderr(), "vantrel display: cannot open trace file " + dir_ +
                                      "/no-such-folder/trace.log: No such file or directory\n");
}

// Waits up to 10 s for the display's link to appear; returns whether it did.
bool AwaitLink(const std::string& link) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!std::filesystem::is_symlink(link)) {
    if (std::chrono::steady_clock::now() > give_up) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// Bytes waiting to be read from the device, as a sender that reads its port would get them.
std::string ReadableFromTheDevice(const std::string& device) {
  const int fd = open(device.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return "cannot open " + device;
  char buffer[256];
  const ssize_t count = read(fd, buffer, sizeof buffer);
  close(fd);
  return count > 0 ? std::string(buffer, static_cast<size_t>(count)) : "";
}

// Started with a standard descriptor closed (by a service manager, a careless script), the
// display takes /dev/null for it: the device is not given that number, so none of the display's
// output goes to the senders, and the run goes as usual.
TEST_F(DisplayEndToEndTest, RunsWithAStandardDescriptorClosed) {
  const char* closings[] = {"<&-", ">&-", "2>&-"};
  for (const char* closing : closings) {
    SCOPED_TRACE(closing);
    const std::string link = dir_ + "/port";
    const std::string snapshot = dir_ + "/screen.txt";
    ChildProcess display({.args = {"/bin/sh", "-c", std::string("exec \"$0\" \"$@\" ") + closing,
                                   VANTREL_DISPLAY_PROGRAM, "--size", "20x2", "--link", link,
                                   "--snapshot", snapshot}});
    ASSERT_TRUE(AwaitLink(link));
    const std::string device = std::filesystem::read_symlink(link).string();
    Send(link, "hello");
    // Once a requested snapshot shows the text, the display has announced its device and
    // printed a screen: none of that may have gone into the device.
    const std::string shown = "+--------------------+\n|hello               |\n";
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (ReadFile(snapshot).substr(0, shown.size()) != shown &&
           std::chrono::steady_clock::now() < give_up) {
      display.Signal(SIGUSR1);
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(ReadableFromTheDevice(device), "");
    EXPECT_EQ(display.Stop(), 0) << display.ReadStderr();
    EXPECT_EQ(ReadFile(snapshot).substr(0, shown.size()), shown);
  }
}

// A reader of the output that stops reading (a full pipe) keeps the display from neither its
// stop nor its snapshot: SIGTERM ends it at once (0.5 s at most; a busy machine is given 5 s).
TEST_F(DisplayEndToEndTest, StopsWithItsSnapshotWhileNobodyReadsItsOutput) {
  const std::string fifo = dir_ + "/output";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  fcntl(reader, F_SETPIPE_SZ, 4096);  // Full after a few screens.
  const std::string link = dir_ + "/port";
  const std::string snapshot = dir_ + "/screen.txt";
  ChildProcess display(
      {.args = {VANTREL_DISPLAY_PROGRAM, "--size", "20x2", "--link", link, "--snapshot", snapshot},
       .stdout_file = fifo});
  ASSERT_TRUE(AwaitLink(link));
  Send(link, "still here");
  // Each request prints the screen into the pipe until it is full.
  for (int request = 0; request < 60; ++request) {
    display.Signal(SIGUSR1);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  const auto stop = std::chrono::steady_clock::now();
  display.Signal(SIGTERM);
  while (display.Running() && std::chrono::steady_clock::now() < stop + std::chrono::seconds(5)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_FALSE(display.Running()) << "still running 5 s after SIGTERM";
  EXPECT_EQ(display.Stop(), 0) << display.ReadStderr();
  EXPECT_EQ(ReadFile(snapshot).substr(23, 22), "|still here          |");
  close(reader);
}

// A service user that is not the display's opens the device when the display gives it to the
// user's group, and is refused otherwise (the system's mode admits the display's user alone).
TEST_F(DisplayEndToEndTest, GivesTheDeviceToAGroupForAServiceUser) {
  if (geteuid() != 0 || !std::filesystem::exists("/usr/bin/setpriv")) {
    GTEST_SKIP() << "needs root and setpriv to act as another user";
  }
  struct Case {
    std::vector<std::string> options;
    bool opened;
  };
  const Case cases[] = {
      {{"--group", "dialout", "--mode", "0660"}, true},
      {{}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.opened ? "given to the group" : "as the system made it");
    std::vector<std::string> args{VANTREL_DISPLAY_PROGRAM, "--size", "20x2", "--no-pace"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    ChildProcess display({.args = args});
    const std::string device = ReadDevice(display);
    ASSERT_FALSE(device.empty());
    // nobody, with dialout as its one supplementary group.
    ChildProcess writer(
        {.args = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--groups=dialout",
                  "/bin/sh", "-c", "printf served > \"$0\"", device}});
    EXPECT_EQ(writer.Wait() == 0, c.opened) << writer.ReadStderr();
    display.Signal(SIGUSR1);
    const std::vector<std::string> screen = ReadFrame(display);
    ASSERT_EQ(screen.size(), 2u);
    EXPECT_EQ(screen[0] == "served              ", c.opened) << screen[0];
    EXPECT_EQ(display.Stop(), 0) << display.ReadStderr();
  }
}

// A display killed with SIGKILL leaves its link behind; the next display on that link replaces
// it. A link to anything but a pseudo-terminal that is gone is still refused.
TEST_F(DisplayEndToEndTest, ReplacesTheLinkOfAKilledDisplayOnly) {
  // A killed display leaves its link to a pseudo-terminal number that is free again. Another
  // program that opens a terminal meanwhile may take that number, and then the link rightly
  // stays: such an attempt shows nothing and is made again with a link of its own.
  std::optional<ChildProcess> next;
  std::string link;
  std::string device;
  for (int attempt = 0; attempt < 5 && device.empty(); ++attempt) {
    link = dir_ + "/port" + std::to_string(attempt);
    {
      ChildProcess killed({.args = {VANTREL_DISPLAY_PROGRAM, "--link", link}});
      ASSERT_FALSE(ReadDevice(killed).empty());
      killed.Signal(SIGKILL);
      killed.Wait();
    }
    ASSERT_TRUE(std::filesystem::is_symlink(link));
    next.emplace(ChildProcess::Options{.args = {VANTREL_DISPLAY_PROGRAM, "--link", link}});
    device = ReadDevice(*next);
    if (device.empty()) {
      const std::string err = next->ReadStderr();
      next.reset();
      ASSERT_TRUE(std::filesystem::exists(link)) << "refused a link to nothing: " << err;
    }
  }
  ASSERT_FALSE(device.empty()) << "another program took the number every time";
  EXPECT_EQ(std::filesystem::read_symlink(link).string(), device);
  Send(link, "x");

  // What stands at the path otherwise stays: a link to a live pseudo-terminal (the running
  // display's), to a file, a file, a link to a pseudo-terminal number that is no number.
  const std::string file = dir_ + "/file";
  std::ofstream(file) << "x";
  struct Case {
    std::string target;  // empty: a plain file at the path
  };
  const Case cases[] = {{device}, {file}, {""}, {"/dev/pts/ptmx"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    const std::string path = dir_ + "/taken";
    std::filesystem::remove(path);
    if (c.target.empty()) {
      std::ofstream(path) << "x";
    } else {
      std::filesystem::create_symlink(c.target, path);
    }
    ChildProcess refused(
        {.args = {VANTREL_DISPLAY_PROGRAM, "--link", path, "--exit-after-idle", "5"}});
    EXPECT_EQ(refused.Wait(), 1);
    const std::string err = refused.ReadStderr();
    EXPECT_NE(err.find("cannot link " + path + ": File exists"), std::string::npos) << err;
    if (!c.target.empty()) {
      EXPECT_EQ(std::filesystem::read_symlink(path).string(), c.target);
    }
  }
  EXPECT_EQ(next->Stop(), 0) << next->ReadStderr();
}

TEST_F(DisplayEndToEndTest, RefusesWhatItCannotDo) {
  const std::string taken = dir_ + "/taken";
  std::ofstream(taken) << "x";
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  const Case cases[] = {
      {{"--size", "30x2"}, "unsupported size 30x2; choose one of 16x2, 20x2, 20x4, 40x2, 40x4"},
      {{"--snapshot", dir_ + "/screen.bmp"}, "must end in .txt or .png"},
      {{"--exit-after-idle", "0"}, "--exit-after-idle"},
      {{"--link", taken, "--exit-after-idle", "5"}, "cannot link " + taken},
      {{"--snapshot", dir_ + "/missing/screen.txt", "--exit-after-idle", "5"},
       "cannot write " + dir_ + "/missing/screen.txt: No such file or directory"},
      {{"--snapshot", dir_, "--exit-after-idle", "5"}, "must end in .txt or .png"},
      {{"--protocol", "hd44780"},
       "unknown protocol hd44780; choose one of vantrel, mtxorb, cfontz"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args{VANTREL_DISPLAY_PROGRAM};
    args.insert(args.end(), c.args.begin(), c.args.end());
    ChildProcess display({.args = args});
    EXPECT_NE(display.Wait(), 0) << c.message;
    EXPECT_NE(display.ReadStderr().find(c.message), std::string::npos) << c.message;
    // Refused before the display started: no device was offered.
    EXPECT_EQ(display.ReadStdout().find("VANTREL_COM1="), std::string::npos) << c.message;
  }
  EXPECT_EQ(ReadFile(taken), "x");
}

// Another command set, and a snapshot on SIGUSR1 while the display goes on.
TEST_F(DisplayEndToEndTest, SpeaksTheChosenCommandSetAndSnapshotsOnRequest) {
  const std::string snapshot = dir_ + "/screen.txt";
  // Not paced, so that the snapshot right after the writes shows them all.
  ChildProcess display({.args = {VANTREL_DISPLAY_PROGRAM, "--protocol", "cfontz", "--size", "16x2",
                                 "--snapshot", snapshot, "--no-pace"}});
  EXPECT_EQ(display.ReadLine().value_or("").rfind("vantrel display 16x2 cfontz on /dev/pts/", 0),
            0u);
  const std::string device = ReadDevice(display);
  ASSERT_FALSE(device.empty());

  // Form feed, text, then the position command (column 2, row 1) and more text.
  Send(device,
       "\x0cHello\x11\x02\x01"
       "cfontz");
  display.Signal(SIGUSR1);
  const std::vector<std::string> expected{"Hello           ", "  cfontz        "};
  EXPECT_EQ(ReadFrame(display), expected);
  EXPECT_EQ(ReadFile(snapshot),
            "+----------------+\n|Hello           |\n|  cfontz        |\n+----------------+\n");

  Send(device,
       "\x0c"
       "bye");
  EXPECT_EQ(display.Stop(), 0) << display.ReadStderr();
  EXPECT_NE(display.ReadStdout().find("|bye             |"), std::string::npos);
}

TEST_F(DisplayEndToEndTest, ListsTheCommandSets) {
  ChildProcess display({.args = {VANTREL_DISPLAY_PROGRAM, "--protocol", "list"}});
  EXPECT_EQ(display.Wait(), 0) << display.ReadStderr();
  std::string list = "\n";
  list += display.ReadStdout();
  // Each with the LCDd driver (and its Type) that speaks it, but for the default set.
  const char* const sets[][2] = {
      {"vantrel ", ""},
      {"mtxorb ", "MtxOrb"},
      {"cfontz ", "CFontz"},
      {"epson ", "serialPOS, Type=Epson"},
      {"aedex ", "serialPOS, Type=AEDEX"},
      {"noritake ", "serialVFD, Type=2"},
      {"futaba ", "serialVFD, Type=3"},
  };
  for (const auto& [name, driver] : sets) {
    const size_t at = list.find(std::string("\n") + name);
    ASSERT_NE(at, std::string::npos) << name << " in " << list;
    const std::string line = list.substr(at + 1, list.find('\n', at + 1) - at - 1);
    if (*driver) {
      EXPECT_NE(line.find(std::string("LCDd driver ") + driver), std::string::npos) << line;
    }
  }
  EXPECT_EQ(std::count(list.begin(), list.end(), '\n'), 8) << list;
}

// The whole road: the codes are translated and written through the serial channel to the port
// that VANTREL_COM1 maps to the display, by the library (through send-text) and by the
// command-line sender, with the display run as the subcommand of vantrel.
TEST_F(DisplayEndToEndTest, SendersShowOnTheDisplay) {
  const std::vector<std::string> senders[] = {
      {VANTREL_SEND_TEXT_PROGRAM, "1", "9600"},
      {VANTREL_PROGRAM, "send", "-p", "1", "-b", "9600"},
  };
  for (const auto& sender_args : senders) {
    SCOPED_TRACE(sender_args[0]);
    const std::string snapshot = dir_ + "/screen.txt";
    ChildProcess display(
        {.args = {VANTREL_PROGRAM, "display", "--snapshot", snapshot, "--exit-after-idle", "3"}});
    const std::string device = ReadDevice(display);
    ASSERT_FALSE(device.empty());

    std::vector<std::string> args = sender_args;
    args.push_back("<CLS>Vantrel<QDA_LINE2>line 2<POSITION,_40>x<QDA_LINE4><UL_CURSOR>");
    ChildProcess sender({.args = args, .environment = test::PortEnvironment({{1, device}})});
    EXPECT_EQ(sender.Wait(), 0) << sender.ReadStderr();

    const std::string expected =
        "+--------------------+\n"
        "|Vantrel             |\n"
        "|line 2              |\n"
        "|x                   |\n"
        "|                    |\n"
        "+--------------------+\n";
    EXPECT_EQ(display.Wait(), 0) << display.ReadStderr();
    EXPECT_EQ(ReadFile(snapshot), expected);
  }
}

// The display on another machine: ser2net serves its pseudo-terminal over RFC 2217, and the
// command-line sender writes to that address. The screen is asked for (SIGUSR1) until it shows
// the text, as the sender ends before the display has drawn it.
TEST_F(DisplayEndToEndTest, ReachedThroughSer2net) {
  ChildProcess display({.args = {VANTREL_PROGRAM, "display", "--size", "20x2"}});
  const std::string device = ReadDevice(display);
  ASSERT_FALSE(device.empty());
  test::Ser2netServer server({{test::Ser2netServer::Protocol::kRfc2217, device}});

  ChildProcess sender({.args = {VANTREL_PROGRAM, "send", "--device", server.Address(0), "-b",
                                "2400", "<CLS>Vantrel<QDA_LINE2>over ser2net"}});
  EXPECT_EQ(sender.Wait(), 0) << sender.ReadStderr();

  const std::vector<std::string> expected{"Vantrel             ", "over ser2net        "};
  std::vector<std::string> screen;
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  do {
    display.Signal(SIGUSR1);
    screen = ReadFrame(display);
  } while (!screen.empty() && screen != expected && std::chrono::steady_clock::now() < give_up);
  EXPECT_EQ(screen, expected);
  EXPECT_EQ(display.Stop(), 0) << display.ReadStderr();
}

}  // namespace
}  // namespace vantrel::display
