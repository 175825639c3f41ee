// ptyhost: runs a command with COM ports mapped to pseudo-terminals and records what the command
// sends to them.
//
//   ptyhost [--port N]... [--stall N]... [--capture-dir DIR] -- COMMAND ARGS...
//
// For each --port N (1 to 8) it opens a pseudo-terminal pair and exports VANTREL_COMN (read by
// the Linux serial channel) and VANTREL_WINE_COMN (read by testing/wine-run.sh) as the slave's
// path, and VANTREL_CAPTURE_DIR as DIR. It then runs COMMAND, waits for it, drains the ports and
// exits with COMMAND's status (128 + signal number when a signal ended it).
//
// With --capture-dir (made if missing), every byte read from port N's master is appended to
// DIR/COMN.bin, flushed after each read, and DIR/COMN.termios holds one line describing the port's
// settings as the command left them, rewritten whenever they change:
//   speed=9600 data=8 parity=none stop=1 crtscts=0
// (parity is none, even or odd). Under Wine, a Windows test finds them as \\?\Z:\DIR\COMN.bin:
// Wine maps Z: to the Unix root, and without the \\?\ prefix Windows takes any name
// "COMN.<extension>" for the port COMN itself (opening it would read the port and hang).
//
// --stall N maps port N like --port N but does not read its master, so that the pseudo-terminal
// fills and writes to it wait: for tests of the write deadline. With --capture-dir, ptyhost
// starts reading and capturing the port once the command makes the file DIR/COMN.resume.
//
// With --capture-dir, once the command makes DIR/COMN.hangup, ptyhost closes port N's master, as
// a device does that goes away, and then makes DIR/COMN.gone: the slave's writes fail from then.
//
// ptyhost keeps each slave open itself, so the master never reads EIO between the command's own
// opens and closes of the port.
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "posix/termios_speeds.h"
#include "support/port_map.h"
#include "support/pty_pair.h"

namespace {

struct Port {
  int number = 0;
  bool stalled = false;
  std::unique_ptr<vantrel::test::PtyPair> pty;
  std::string settings;  // the last line written to COMN.termios
};

int Usage() {
  std::fprintf(
      stderr,
      "usage: ptyhost [--port N]... [--stall N]... [--capture-dir DIR] -- COMMAND ARGS...\n");
  return 2;
}

std::string DescribeSettings(int fd) {
  termios t{};
  if (tcgetattr(fd, &t) != 0) return "unknown\n";
  int data_bits = 8;
  switch (t.c_cflag & CSIZE) {
    case CS5:
      data_bits = 5;
      break;
    case CS6:
      data_bits = 6;
      break;
    case CS7:
      data_bits = 7;
      break;
    default:
      break;
  }
  const char* parity = (t.c_cflag & PARENB) == 0 ? "none" : (t.c_cflag & PARODD) ? "odd" : "even";
  char line[128];
  std::snprintf(line, sizeof line, "speed=%u data=%d parity=%s stop=%d crtscts=%d\n",
                static_cast<unsigned>(vantrel::BaudRateOf(cfgetospeed(&t))), data_bits, parity,
                (t.c_cflag & CSTOPB) ? 2 : 1, (t.c_cflag & CRTSCTS) ? 1 : 0);
  return line;
}

// Replaces the file whole, so that a reader never sees half a line.
void WriteWhole(const std::string& path, const std::string& text) {
  const std::string temporary = path + ".new";
  if (FILE* file = std::fopen(temporary.c_str(), "w")) {
    std::fputs(text.c_str(), file);
    std::fclose(file);
    std::rename(temporary.c_str(), path.c_str());
  }
}

// Moves what the master holds into the capture, and notes changed settings. Returns true when
// bytes were read.
bool Relay(Port& port, const std::string& capture_dir) {
  const std::string base = capture_dir + "/COM" + std::to_string(port.number);
  if (port.pty->master() == -1) return false;
  if (!capture_dir.empty() && access((base + ".hangup").c_str(), F_OK) == 0) {
    port.pty->CloseMaster();
    WriteWhole(base + ".gone", "");
    return false;
  }
  if (port.stalled && !capture_dir.empty() && access((base + ".resume").c_str(), F_OK) == 0) {
    port.stalled = false;
  }
  bool read_any = false;
  char buffer[4096];
  while (!port.stalled) {
    const ssize_t n = read(port.pty->master(), buffer, sizeof buffer);
    if (n <= 0) break;
    read_any = true;
    if (capture_dir.empty()) continue;
    if (FILE* file = std::fopen((base + ".bin").c_str(), "ab")) {
      std::fwrite(buffer, 1, static_cast<size_t>(n), file);
      std::fclose(file);
    }
  }
  if (!capture_dir.empty()) {
    // On Linux the master reports the slave's settings.
    const std::string settings = DescribeSettings(port.pty->master());
    if (settings != port.settings) {
      port.settings = settings;
      WriteWhole(base + ".termios", settings);
    }
  }
  return read_any;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<Port> ports;
  std::string capture_dir;
  int i = 1;
  for (; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--") {
      ++i;
      break;
    }
    if ((arg == "--port" || arg == "--stall") && i + 1 < argc) {
      const int number = std::atoi(argv[++i]);
      if (number < 1 || number > 8) return Usage();
      Port port;
      port.number = number;
      port.stalled = arg == "--stall";
      ports.push_back(std::move(port));
    } else if (arg == "--capture-dir" && i + 1 < argc) {
      capture_dir = argv[++i];
    } else {
      return Usage();
    }
  }
  if (i >= argc) return Usage();
  if (!capture_dir.empty()) mkdir(capture_dir.c_str(), 0777);

  for (Port& port : ports) {
    try {
      port.pty = std::make_unique<vantrel::test::PtyPair>(
          vantrel::test::PtyPair::Options{.nonblocking_master = true});
    } catch (const std::exception& e) {
      std::fprintf(stderr, "ptyhost: %s\n", e.what());
      return 1;
    }
    const std::string n = std::to_string(port.number);
    setenv(vantrel::test::PortVariable(port.number).c_str(), port.pty->path().c_str(), 1);
    setenv(("VANTREL_WINE_COM" + n).c_str(), port.pty->path().c_str(), 1);
    if (!capture_dir.empty()) {
      // A fresh capture for each run.
      std::remove((capture_dir + "/COM" + n + ".bin").c_str());
      for (const char* signal : {".resume", ".hangup", ".gone"}) {
        std::remove((capture_dir + "/COM" + n + signal).c_str());
      }
      Relay(port, capture_dir);
    }
  }
  if (!capture_dir.empty()) setenv("VANTREL_CAPTURE_DIR", capture_dir.c_str(), 1);

  const pid_t child = fork();
  if (child == -1) {
    std::perror("ptyhost: fork");
    return 1;
  }
  if (child == 0) {
    execvp(argv[i], argv + i);
    std::fprintf(stderr, "ptyhost: %s: %s\n", argv[i], std::strerror(errno));
    _exit(127);
  }

  int status = 0;
  for (;;) {
    std::vector<pollfd> waits;
    for (const Port& port : ports) waits.push_back({port.pty->master(), POLLIN, 0});
    // A short tick catches settings changes, which raise no event on the master.
    poll(waits.data(), waits.size(), 20);
    for (Port& port : ports) Relay(port, capture_dir);
    const pid_t done = waitpid(child, &status, WNOHANG);
    if (done == child) break;
    if (done == -1 && errno != EINTR) {
      std::perror("ptyhost: waitpid");
      return 1;
    }
  }
  // Drain what the command's last writes left in the pseudo-terminals.
  poll(nullptr, 0, 50);
  for (Port& port : ports) {
    while (Relay(port, capture_dir)) {
    }
  }
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return WEXITSTATUS(status);
}
