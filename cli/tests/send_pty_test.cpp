// vantrel send, end to end: the program runs as its own process against a pseudo-terminal that
// stands in for the port, and the test reads what arrives at the other end.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/close_range.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace std::string_literals;

// A pseudo-terminal pair in raw mode. The test keeps a slave descriptor too, without the lock,
// since a master whose slave nobody holds reports a hang-up before the program opens it.
struct Pty {
  Pty() {
    char name[256];
    EXPECT_EQ(openpty(&master, &slave, name, nullptr, nullptr), 0);
    termios attributes{};
    tcgetattr(slave, &attributes);
    cfmakeraw(&attributes);
    tcsetattr(slave, TCSANOW, &attributes);
    path = name;
  }
  ~Pty() {
    CloseMaster();
    close(slave);
  }
  void CloseMaster() {
    if (master != -1) close(master);
    master = -1;
  }
  int slave = -1;
  int master = -1;
  std::string path;
};

struct Outcome {
  int status = -1;
  std::string out, err;
  std::string sent;          // what arrived at the port's master
  std::string terminal_out;  // what arrived on standard output when that was a terminal
  std::string terminal_err;  // what arrived on standard error when that was a terminal
};

struct Options {
  std::vector<std::string> args{};
  std::string input{};
  const Pty* port = nullptr;          // mapped to COM1
  const Pty* err_terminal = nullptr;  // standard error goes to this terminal instead of a pipe
  const Pty* out_terminal = nullptr;  // standard output goes to this terminal instead of a pipe
  // Called with what has arrived at the port so far; returns false to stop reading it.
  bool (*on_sent)(Pty& port, const std::string& sent) = nullptr;
};

// Runs vantrel with the given arguments; every port maps to the test's pty or to nothing.
Outcome RunVantrel(const Options& options) {
  int in[2], out[2], err[2];
  EXPECT_EQ(pipe(in), 0);
  EXPECT_EQ(pipe(out), 0);
  EXPECT_EQ(pipe(err), 0);
  std::vector<std::string> environment = {"PATH=/usr/bin:/bin"};
  for (int port = 1; port <= 8; ++port) {
    const std::string device =
        port == 1 && options.port != nullptr ? options.port->path : "/nonexistent/port";
    environment.push_back("VANTREL_COM" + std::to_string(port) + "=" + device);
  }
  std::vector<std::string> arguments = {VANTREL_PROGRAM};
  arguments.insert(arguments.end(), options.args.begin(), options.args.end());

  const pid_t child = fork();
  if (child == 0) {
    dup2(in[0], STDIN_FILENO);
    if (options.out_terminal != nullptr) {
      const int terminal = open(options.out_terminal->path.c_str(), O_RDWR | O_NOCTTY);
      dup2(terminal, STDOUT_FILENO);
    } else {
      dup2(out[1], STDOUT_FILENO);
    }
    if (options.err_terminal != nullptr) {
      const int terminal = open(options.err_terminal->path.c_str(), O_RDWR | O_NOCTTY);
      dup2(terminal, STDERR_FILENO);
    } else {
      dup2(err[1], STDERR_FILENO);
    }
    // Nothing of the test's reaches the program: no pipe end that would keep its input open.
    close_range(3, ~0U, 0);
    std::vector<char*> argv, envp;
    for (std::string& a : arguments) argv.push_back(a.data());
    for (std::string& e : environment) envp.push_back(e.data());
    argv.push_back(nullptr);
    envp.push_back(nullptr);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  close(in[0]);
  close(out[1]);
  close(err[1]);
  if (!options.input.empty()) {
    EXPECT_EQ(write(in[1], options.input.data(), options.input.size()),
              static_cast<ssize_t>(options.input.size()));
  }
  close(in[1]);

  // Read every output until the program has closed its pipes; the ptys are read alongside so
  // that the program never waits for room in them.
  Outcome run;
  Pty* port = const_cast<Pty*>(options.port);
  const int err_master = options.err_terminal != nullptr ? options.err_terminal->master : -1;
  const int out_master = options.out_terminal != nullptr ? options.out_terminal->master : -1;
  int open_pipes = 2;
  while (open_pipes > 0) {
    pollfd fds[5] = {{out[0], POLLIN, 0},
                     {err[0], POLLIN, 0},
                     {port != nullptr ? port->master : -1, POLLIN, 0},
                     {err_master, POLLIN, 0},
                     {out_master, POLLIN, 0}};
    if (poll(fds, 5, -1) < 0 && errno != EINTR) break;
    std::string* targets[5] = {&run.out, &run.err, &run.sent, &run.terminal_err, &run.terminal_out};
    for (int i = 0; i < 5; ++i) {
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[4096];
      const ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        targets[i]->append(buffer, static_cast<size_t>(n));
        if (i == 2 && options.on_sent != nullptr && !options.on_sent(*port, run.sent)) {
          port = nullptr;
        }
      } else if (i < 2) {
        close(fds[i].fd);
        (i == 0 ? out[0] : err[0]) = -1;
        --open_pipes;
      } else if (i == 2) {
        port = nullptr;  // the slave side is closed and all was read
      }
    }
  }
  int status = 0;
  waitpid(child, &status, 0);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  // Bytes may still be on their way through a pty when the program ends.
  const std::pair<int, std::string*> ptys[] = {{port != nullptr ? port->master : -1, &run.sent},
                                               {err_master, &run.terminal_err},
                                               {out_master, &run.terminal_out}};
  for (const auto& [master, target] : ptys) {
    if (master == -1) continue;
    pollfd fd{master, POLLIN, 0};
    char buffer[4096];
    while (poll(&fd, 1, 200) > 0) {
      const ssize_t n = read(master, buffer, sizeof buffer);
      if (n <= 0) break;
      target->append(buffer, static_cast<size_t>(n));
    }
  }
  return run;
}

std::string AllByteValues() {
  std::string bytes;
  for (int b = 0; b < 256; ++b) bytes += static_cast<char>(b);
  return bytes;
}

TEST(SendPtyTest, BytesArriveExactly) {
  struct Case {
    std::vector<std::string> args;
    std::string input;
    std::string expected;
  };
  const std::string graphic =
      "\x1b"
      "DG"s +
      std::string(4093, '\x55');
  const Case cases[] = {
      {{"send", "<CLS>Hi<13,10>"}, "", "\x0cHi\r\n"},
      {{"send", "-b", "1200", "-p", "1", "<QDA_LINE2>", "x<0>y"}, "", "\xfe\xc0 x\0y"s},
      {{"send", "--raw", "-"}, AllByteValues(), AllByteValues()},
      {{"send", "-f", "-"}, "<65>\n<>\n", "A\n<>\n"},
      // A 4 KiB graphic at 1200 baud, 34 s on a real line: no progress line on a pipe.
      {{"send", "-b", "1200", "--raw", "-"}, graphic, graphic},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    Pty port;
    const Outcome run = RunVantrel({.args = c.args, .input = c.input, .port = &port});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.sent, c.expected);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");
  }
}

TEST(SendPtyTest, DeviceNamedDirectly) {
  Pty port;
  const Outcome run =
      RunVantrel({.args = {"send", "--device", port.path, "<\\ok>"}, .port = &port});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.sent, "OK");
}

TEST(SendPtyTest, ProgressLineOnlyWhenStandardErrorIsATerminal) {
  // Three seconds on the line: the chunks are paced to it, on a pty as on a port.
  const std::string graphic(2880, '\x55');
  Pty port, terminal;
  const Outcome run = RunVantrel({.args = {"send", "-b", "9600", "--raw", "-"},
                                  .input = graphic,
                                  .port = &port,
                                  .err_terminal = &terminal});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.sent, graphic);
  // The line is redrawn in place and ends complete.
  EXPECT_EQ(run.terminal_err.front(), '\r');
  EXPECT_NE(run.terminal_err.find("[####################]   2880/2880 B"), std::string::npos)
      << run.terminal_err;
  EXPECT_NE(run.terminal_err.find("      0/2880 B   960 B/s  0:03 left"), std::string::npos);
  EXPECT_EQ(run.terminal_err.back(), '\n');

  // A short write shows none, terminal or not.
  Pty port2, terminal2;
  const Outcome short_run = RunVantrel(
      {.args = {"send", "-b", "1200", "hello"}, .port = &port2, .err_terminal = &terminal2});
  EXPECT_EQ(short_run.status, 0);
  EXPECT_EQ(short_run.terminal_err, "");
}

TEST(TranslatePtyTest, HexDumpOnATerminalRawBytesOnAPipe) {
  Pty terminal;
  const Outcome dump =
      RunVantrel({.args = {"translate", "<CLS>Hi<13,10>"}, .out_terminal = &terminal});
  EXPECT_EQ(dump.status, 0);
  EXPECT_EQ(dump.terminal_out,
            "00000000  0c 48 69 0d 0a                                    |.Hi..|\n");

  const Outcome raw = RunVantrel({.args = {"translate", "<CLS>Hi<13,10>"}});
  EXPECT_EQ(raw.status, 0);
  EXPECT_EQ(raw.out, "\x0cHi\r\n");
}

TEST(SendPtyTest, PortHeldByAnotherProgramIsBusy) {
  Pty port;
  // Another sender holds the port: its own descriptor with the lock that every sender takes.
  const int holder = open(port.path.c_str(), O_RDWR | O_NOCTTY);
  ASSERT_NE(holder, -1);
  ASSERT_EQ(flock(holder, LOCK_EX), 0);
  const Outcome run = RunVantrel({.args = {"send", "-p", "1", "text"}, .port = &port});
  close(holder);
  EXPECT_EQ(run.status, 6);
  EXPECT_EQ(run.err.rfind("vantrel: COM1 (" + port.path + "): busy, held by another program: ", 0),
            0u)
      << run.err;
  EXPECT_NE(run.err.find("(pid " + std::to_string(getpid()) + ")"), std::string::npos) << run.err;
  EXPECT_EQ(run.sent, "");
}

TEST(SendPtyTest, DeviceGoneDuringTheWriteSaysHowMuchWasTaken) {
  Pty port;
  const std::string big(64 * 1024, 'x');
  // The far end hangs up as soon as the first bytes arrive.
  const Outcome run = RunVantrel({.args = {"send", "--raw", "-"},
                                  .input = big,
                                  .port = &port,
                                  .on_sent = [](Pty& p, const std::string&) {
                                    p.CloseMaster();
                                    return false;
                                  }});
  EXPECT_EQ(run.status, 10) << run.err;
  EXPECT_EQ(run.err.rfind("vantrel: COM1 (" + port.path + "): device gone (", 0), 0u) << run.err;
  EXPECT_NE(run.err.find(" of 65536 bytes were taken\n"), std::string::npos) << run.err;
}

}  // namespace
