// The stop of a send on Windows: Ctrl-C, Ctrl-Break and the console's close come to a console
// control handler, which the system runs in a thread of its own. It stops the send as a signal
// handler does on Linux, Ctrl-C as SIGINT and the others as SIGTERM, so that the statuses are the
// same (130 and 143).
#include <io.h>
#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "stop_request.h"
#include "stop_signals.h"

namespace vantrel::cli {
namespace {

// A manual-reset event that the handler sets and nobody resets: every pause after the first stop
// ends at once. Null outside the life of a StopSignals.
std::atomic<HANDLE> stop_wake{nullptr};

void SignalWake() noexcept {
  if (HANDLE wake = stop_wake.load()) SetEvent(wake);
}

BOOL WINAPI OnConsoleEvent(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
      RecordStop(SIGINT, SignalWake);
      return TRUE;
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
      RecordStop(SIGTERM, SignalWake);
      return TRUE;
    default:
      return FALSE;  // logoff and shutdown end the program as they would have
  }
}

// A stream read as it comes. Windows cannot wait on a pipe (and Wine cannot look into one), and
// a console's read waits for a whole line: a thread of the reader's own makes the blocking reads
// and hands the bytes over, which the send waits for together with the stop's wake. The thread
// lives as long as the program; a stop leaves it blocked in its read, and the program's end
// ends it.
// How often a stream reader without an event of its own is looked at.
constexpr auto kLookAgain = std::chrono::milliseconds(10);

class StreamReader {
 public:
  // The reader of fd, started at the first call for it.
  static StreamReader& Of(int fd) {
    static std::mutex readers_lock;
    static std::map<int, StreamReader*> readers;
    const std::lock_guard<std::mutex> hold(readers_lock);
    StreamReader*& reader = readers[fd];
    if (reader == nullptr) reader = new StreamReader(fd);  // for the program's life, see above
    return *reader;
  }

  // Signalled while bytes or the end wait to be taken.
  HANDLE arrived() const { return arrived_; }

  // Appends the bytes read so far to bytes (kBytes), or tells the stream's end (kEnd) or failure
  // (kFailed, with error); nothing while nothing has come.
  std::optional<StreamRead> Take(std::string& bytes, int& error) {
    const std::lock_guard<std::mutex> hold(lock_);
    if (!read_.empty()) {
      bytes += read_;
      read_.clear();
      room_.notify_one();
      if (!ended_) ResetEvent(arrived_);
      return StreamRead::kBytes;
    }
    if (ended_) {
      error = error_;
      return error_ == 0 ? StreamRead::kEnd : StreamRead::kFailed;
    }
    ResetEvent(arrived_);
    return std::nullopt;
  }

 private:
  // How much the thread reads ahead of the send: it waits while this much is untaken.
  static constexpr size_t kReadAhead = 1 << 20;
  static constexpr unsigned kReadSize = 64 * 1024;

  explicit StreamReader(int fd) : arrived_(CreateEventA(nullptr, TRUE, FALSE, nullptr)) {
    std::thread([this, fd] { Run(fd); }).detach();
  }

  void Run(int fd) {
    std::string buffer(kReadSize, '\0');
    for (;;) {
      const int count = _read(fd, buffer.data(), kReadSize);
      const int error = errno;
      std::unique_lock<std::mutex> hold(lock_);
      if (count > 0) {
        read_.append(buffer.data(), static_cast<size_t>(count));
      } else {
        ended_ = true;
        error_ = count == 0 ? 0 : error;
      }
      SetEvent(arrived_);
      if (ended_) return;
      room_.wait(hold, [this] { return read_.size() < kReadAhead; });
    }
  }

  const HANDLE arrived_;  // manual reset: set by the thread, reset by Take under the lock
  std::mutex lock_;       // guards what follows
  std::condition_variable room_;
  std::string read_;
  bool ended_ = false;
  int error_ = 0;
};

}  // namespace

StopSignals::StopSignals() {
  ForgetStop();
  stop_wake.store(CreateEventA(nullptr, TRUE, FALSE, nullptr));
  SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

StopSignals::~StopSignals() {
  SetConsoleCtrlHandler(OnConsoleEvent, FALSE);
  HANDLE wake = stop_wake.exchange(nullptr);
  AwaitStopHandlers();
  if (wake != nullptr) CloseHandle(wake);
}

void SleepUnlessStopped(std::chrono::steady_clock::time_point until) {
  while (StopSignals::Caught() == 0) {
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    if (left.count() <= 0) return;
    const DWORD wait = static_cast<DWORD>(std::min<long long>(left.count(), 60'000));
    HANDLE wake = stop_wake.load();
    if (wake == nullptr) {
      Sleep(wait);
    } else if (WaitForSingleObject(wake, wait) == WAIT_OBJECT_0) {
      return;
    }
  }
}

StreamRead ReadStreamUnlessStopped(int fd, std::chrono::steady_clock::time_point until,
                                   std::string& bytes, int& error) {
  StreamReader& reader = StreamReader::Of(fd);
  while (StopSignals::Caught() == 0) {
    if (const std::optional<StreamRead> read = reader.Take(bytes, error)) return *read;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(
        until - std::chrono::steady_clock::now());
    if (left.count() <= 0) return StreamRead::kTimedOut;
    HANDLE waits[] = {reader.arrived(), stop_wake.load()};
    if (waits[0] == nullptr) {
      // The system had no event to give: look again a little later.
      SleepUnlessStopped(std::min(until, std::chrono::steady_clock::now() + kLookAgain));
      continue;
    }
    WaitForMultipleObjects(waits[1] == nullptr ? 1 : 2, waits, FALSE,
                           static_cast<DWORD>(std::min<long long>(left.count(), 60'000)));
  }
  return StreamRead::kStopped;
}

}  // namespace vantrel::cli
