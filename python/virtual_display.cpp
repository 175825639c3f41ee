#include "virtual_display.h"

#include <fcntl.h>
#include <poll.h>
#include <pybind11/pybind11.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <thread>

#include "display_module.h"
#include "screen_picture.h"
#include "virtual_port.h"

namespace vantrel::python {

namespace py = pybind11;

namespace {

[[noreturn]] void RaiseOSError(const std::string& message) {
  PyErr_SetString(PyExc_OSError, message.c_str());
  throw py::error_already_set();
}

}  // namespace

// The module and the thread that reads the pseudo-terminal into it, so that a sender never
// waits for a full terminal while the Python program does something else.
struct VirtualDisplay::Reader {
  Reader(std::unique_ptr<display::VirtualPort> port, display::ModuleSize size,
         const display::CommandSet& command_set)
      : port(std::move(port)), module(size, command_set) {}

  // Feeds the module what the master holds. A read that finds nothing has first waited for
  // the bytes the kernel was still passing from the slave to the master, so what a sender wrote
  // before the call is all in. Called under lock.
  void Drain() {
    if (!port) return;
    char block[4096];
    bool any = false;
    for (;;) {
      const ssize_t count = read(port->MasterFd(), block, sizeof block);
      if (count > 0) {
        module.Feed(std::string_view(block, static_cast<size_t>(count)));
        any = true;
      } else if (count < 0 && errno == EINTR) {
        continue;
      } else {
        break;
      }
    }
    // A sender that turned output processing on would change the next sender's bytes.
    if (any) port->KeepRaw();
  }

  void Run() {
    pollfd waits[2] = {{port->MasterFd(), POLLIN, 0}, {wake[0], POLLIN, 0}};
    for (;;) {
      if (poll(waits, 2, -1) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      if (waits[1].revents != 0) return;
      const std::lock_guard guard(lock);
      Drain();
    }
  }

  std::mutex lock;                             // the module and the reads of the master
  std::unique_ptr<display::VirtualPort> port;  // null once closed
  display::DisplayModule module;
  int wake[2] = {-1, -1};  // a byte on the pipe ends the reading thread
  std::thread thread;
};

VirtualDisplay::VirtualDisplay(const std::string& size, const std::string& command_set) {
  const std::optional<display::ModuleSize> module_size = display::ParseModuleSize(size);
  if (!module_size) {
    throw py::value_error("unsupported size " + size + "; choose one of " +
                          display::SupportedSizes());
  }
  const display::CommandSet* set = display::FindCommandSet(command_set);
  if (set == nullptr) {
    throw py::value_error("unknown command set " + command_set + "; choose one of " +
                          display::CommandSetNames());
  }
  std::string error;
  std::unique_ptr<display::VirtualPort> port = display::VirtualPort::Open(error);
  if (!port) RaiseOSError(error);
  reader_ = std::make_unique<Reader>(std::move(port), *module_size, *set);
  const int master = reader_->port->MasterFd();
  if (fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK) != 0 ||
      pipe2(reader_->wake, O_CLOEXEC) != 0) {
    const std::string error_text = std::strerror(errno);
    Close();
    RaiseOSError(error_text);
  }
  reader_->thread = std::thread([reader = reader_.get()] { reader->Run(); });
}

VirtualDisplay::~VirtualDisplay() {
  Close();
}

void VirtualDisplay::Close() {
  if (!reader_->port) return;
  if (reader_->thread.joinable()) {
    const char stop = 0;
    while (write(reader_->wake[1], &stop, 1) < 0 && errno == EINTR) {
    }
    reader_->thread.join();
  }
  for (int& end : reader_->wake) {
    if (end != -1) close(end);
    end = -1;
  }
  const std::lock_guard guard(reader_->lock);
  reader_->Drain();
  reader_->port.reset();
}

bool VirtualDisplay::closed() const {
  return !reader_->port;
}

std::string VirtualDisplay::device() const {
  const std::lock_guard guard(reader_->lock);
  return reader_->port ? reader_->port->SlavePath() : std::string();
}

std::vector<std::string> VirtualDisplay::Screen() {
  const std::lock_guard guard(reader_->lock);
  reader_->Drain();
  const display::ScreenModel& screen = reader_->module.Screen();
  std::vector<std::string> rows;
  for (int row = 0; row < screen.Size().rows; ++row) rows.push_back(screen.RowText(row));
  return rows;
}

std::optional<std::pair<int, int>> VirtualDisplay::Cursor() {
  const std::lock_guard guard(reader_->lock);
  reader_->Drain();
  const std::optional<display::CellPosition> cell = reader_->module.Screen().Cursor();
  if (!cell) return std::nullopt;
  return std::pair{cell->row, cell->column};
}

std::vector<std::string> VirtualDisplay::LastCommands() {
  const std::lock_guard guard(reader_->lock);
  reader_->Drain();
  return reader_->module.Journal().RecentCommands();
}

uint64_t VirtualDisplay::BytesReceived() {
  const std::lock_guard guard(reader_->lock);
  reader_->Drain();
  return reader_->module.BytesReceived();
}

void VirtualDisplay::Snapshot(const std::string& path) {
  const std::lock_guard guard(reader_->lock);
  reader_->Drain();
  std::string error;
  if (!display::WriteSnapshot(reader_->module.Screen(), path, error)) {
    RaiseOSError(path + ": " + error);
  }
}

}  // namespace vantrel::python
