// vantrel send --follow: a port held open while the input comes a piece at a time, and with
// --reconnect a port that goes away and comes back. The program runs as its own process; the
// test writes its standard input piece by piece and reads the device meanwhile.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/child_process.h"
#include "support/eventually.h"
#include "support/port_map.h"
#include "support/pty_pair.h"
#include "support/ser2net_server.h"
#include "support/temporary_folder.h"

namespace {

using namespace std::string_literals;
using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using std::chrono::seconds;
using vantrel::test::ChildProcess;
using vantrel::test::Eventually;
using vantrel::test::PtyPair;
using vantrel::test::Ser2netServer;

// How often a path is opened, as inotify sees it (the test's own opens before the count began
// do not count).
class OpenCounter {
 public:
  explicit OpenCounter(const std::string& path) : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    EXPECT_NE(inotify_add_watch(fd_, path.c_str(), IN_OPEN), -1) << path;
  }
  ~OpenCounter() { close(fd_); }
  int Count() {
    alignas(inotify_event) char buffer[4096];
    for (;;) {
      const ssize_t count = read(fd_, buffer, sizeof buffer);
      if (count <= 0) return opens_;
      for (ssize_t at = 0; at < count;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        if (event->mask & IN_OPEN) ++opens_;
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
    }
  }

 private:
  int fd_;
  int opens_ = 0;
};

// vantrel send --follow DEVICE with options, its standard input open for the test's pieces and
// its standard error in a file that the test can read while it runs.
class Follower {
 public:
  // file: the input, as -f FILE (with watch, as --watch FILE); standard input when empty.
  Follower(const std::string& device, std::vector<std::string> options,
           const std::string& file = "", bool watch = false) {
    std::vector<std::string> args = {VANTREL_PROGRAM, "send", "--device", device};
    if (!watch) args.push_back("--follow");
    args.insert(args.end(), options.begin(), options.end());
    if (watch) {
      args.insert(args.end(), {"--watch", file});
    } else if (file.empty()) {
      args.push_back("-");
    } else {
      args.insert(args.end(), {"-f", file});
    }
    process_ = std::make_unique<ChildProcess>(ChildProcess::Options{
        .args = args, .keep_input_open = true, .stderr_file = (folder_.path() / "err").string()});
  }
  ChildProcess& process() { return *process_; }
  void Write(std::string_view piece) { process_->WriteInput(piece); }
  std::string Err() const {
    std::ifstream file(folder_.path() / "err");
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
  }
  bool ErrSays(const std::string& words) {
    return Eventually([&] { return Err().find(words) != std::string::npos; });
  }

 private:
  vantrel::test::TemporaryFolder folder_{"vantrel-follow"};
  std::unique_ptr<ChildProcess> process_;
};

TEST(SendFollowTest, EachLineArrivesAsItIsWrittenThroughOneOpen) {
  PtyPair device({.raw = true});
  OpenCounter opens(device.path());
  Follower follower(device.path(), {"-b", "9600"});
  std::vector<double> latencies;
  for (int line = 0; line < 20; ++line) {
    const std::string text = "line " + std::to_string(line) + "<13>\n";
    const std::string expected = "line " + std::to_string(line) + "\r\n";
    const auto written = Clock::now();
    follower.Write(text);
    EXPECT_EQ(device.Read(expected.size()), expected);
    latencies.push_back(std::chrono::duration<double, std::milli>(Clock::now() - written).count());
  }
  follower.process().CloseInput();
  EXPECT_EQ(follower.process().Wait(), 0) << follower.Err();
  EXPECT_EQ(follower.Err(), "");
  EXPECT_EQ(opens.Count(), 1);
  std::sort(latencies.begin(), latencies.end());
  std::cout << "line to device: median " << latencies[latencies.size() / 2] << " ms, longest "
            << latencies.back() << " ms\n";
  // The bound is loose for a busy machine; the median shows what a line takes.
  EXPECT_LT(latencies[latencies.size() / 2], 1000.0);
}

// A code that comes in two writes is sent whole; what comes without a newline goes when the input
// pauses; with --drop-newline a line goes without its newline.
TEST(SendFollowTest, PiecesNeverCutACode) {
  struct Case {
    const char* name;
    std::vector<std::string> options;
    std::vector<std::string> writes;  // each written after the one before has arrived or paused
    std::string expected;
  };
  const Case cases[] = {
      {"a code in two writes", {}, {"<CL", "S>one\n"}, "\x0cone\n"},
      {"a screen without a newline",
       {},
       {"<CLS>12:00"},
       "\x0c"
       "12:00"},
      {"an unfinished code at the end of the input", {}, {"ab<CL"}, "ab<CL"},
      {"--drop-newline", {"--drop-newline"}, {"a\n", "\n", "b<13>\n"}, "ab\r"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PtyPair device({.raw = true});
    Follower follower(device.path(), c.options);
    for (const std::string& write : c.writes) {
      follower.Write(write);
      std::this_thread::sleep_for(milliseconds(200));  // longer than the pause that sends
    }
    follower.process().CloseInput();
    EXPECT_EQ(device.Read(c.expected.size()), c.expected);
    EXPECT_EQ(follower.process().Wait(), 0) << follower.Err();
  }
}

TEST(SendFollowTest, WithoutReconnectALostDeviceEndsTheRun) {
  auto device = std::make_unique<PtyPair>(PtyPair::Options{.raw = true});
  Follower follower(device->path(), {});
  follower.Write("first\n");
  EXPECT_EQ(device->Read(6), "first\n");
  const std::string path = device->path();
  device.reset();
  follower.Write("second\n");
  EXPECT_EQ(follower.process().Wait(), 10);
  EXPECT_EQ(follower.Err(),
            "vantrel: " + path + ": device gone (Input/output error); 0 of 7 bytes were taken\n");
}

// The device behind a link goes away, and a new one comes at the same link, as a display's
// --link does: the piece written while it was gone is reported and not sent, and the pieces
// after its return arrive at the new one.
TEST(SendFollowTest, WithReconnectTheRunGoesOnWhenTheDeviceComesBack) {
  const vantrel::test::TemporaryFolder folder("vantrel-follow");
  const std::filesystem::path link = folder.path() / "display";
  auto first = std::make_unique<PtyPair>(PtyPair::Options{.raw = true});
  std::filesystem::create_symlink(first->path(), link);
  Follower follower(link.string(), {"--reconnect"});
  follower.Write("one\n");
  EXPECT_EQ(first->Read(4), "one\n");

  first.reset();
  std::filesystem::remove(link);
  follower.Write("lost\n");
  EXPECT_TRUE(follower.ErrSays("waiting for it to come back"));

  PtyPair second({.raw = true});
  std::filesystem::create_symlink(second.path(), link);
  EXPECT_TRUE(follower.ErrSays("open again"));
  follower.Write("two\n");
  follower.process().CloseInput();
  EXPECT_EQ(second.Read(4), "two\n");
  EXPECT_EQ(follower.process().Wait(), 0) << follower.Err();
  const std::string err = follower.Err();
  EXPECT_EQ(err, "vantrel: " + link.string() +
                     ": device gone (Input/output error); 0 of 5 bytes were taken\n"
                     "vantrel: " +
                     link.string() +
                     ": the rest of that piece is not sent; waiting for it to come back\n"
                     "vantrel: " +
                     link.string() + ": open again\n")
      << err;
}

// A clock that ticks every 100 ms through an outage of two seconds: once the device is back,
// the newest tick arrives at once and at most a couple of those written while it was away; the
// run says how many it dropped. With --every-piece all of them arrive, oldest first.
TEST(SendFollowTest, WithReconnectTheNewestScreenWinsAfterAnOutage) {
  for (const bool every_piece : {false, true}) {
    SCOPED_TRACE(every_piece ? "--every-piece" : "newest only");
    const vantrel::test::TemporaryFolder folder("vantrel-follow");
    const std::filesystem::path link = folder.path() / "display";
    auto first = std::make_unique<PtyPair>(PtyPair::Options{.raw = true});
    std::filesystem::create_symlink(first->path(), link);
    std::vector<std::string> options = {"--reconnect"};
    if (every_piece) options.push_back("--every-piece");
    Follower follower(link.string(), options);
    std::atomic<int> ticks = 0;
    std::atomic<int> last_tick = 1'000'000;  // the clock stops after writing it
    std::thread clock([&] {
      while (ticks <= last_tick) {
        follower.Write("tick " + std::to_string(ticks.load()) + "\n");
        ++ticks;
        std::this_thread::sleep_for(milliseconds(100));
      }
    });
    // The next tick may come in the same read when the machine is busy.
    EXPECT_TRUE(first->ReadUntilSeen("tick 0\n").starts_with("tick 0\n"));
    first.reset();
    std::filesystem::remove(link);
    EXPECT_TRUE(follower.ErrSays("waiting for it to come back"));
    const int lost_at = ticks;
    std::this_thread::sleep_for(seconds(2));
    PtyPair second({.raw = true});
    const int back_at = ticks;
    last_tick = back_at + 1;
    std::filesystem::create_symlink(second.path(), link);
    // Everything up to the first tick written after the return.
    const std::string arrived = second.ReadThrough("tick " + std::to_string(back_at + 1) + "\n");
    clock.join();
    follower.process().CloseInput();
    EXPECT_EQ(follower.process().Wait(), 0) << follower.Err();
    std::vector<int> arrived_ticks;
    const std::regex tick("tick (\\d+)\n");
    for (auto it = std::sregex_iterator(arrived.begin(), arrived.end(), tick);
         it != std::sregex_iterator(); ++it) {
      arrived_ticks.push_back(std::stoi((*it)[1]));
    }
    ASSERT_FALSE(arrived_ticks.empty()) << arrived;
    const auto stale = std::count_if(arrived_ticks.begin(), arrived_ticks.end(),
                                     [&](int t) { return t < back_at - 1; });
    std::cout << (every_piece ? "--every-piece" : "newest only") << ": " << stale
              << " stale ticks arrived after an outage of " << back_at - lost_at << " ticks\n";
    if (every_piece) {
      EXPECT_GE(stale, back_at - lost_at - 2) << arrived;
      EXPECT_TRUE(std::is_sorted(arrived_ticks.begin(), arrived_ticks.end())) << arrived;
    } else {
      EXPECT_LE(stale, 2) << arrived;
      EXPECT_NE(follower.Err().find(" dropped while the port was away\n"), std::string::npos)
          << follower.Err();
    }
  }
}

TEST(SendFollowTest, WithReconnectARestartedServerIsOpenedAgain) {
  PtyPair device({.raw = true});
  Ser2netServer server({{Ser2netServer::Protocol::kRfc2217, device.path()}});
  Follower follower(server.Address(0), {"--reconnect", "-b", "2400"});
  follower.Write("one\n");
  EXPECT_EQ(device.Read(4), "one\n");
  server.Kill();
  // The loss shows at the next write, or at a later one once the kernel has the reset; a line
  // that the program reads after its return goes to the server started again.
  for (int i = 0; i < 20; ++i) {
    follower.Write("lost\n");
    if (Eventually([&] { return follower.Err().find("waiting") != std::string::npos; },
                   seconds(2))) {
      break;
    }
  }
  EXPECT_TRUE(follower.ErrSays("waiting for it to come back"));
  server.Restart();
  EXPECT_TRUE(follower.ErrSays("open again"));
  follower.Write("two\n");
  follower.process().CloseInput();
  const std::string arrived = device.ReadThrough("two\n");
  EXPECT_TRUE(std::regex_match(arrived, std::regex("(lost\n)*two\n"))) << arrived;
  EXPECT_EQ(follower.process().Wait(), 0) << follower.Err();
}

// A server that stops answering (SIGSTOP) is a port gone away: its write times out, saying how
// many bytes the port took, and the run waits for the server to answer again.
TEST(SendFollowTest, WithReconnectAFrozenServerIsWaitedOut) {
  PtyPair device({.raw = true});
  Ser2netServer server({{Ser2netServer::Protocol::kRfc2217, device.path()}});
  Follower follower(server.Address(0), {"--reconnect", "-b", "9600"});
  follower.Write("one\n");
  EXPECT_EQ(device.Read(4), "one\n");
  // The device having the bytes does not say that the server's answer has reached the sender:
  // the write that times out is "one\n" when the stop comes before that answer, else "frozen\n".
  kill(server.pid(), SIGSTOP);
  follower.Write("frozen\n");
  EXPECT_TRUE(follower.ErrSays("waiting for it to come back"));
  EXPECT_TRUE(std::regex_search(
      follower.Err(),
      std::regex(": write timed out; the port took ([0-4] of 4|[0-7] of 7) bytes\n")))
      << follower.Err();
  kill(server.pid(), SIGCONT);
  EXPECT_TRUE(follower.ErrSays("open again"));
  follower.Write("two\n");
  follower.process().CloseInput();
  const std::string arrived = device.ReadThrough("two\n");
  EXPECT_TRUE(std::regex_match(arrived, std::regex("(frozen\n)?two\n"))) << arrived;
  EXPECT_EQ(follower.process().Wait(), 0) << follower.Err();
}

// A device that takes nothing: the write's bound still ends the run, and so does a stop.
TEST(SendFollowTest, AStopEndsARunThatWaitsForAStalledDevice) {
  PtyPair device({.raw = true});
  device.Fill('x');
  Follower follower(device.path(), {"--reconnect"});
  follower.Write("stalled\n");
  std::this_thread::sleep_for(milliseconds(300));
  follower.process().Signal(SIGINT);
  EXPECT_EQ(follower.process().Wait(), 130);
  EXPECT_EQ(follower.Err(), "vantrel: interrupted: 0 of 8 bytes sent\n");
}

// Appends text to the file at path.
void Append(const std::filesystem::path& path, std::string_view text) {
  std::ofstream(path, std::ios::app | std::ios::binary) << text << std::flush;
}

// Whether the follower has opened its port: it opens its input first, so a file it follows is
// open (and positioned) by then.
bool PortOpened(OpenCounter& opens) {
  return Eventually([&] { return opens.Count() >= 1; });
}

// A file is followed as it grows, from its end at the start (a service that starts again does
// not replay the file's past) or with --from-start from its first byte, until a stop.
TEST(SendFollowTest, AFileIsFollowedAsItGrowsFromItsEndOrItsStart) {
  struct Case {
    std::vector<std::string> options;
    std::string expected;
  };
  for (const Case& test : {Case{{}, "b\r\n"}, Case{{"--from-start"},
                                                   "\x0c"
                                                   "a\nb\r\n"}}) {
    SCOPED_TRACE(test.options.empty() ? "from the end" : test.options.front());
    const vantrel::test::TemporaryFolder folder("vantrel-follow");
    const std::filesystem::path file = folder.Write("status.txt", "<CLS>a\n");
    PtyPair device({.raw = true});
    OpenCounter opens(device.path());
    Follower follower(device.path(), test.options, file.string());
    ASSERT_TRUE(PortOpened(opens));
    Append(file, "b<13>\n");
    EXPECT_EQ(device.ReadThrough("b\r\n"), test.expected);
    follower.process().Signal(SIGTERM);
    EXPECT_EQ(follower.process().Wait(), 143);
    const std::string sent = std::to_string(test.expected.size());
    EXPECT_EQ(follower.Err(), "vantrel: interrupted: " + sent + " of " + sent + " bytes sent\n");
  }
}

// A file truncated while it is followed is read again from its start, and the start of a code
// that waited for its end before the truncation is dropped: the new content is never joined
// with it into a code of its own (or a code cut in two sent as text).
TEST(SendFollowTest, ATruncatedFileIsReadAgainFromItsStartWithNoCodeCut) {
  const vantrel::test::TemporaryFolder folder("vantrel-follow");
  const std::filesystem::path file = folder.Write("status.txt", "");
  PtyPair device({.raw = true});
  OpenCounter opens(device.path());
  Follower follower(device.path(), {}, file.string());
  ASSERT_TRUE(PortOpened(opens));
  Append(file, "<CLS>a\nx<QDA_LI");
  // "x" goes when the input pauses; the start of the code waits for its end.
  EXPECT_EQ(device.Read(4),
            "\x0c"
            "a\nx");
  std::ofstream(file, std::ios::trunc | std::ios::binary) << "NE2>b\n" << std::flush;
  EXPECT_TRUE(follower.ErrSays("file truncated"));
  EXPECT_EQ(device.ReadThrough("b\n"), "NE2>b\n");
  Append(file, "<CLS>c\n");
  EXPECT_EQ(device.ReadThrough("c\n"),
            "\x0c"
            "c\n");
  follower.process().Signal(SIGTERM);
  EXPECT_EQ(follower.process().Wait(), 143);
  EXPECT_EQ(follower.Err(), "vantrel: " + file.string() +
                                ": file truncated\n"
                                "vantrel: interrupted: 13 of 13 bytes sent\n");
}

// A file rotated away (renamed, as logrotate does, or removed) is followed to the new file of
// its name, read from its start; the old file's last line and the new file's first both arrive.
TEST(SendFollowTest, ARotatedFileIsFollowedToTheNewFileOfItsName) {
  struct Case {
    const char* name;
    std::vector<std::string> options;
    std::function<void(const std::filesystem::path&)> rotate;
  };
  const Case cases[] = {
      {"renamed, then made anew",
       {},
       [](const std::filesystem::path& file) {
         std::filesystem::rename(file, file.string() + ".1");
         Append(file, "<CLS>new\n");
       }},
      {"renamed over by another file",
       {},
       [](const std::filesystem::path& file) {
         const std::string next = file.string() + ".next";
         Append(next, "<CLS>new\n");
         std::filesystem::rename(next, file);
       }},
      {"removed, then made again a while later",
       {"--reconnect"},
       [](const std::filesystem::path& file) {
         std::filesystem::remove(file);
         std::this_thread::sleep_for(milliseconds(500));
         Append(file, "<CLS>new\n");
       }},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    const vantrel::test::TemporaryFolder folder("vantrel-follow");
    const std::filesystem::path file = folder.Write("status.txt", "old history\n");
    PtyPair device({.raw = true});
    OpenCounter opens(device.path());
    Follower follower(device.path(), test.options, file.string());
    ASSERT_TRUE(PortOpened(opens));
    Append(file, "old\n");
    EXPECT_EQ(device.Read(4), "old\n");
    test.rotate(file);
    EXPECT_EQ(device.ReadThrough("new\n"),
              "\x0c"
              "new\n");
    // The new file grows as the old one did.
    Append(file, "more\n");
    EXPECT_EQ(device.ReadThrough("more\n"), "more\n");
    const std::string err = follower.Err();
    EXPECT_TRUE(err.find(": replaced; following the new file\n") != std::string::npos ||
                err.find(": there now; following it\n") != std::string::npos)
        << err;
    follower.process().Signal(SIGTERM);
    EXPECT_EQ(follower.process().Wait(), 143);
  }
}

// A file that is not there at the start ends the run, or with --reconnect is waited for and
// read from its start when it comes.
TEST(SendFollowTest, AFileMissingAtTheStartIsWaitedForWithReconnect) {
  const vantrel::test::TemporaryFolder folder("vantrel-follow");
  const std::filesystem::path file = folder.path() / "status.txt";
  {
    PtyPair device({.raw = true});
    Follower follower(device.path(), {}, file.string());
    EXPECT_EQ(follower.process().Wait(), 1);
    EXPECT_EQ(follower.Err(), "vantrel: " + file.string() + ": No such file or directory\n");
  }
  PtyPair device({.raw = true});
  Follower follower(device.path(), {"--reconnect"}, file.string());
  EXPECT_TRUE(follower.ErrSays("waiting for it"));
  Append(file, "<CLS>first\n");
  EXPECT_EQ(device.ReadThrough("first\n"),
            "\x0c"
            "first\n");
  follower.process().Signal(SIGTERM);
  EXPECT_EQ(follower.process().Wait(), 143);
  EXPECT_EQ(follower.Err(), "vantrel: " + file.string() +
                                ": No such file or directory; waiting for it\n"
                                "vantrel: " +
                                file.string() +
                                ": there now; following it\n"
                                "vantrel: interrupted: 7 of 7 bytes sent\n");
}

// Replaces the content of the file at path as a status program does: in place (truncated, then
// written) or by renaming a new file over it.
void Rewrite(const std::filesystem::path& path, std::string_view text, bool by_rename) {
  if (!by_rename) {
    std::ofstream(path, std::ios::trunc | std::ios::binary) << text << std::flush;
    return;
  }
  const std::filesystem::path next = path.string() + ".next";
  std::ofstream(next, std::ios::trunc | std::ios::binary) << text << std::flush;
  std::filesystem::rename(next, path);
}

// --watch sends the whole file, translated, at the start and at each change, however the file
// is rewritten; a rewrite that changes nothing sends nothing.
TEST(SendFollowTest, AWatchedFileIsSentWholeAtEachChange) {
  for (const bool by_rename : {false, true}) {
    SCOPED_TRACE(by_rename ? "renamed over" : "rewritten in place");
    const vantrel::test::TemporaryFolder folder("vantrel-follow");
    const std::filesystem::path file = folder.Write("status.txt", "<CLS>one\n");
    PtyPair device({.raw = true});
    Follower watcher(device.path(), {"--drop-newline"}, file.string(), true);
    EXPECT_EQ(device.Read(4),
              "\x0c"
              "one");
    Rewrite(file, "<CLS>two<13>\n", by_rename);
    EXPECT_EQ(device.ReadThrough("two\r"),
              "\x0c"
              "two\r");
    Rewrite(file, "<CLS>two<13>\n", by_rename);
    const auto rewritten = Clock::now();
    Rewrite(file, "<CLS>three\n", by_rename);
    EXPECT_EQ(device.ReadThrough("three"),
              "\x0c"
              "three");
    std::cout << "rewrite to device: "
              << std::chrono::duration<double, std::milli>(Clock::now() - rewritten).count()
              << " ms\n";
    watcher.process().Signal(SIGTERM);
    EXPECT_EQ(watcher.process().Wait(), 143);
    EXPECT_EQ(watcher.Err(), "vantrel: interrupted: 15 of 15 bytes sent\n");
  }
}

// The changes that come while a screen is being sent collapse into the newest: only it goes
// next.
TEST(SendFollowTest, AWatchedFileSendsItsNewestContent) {
  const vantrel::test::TemporaryFolder folder("vantrel-follow");
  const std::filesystem::path file = folder.Write("status.txt", "0123456789");
  PtyPair device({.raw = true});
  // Each screen of ten bytes takes half a second.
  Follower watcher(device.path(), {"--byte-delay", "50"}, file.string(), true);
  // The first screen has begun (a reader that wakes late may find more of it).
  const std::string begun = device.ReadUntilSeen("0");
  for (int screen = 1; screen <= 20; ++screen) {
    Rewrite(file, "screen " + std::to_string(screen), screen % 2 == 0);
  }
  EXPECT_EQ(begun + device.ReadThrough("screen 20"), "0123456789screen 20");
  watcher.process().Signal(SIGTERM);
  EXPECT_EQ(watcher.process().Wait(), 143);
}

// A watched file that is not there ends the run, or with --reconnect is waited for; a file that
// goes away later is waited for, and its next content sent. A pipe or a folder is refused.
TEST(SendFollowTest, AWatchedFileIsARegularFileWaitedForWithReconnect) {
  const vantrel::test::TemporaryFolder folder("vantrel-follow");
  const std::filesystem::path file = folder.path() / "status.txt";
  const std::filesystem::path fifo = folder.path() / "fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  for (const auto& [path, says] : {std::pair{fifo, ": not a regular file\n"s},
                                   std::pair{folder.path(), ": Is a directory\n"s}}) {
    PtyPair device({.raw = true});
    Follower watcher(device.path(), {"--reconnect"}, path.string(), true);
    EXPECT_EQ(watcher.process().Wait(), 1);
    EXPECT_EQ(watcher.Err(), "vantrel: " + path.string() + says);
  }
  {
    PtyPair device({.raw = true});
    Follower watcher(device.path(), {}, file.string(), true);
    EXPECT_EQ(watcher.process().Wait(), 1);
    EXPECT_EQ(watcher.Err(),
              "vantrel: " + file.string() + ": No such file or directory; waiting for it\n");
  }
  PtyPair device({.raw = true});
  Follower watcher(device.path(), {"--reconnect"}, file.string(), true);
  EXPECT_TRUE(watcher.ErrSays("waiting for it"));
  Rewrite(file, "up", true);
  EXPECT_EQ(device.ReadThrough("up"), "up");
  std::filesystem::remove(file);
  Rewrite(file, "again", true);
  EXPECT_EQ(device.ReadThrough("again"), "again");
  watcher.process().Signal(SIGTERM);
  EXPECT_EQ(watcher.process().Wait(), 143);
}

TEST(SendFollowTest, AStopWhileWaitingForInputEndsTheRun) {
  PtyPair device({.raw = true});
  Follower follower(device.path(), {});
  follower.Write("x\n");
  EXPECT_EQ(device.Read(2), "x\n");
  follower.process().Signal(SIGINT);
  EXPECT_EQ(follower.process().Wait(), 130);
  EXPECT_EQ(follower.Err(), "vantrel: interrupted: 2 of 2 bytes sent\n");
}

// A screen redrawn every 30 ms without a newline, as a clock program draws it: each screen
// reaches the device while the program still runs, never waiting for the end of the input.
TEST(SendFollowTest, RedrawsWithoutANewlineArriveWhileTheyCome) {
  PtyPair device({.raw = true});
  Follower follower(device.path(), {"-b", "115200"});
  constexpr int kScreens = 40;
  std::string expected;
  for (int screen = 0; screen < kScreens; ++screen) {
    expected += "\x0cscreen " + std::to_string(100 + screen);
  }
  std::atomic<bool> all_arrived = false;
  std::atomic<Clock::time_point> last_written{};
  std::thread writer([&] {
    for (int screen = 0; screen < kScreens; ++screen) {
      follower.Write("<CLS>screen " + std::to_string(100 + screen));
      last_written = Clock::now();
      std::this_thread::sleep_for(milliseconds(30));
    }
    // The input stays open until the device has all, or the reader has given up.
    while (!all_arrived) std::this_thread::sleep_for(milliseconds(10));
    follower.process().CloseInput();
  });
  const std::string arrived = device.Read(expected.size(), seconds(5));
  const auto last_arrived = Clock::now();
  all_arrived = true;
  writer.join();
  EXPECT_EQ(arrived, expected);
  std::cout << "last screen without a newline to device: "
            << std::chrono::duration<double, std::milli>(last_arrived - last_written.load()).count()
            << " ms\n";
  EXPECT_EQ(follower.process().Wait(), 0) << follower.Err();
}

// The address sanitizer keeps freed memory in quarantine, so a resident size says nothing there
// of what the program holds.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kFreedMemoryIsKept = true;
#elif defined(__has_feature)
constexpr bool kFreedMemoryIsKept = __has_feature(address_sanitizer);
#else
constexpr bool kFreedMemoryIsKept = false;
#endif

// The resident memory of process pid, in KiB.
long ResidentKib(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

// An input without newlines that never pauses or ends: it flows to the device in pieces, and the
// program holds no more of it as it goes.
TEST(SendFollowTest, AnEndlessInputFlowsInBoundedMemory) {
  PtyPair device({.raw = true});
  Follower follower(device.path(), {"-b", "115200", "--raw"}, "/dev/zero");
  constexpr size_t kMiB = 1024 * 1024;
  // How many bytes of the next count came, all of them zero bytes.
  const auto zeros_read = [&](size_t count) {
    const std::string read = device.Read(count, seconds(10));
    return read.find_first_not_of('\0') == std::string::npos ? read.size() : 0;
  };
  EXPECT_GE(zeros_read(kMiB), kMiB);
  const long before = ResidentKib(follower.process().pid());
  EXPECT_GE(zeros_read(8 * kMiB), 8 * kMiB);
  const long after = ResidentKib(follower.process().pid());
  std::cout << "resident memory after 1 MiB: " << before << " KiB, after 9 MiB: " << after
            << " KiB\n";
  EXPECT_GT(before, 0);
  if (!kFreedMemoryIsKept) {
    EXPECT_LT(after - before, 2048);
  }
  follower.process().Signal(SIGTERM);
  EXPECT_EQ(follower.process().Wait(), 143);
}

// Each byte of a piece is followed by --byte-delay, raw or translated.
TEST(SendFollowTest, AByteDelayPacesEveryPiece) {
  for (const std::vector<std::string>& options :
       {std::vector<std::string>{"--byte-delay", "100"},
        std::vector<std::string>{"--byte-delay", "100", "--raw"}}) {
    SCOPED_TRACE(options.back());
    PtyPair device({.raw = true});
    Follower follower(device.path(), options);
    const auto written = Clock::now();
    follower.Write("abcd\n");
    EXPECT_EQ(device.ReadThrough("\n"), "abcd\n");
    // Four delays of 100 ms lie between the first byte and the last, which cannot come sooner
    // however the reads split the bytes.
    EXPECT_GE(Clock::now() - written, milliseconds(390));
    follower.process().CloseInput();
    EXPECT_EQ(follower.process().Wait(), 0) << follower.Err();
  }
}

// A port that another program holds is waited for with --reconnect, and taken once it is free.
TEST(SendFollowTest, WithReconnectABusyPortIsWaitedFor) {
  PtyPair device({.raw = true});
  const int holder = open(device.path().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_NE(holder, -1);
  ASSERT_EQ(flock(holder, LOCK_EX | LOCK_NB), 0);
  Follower follower(device.path(), {"--reconnect"});
  EXPECT_TRUE(follower.ErrSays("waiting for it to come back"));
  close(holder);
  EXPECT_TRUE(follower.ErrSays("open again"));
  follower.Write("free\n");
  EXPECT_EQ(device.Read(5), "free\n");
  follower.process().CloseInput();
  EXPECT_EQ(follower.process().Wait(), 0) << follower.Err();
}

// The program run by a small python3 launcher that first changes its standard streams: a
// standard input set non-blocking (as a parent's event loop leaves it), a standard error whose
// reader has gone, or a standard input closed.
ChildProcess::Outcome RunLaunched(const std::string& preparation, const std::string& device,
                                  const std::string& input, std::vector<ChildProcess::Tap> taps) {
  const std::string launcher =
      "import fcntl, os, signal, sys\n"
      "signal.signal(signal.SIGPIPE, signal.SIG_DFL)\n" +
      preparation + "os.execv(sys.argv[1], sys.argv[1:])\n";
  ChildProcess run({.args = {"/usr/bin/python3", "-c", launcher, VANTREL_PROGRAM, "send",
                             "--follow", "--device", device, "-"},
                    .input = input});
  return run.Finish(std::move(taps));
}

TEST(SendFollowTest, StandardStreamsInAnyStateNeitherHangNorKillTheRun) {
  struct Case {
    const char* name;
    std::string preparation;
    std::string sent;
    int status;
    std::string err;
  };
  const Case cases[] = {
      {"a non-blocking standard input",
       "fcntl.fcntl(0, fcntl.F_SETFL, fcntl.fcntl(0, fcntl.F_GETFL) | os.O_NONBLOCK)\n", "a\nb\n",
       0, ""},
      // The message about the item that gives no bytes goes to a pipe nobody reads.
      {"a standard error without a reader", "r, w = os.pipe()\nos.dup2(w, 2)\nos.close(r)\n",
       "a\nb\n", 0, ""},
      {"a closed standard input", "os.close(0)\n", "", 1,
       "vantrel: standard input is closed: nothing to follow\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PtyPair device({.raw = true});
    std::string sent;
    const ChildProcess::Outcome outcome =
        RunLaunched(c.preparation, device.path(), "a\n<NOSUCHNAME>b\n", {{device.master(), &sent}});
    EXPECT_EQ(outcome.status, c.status) << outcome.err;
    EXPECT_EQ(sent, c.sent);
    if (c.status != 0) {
      EXPECT_EQ(outcome.err, c.err);
    }
  }
}

// A FIFO named by -f ends at its end, as standard input does.
TEST(SendFollowTest, AFollowedFifoEndsWhenItsWriterCloses) {
  const vantrel::test::TemporaryFolder folder("vantrel-follow");
  const std::string fifo = (folder.path() / "screens").string();
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  PtyPair device({.raw = true});
  Follower follower(device.path(), {}, fifo);
  {
    std::ofstream writer(fifo);
    writer << "one\n" << std::flush;
    EXPECT_EQ(device.Read(4), "one\n");
  }
  EXPECT_EQ(follower.process().Wait(), 0) << follower.Err();
}

TEST(SendFollowTest, FollowTakesStandardInputOrAFileOnly) {
  ChildProcess run({.args = {VANTREL_PROGRAM, "send", "--follow", "--device", "/dev/null", "x"}});
  const ChildProcess::Outcome outcome = run.Finish();
  EXPECT_EQ(outcome.status, 2);
  EXPECT_EQ(outcome.err,
            "vantrel: --follow reads standard input (-) or a file (-f FILE), not TEXT\n");
}

}  // namespace
