#include "port.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>

#include "chunked_writer.h"
#include "errors.h"
#include "exit_status.h"
#include "line_rules.h"
#include "send_steps.h"
#include "serial_channel.h"
#include "text.h"

namespace vantrel::python {

namespace py = pybind11;

struct Port::State {
  cli::SendTarget target;
  cli::PortLabel label;
  SerialChannel channel;
  // One operation (the open, a send, the close) at a time, each whole: the sends of two threads
  // never mix their bytes, which the channel alone keeps only write by write.
  std::mutex operations;
  std::atomic<bool> closed{false};

  // The channel would leave its port open.
  ~State() { channel.Close(); }
};

namespace {

using State = Port::State;

// How often a thread that waits for an operation lets Python run its signal handlers: Ctrl-C
// ends the wait well within half a second.
constexpr auto kSignalCheck = std::chrono::milliseconds(20);

// What an operation ended with.
struct Outcome {
  std::optional<cli::Failure> failure;
  std::error_code error;  // the channel's, for the errno value
  size_t written = 0;     // bytes the port took
  bool refused_closed = false;
};

// One operation on the port, run by a thread of its own while the Python thread that asked for
// it waits, so that Python's signal handlers run meanwhile. The operation holds the port's lock
// from Begin to End; a stop that comes while it does interrupts the channel.
class Operation {
 public:
  // The operation holds the port: false when the caller has given up already, and then it does
  // nothing.
  bool Begin() {
    const std::lock_guard lock(lock_);
    if (stopped_) return false;
    on_channel_ = true;
    return true;
  }

  // The operation is done with the channel. After a stop the port is closed, as `vantrel send`
  // closes it: that also takes up an interrupt that came too late to end anything, which would
  // otherwise end the next operation.
  void End(SerialChannel& channel) {
    bool stopped = false;
    {
      const std::lock_guard lock(lock_);
      on_channel_ = false;
      stopped = stopped_;
    }
    if (stopped) channel.Close();
  }

  void Finish() {
    const std::lock_guard lock(lock_);
    ended_ = true;
    ended_change_.notify_all();
  }

  // Waits up to wait for the operation's end; true once it has ended.
  bool AwaitEnd(std::chrono::milliseconds wait) {
    std::unique_lock lock(lock_);
    return ended_change_.wait_for(lock, wait, [this] { return ended_; });
  }

  // The caller gives up: an operation on the channel is interrupted and waited for (it ends at
  // once); one still waiting for the port will do nothing. True when the outcome is there to
  // read.
  bool Stop(SerialChannel& channel) {
    std::unique_lock lock(lock_);
    stopped_ = true;
    if (on_channel_) {
      channel.Interrupt();
      ended_change_.wait(lock, [this] { return ended_; });
    }
    return ended_;
  }

  // Written by the operation between Begin and Finish, read by the caller once it has ended.
  Outcome outcome;

 private:
  std::mutex lock_;
  std::condition_variable ended_change_;
  bool stopped_ = false;
  bool on_channel_ = false;
  bool ended_ = false;
};

using Body = std::function<void(State&, Outcome&)>;

// Adds how much of a send went to the exception being raised, as its attributes sent and total.
void NoteSentOnException(size_t sent, size_t total) {
  PyObject* type = nullptr;
  PyObject* value = nullptr;
  PyObject* traceback = nullptr;
  PyErr_Fetch(&type, &value, &traceback);
  PyErr_NormalizeException(&type, &value, &traceback);
  if (value != nullptr) {
    for (const auto& [name, count] : {std::pair{"sent", sent}, std::pair{"total", total}}) {
      PyObject* number = PyLong_FromSize_t(count);
      // An exception that takes no attributes is raised as it is.
      if (number == nullptr || PyObject_SetAttrString(value, name, number) != 0) PyErr_Clear();
      Py_XDECREF(number);
    }
  }
  PyErr_Restore(type, value, traceback);
}

// Runs body on the port in a thread of its own and waits for it, letting Python run its signal
// handlers every kSignalCheck. A handler that raises (Ctrl-C's KeyboardInterrupt) stops the
// operation through the channel's interrupt, and its exception is raised with, for a send of
// total bytes, how many went. The GIL must be held; it is released while the body runs.
Outcome RunOperation(const std::shared_ptr<State>& state, Body body, size_t total = 0) {
  auto operation = std::make_shared<Operation>();
  std::thread worker([state, operation, body = std::move(body)] {
    {
      const std::lock_guard operations(state->operations);
      if (operation->Begin()) {
        try {
          body(*state, operation->outcome);
        } catch (const std::exception& error) {
          operation->outcome.failure = cli::Failure{cli::ExitStatus::kFailure, error.what()};
        }
        operation->End(state->channel);
      }
    }
    operation->Finish();
  });
  bool raised = false;
  {
    const py::gil_scoped_release released;
    while (!raised && !operation->AwaitEnd(kSignalCheck)) {
      const py::gil_scoped_acquire acquired;
      raised = PyErr_CheckSignals() != 0;
    }
  }
  if (!raised) {
    worker.join();
    return std::move(operation->outcome);
  }
  bool ended = false;
  {
    // The exception waits in this thread's state while the operation stops.
    const py::gil_scoped_release released;
    ended = operation->Stop(state->channel);
  }
  size_t sent = 0;
  if (ended) {
    worker.join();
    sent = operation->outcome.written;
  } else {
    // It waits for another thread's send to release the port and then does nothing.
    worker.detach();
  }
  NoteSentOnException(sent, total);
  throw py::error_already_set();
}

// Opens the port when it is not open: at first, and again after a send that failed or was
// stopped.
bool EnsureOpen(State& state, Outcome& outcome) {
  if (state.channel.IsOpen()) return true;
  if (std::optional<cli::Failure> failure = cli::OpenWithSettings(
          state.channel, state.label, static_cast<uint32_t>(state.target.baud_rate))) {
    outcome.failure = std::move(failure);
    outcome.error = state.channel.LastError();
    return false;
  }
  return true;
}

}  // namespace

Port::Port(py::handle device, int baud_rate) : state_(std::make_shared<State>()) {
  cli::SendTarget& target = state_->target;
  if (PyBool_Check(device.ptr()))
    throw py::type_error("a port is a device or a number, not a bool");
  if (PyLong_Check(device.ptr())) {
    int overflow = 0;
    const long long number = PyLong_AsLongLongAndOverflow(device.ptr(), &overflow);
    if (overflow != 0 || number < INT32_MIN || number > INT32_MAX) {
      throw py::value_error("invalid port " + py::str(device).cast<std::string>() + ": ports are " +
                            PortNumbersText());
    }
    target.port = static_cast<int>(number);
  } else {
    // A path as open() takes it: str, bytes or os.PathLike.
    const py::object path = py::module_::import("os").attr("fsdecode")(device);
    target.device = path.cast<std::string>();
    if (target.device.empty()) {
      throw py::value_error(
          "no device: give a path, an rfc2217:// or tcp:// address or a port "
          "number");
    }
    if (target.device.find('\0') != std::string::npos) {
      throw py::value_error("a device's name has no NUL character");
    }
  }
  target.baud_rate = baud_rate;
  std::ostringstream refusal;
  if (cli::CheckTarget(target, refusal) != cli::ExitStatus::kOk) {
    throw py::value_error(MessageText(refusal.str()));
  }
  if (const std::optional<cli::Failure> refused = cli::ResolveTarget(target, state_->label)) {
    RaiseFailure(*refused, {});
  }
  const Outcome outcome =
      RunOperation(state_, [](State& state, Outcome& outcome) { EnsureOpen(state, outcome); });
  if (outcome.failure) RaiseFailure(*outcome.failure, outcome.error);
}

Port::~Port() = default;

size_t Port::Send(py::object text) {
  std::string bytes = TextBytes(text);
  std::vector<std::string> warnings;
  {
    const py::gil_scoped_release released;
    warnings = TranslateText(bytes);
  }
  IssueWarnings(warnings);
  return SendRaw(py::bytes(bytes));
}

size_t Port::SendRaw(py::object data) {
  std::string bytes = TextBytes(data);
  const size_t total = bytes.size();
  const Outcome outcome = RunOperation(
      state_,
      [bytes = std::move(bytes)](State& state, Outcome& outcome) {
        if (state.closed) {
          outcome.refused_closed = true;
          return;
        }
        if (!EnsureOpen(state, outcome)) return;
        // No pauses and no progress line: only the channel's interrupt stops the writer.
        const cli::WriteOptions options;
        std::ostringstream no_progress;
        cli::ChunkedWriter writer(state.channel, bytes,
                                  static_cast<uint32_t>(state.target.baud_rate), options,
                                  no_progress);
        const bool ok = writer.Run();
        outcome.written = writer.written();
        if (!ok) {
          outcome.error = state.channel.LastError();
          outcome.failure =
              cli::WriteFailure(state.label, outcome.error, outcome.written, bytes.size());
          // The next send opens the port again: a device that was unplugged may be back.
          state.channel.Close();
        }
      },
      total);
  if (outcome.refused_closed) throw py::value_error("I/O operation on a closed port");
  if (outcome.failure) RaiseFailure(*outcome.failure, outcome.error);
  return outcome.written;
}

void Port::Close() {
  if (state_->closed) return;
  const Outcome outcome = RunOperation(state_, [](State& state, Outcome& outcome) {
    state.closed = true;
    if (!state.channel.Close()) {
      outcome.error = state.channel.LastError();
      outcome.failure =
          cli::Failure{cli::ExitStatus::kFailure,
                       cli::Describe(state.label) + ": cannot close: " + outcome.error.message()};
    }
  });
  if (outcome.failure) RaiseFailure(*outcome.failure, outcome.error);
}

bool Port::closed() const {
  return state_->closed;
}

std::string Port::device() const {
  return cli::Describe(state_->label);
}

int Port::baud_rate() const {
  return state_->target.baud_rate;
}

}  // namespace vantrel::python
