/*
 * Opens a pseudo-terminal pair with openpty and keeps both descriptors until the object goes. The
 * read functions share ReadSome, one poll and one read of the master, and each loops until its own
 * condition holds or nothing arrives for quiet. Fill writes through the slave side until it stays
 * full, and the line settings are read and written through the test's slave descriptor.
 */
#include "pty_pair.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace vantrel::test {
namespace {

[[noreturn]] void ThrowErrno(const char* what) {
  throw std::system_error(errno, std::generic_category(), what);
}

}  // namespace

PtyPair::PtyPair(Options options) {
  char name[256] = {};
  if (openpty(&master_, &slave_, name, nullptr, nullptr) != 0) ThrowErrno("openpty");
  path_ = name;
  fcntl(master_, F_SETFD, FD_CLOEXEC);
  fcntl(slave_, F_SETFD, FD_CLOEXEC);
  if (options.nonblocking_master) fcntl(master_, F_SETFL, O_NONBLOCK);
  if (options.raw) {
    termios settings = Settings();
    cfmakeraw(&settings);
    SetSettings(settings);
  }
}

PtyPair::~PtyPair() {
  CloseMaster();
  close(slave_);
}

void PtyPair::CloseMaster() {
  if (master_ != -1) close(master_);
  master_ = -1;
}

bool PtyPair::ReadSome(std::string& received, std::chrono::milliseconds quiet) {
  pollfd wait{master_, POLLIN, 0};
  int ready;
  // A signal ends poll early with EINTR; polling again keeps that from ending the read, while a
  // timeout gives 0 and ends it.
  while ((ready = poll(&wait, 1, static_cast<int>(quiet.count()))) == -1 && errno == EINTR) {
  }
  if (ready != 1) return false;
  char buffer[4096];
  const ssize_t count = read(master_, buffer, sizeof buffer);
  if (count <= 0) return false;
  received.append(buffer, static_cast<size_t>(count));
  return true;
}

std::string PtyPair::Read(size_t count, std::chrono::milliseconds quiet) {
  std::string received;
  // One read takes up to 4096 bytes, so the result can overrun count: with count 5 and 8 bytes
  // waiting, all 8 come back.
  while (received.size() < count && ReadSome(received, quiet)) {
  }
  return received;
}

std::string PtyPair::ReadThrough(std::string_view end, std::chrono::milliseconds quiet) {
  std::string received;
  // An empty end holds at once, so the result is then empty.
  while (!std::string_view(received).ends_with(end) && ReadSome(received, quiet)) {
  }
  return received;
}

std::string PtyPair::ReadUntilSeen(std::string_view part, std::chrono::milliseconds quiet) {
  std::string received;
  while (received.find(part) == std::string::npos && ReadSome(received, quiet)) {
  }
  return received;
}

size_t PtyPair::Fill(char byte) {
  // The slave's flags are kept and put back at the end, so only Fill writes without blocking.
  const int flags = fcntl(slave_, F_GETFL);
  if (flags == -1 || fcntl(slave_, F_SETFL, flags | O_NONBLOCK) == -1) ThrowErrno("fcntl");
  const std::string block(4096, byte);
  size_t filled = 0;
  for (;;) {
    const ssize_t count = write(slave_, block.data(), block.size());
    if (count > 0) {
      filled += static_cast<size_t>(count);
      continue;
    }
    // EAGAIN means the pair is full now; up to 200 ms of waiting for POLLOUT tells whether room
    // comes, and no room in that time ends the fill.
    if (count == -1 && errno != EAGAIN) ThrowErrno("write");
    // The line discipline may still make room from what it holds: full is full for a while.
    pollfd wait{slave_, POLLOUT, 0};
    if (poll(&wait, 1, 200) == 0) break;
  }
  fcntl(slave_, F_SETFL, flags);
  return filled;
}

termios PtyPair::Settings() const {
  termios settings{};
  if (tcgetattr(slave_, &settings) != 0) ThrowErrno("tcgetattr");
  return settings;
}

void PtyPair::SetSettings(const termios& settings) {
  if (tcsetattr(slave_, TCSANOW, &settings) != 0) ThrowErrno("tcsetattr");
}

}  // namespace vantrel::test
