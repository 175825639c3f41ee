#include "traced_port.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <utility>

namespace vantrel {
namespace {

// The outcome of an operation as its entry ends: "ok", or the error with its code.
std::string Outcome(std::error_code error) {
  if (!error) return "ok";
  // An interrupt is what the trace's reader looks for: it ends the operation, it is no fault.
  if (error == kCancelled) return "interrupted: " + TraceErrorText(error);
  return "failed: " + TraceErrorText(error);
}

const char* ParityCheckText(ParityCheck check) {
  return check == ParityCheck::kOn ? "on" : "off";
}

const char* StopBitsText(StopBits stop_bits) {
  switch (stop_bits) {
    case StopBits::kOne:
      return "1";
    case StopBits::kOnePointFive:
      return "1.5";
    case StopBits::kTwo:
      return "2";
  }
  return "?";
}

class TracingPort final : public SerialPort {
 public:
  TracingPort(std::unique_ptr<SerialPort> port, std::shared_ptr<TraceFile> trace)
      : trace_(std::move(trace)), port_(std::move(port)) {}

  std::error_code SetBaudRate(uint32_t baud_rate) override {
    return Setting("baud rate " + std::to_string(baud_rate), port_->SetBaudRate(baud_rate));
  }
  std::error_code SetByteSize(DataBits data_bits) override {
    return Setting("data bits " + std::to_string(static_cast<int>(data_bits)) +
                       " (with 1 stop bit, no parity)",
                   port_->SetByteSize(data_bits));
  }
  std::error_code SetParityCheck(ParityCheck check) override {
    return Setting(std::string("parity check ") + ParityCheckText(check),
                   port_->SetParityCheck(check));
  }
  std::error_code SetStopBits(StopBits stop_bits) override {
    return Setting(std::string("stop bits ") + StopBitsText(stop_bits),
                   port_->SetStopBits(stop_bits));
  }
  std::error_code SetOutputBufferSize(uint32_t bytes) override {
    return Setting("output buffer " + std::to_string(bytes) + " bytes",
                   port_->SetOutputBufferSize(bytes));
  }
  std::error_code SetInputBufferSize(uint32_t bytes) override {
    return Setting("input buffer " + std::to_string(bytes) + " bytes",
                   port_->SetInputBufferSize(bytes));
  }

  // The bytes go in the entry before the write starts, so that a run killed during a long write
  // still shows what it was writing; the port's write returns once the bytes have gone out (the
  // driver drained, the server's acknowledgement), which the second entry's time shows.
  std::error_code Write(const void* bytes, size_t count, size_t& written) override {
    trace_->NoteBytes("write " + std::to_string(count) + " bytes",
                      std::span(static_cast<const uint8_t*>(bytes), count));
    const auto start = std::chrono::steady_clock::now();
    const std::error_code error = port_->Write(bytes, count, written);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.6f", took.count());
    trace_->Note("write took " + std::to_string(written) + " of " + std::to_string(count) +
                 " bytes, sent in " + seconds + " s: " + Outcome(error));
    return error;
  }

  std::error_code Close() override {
    trace_->Note("close");
    const std::error_code error = port_->Close();
    trace_->Note("closed: " + Outcome(error));
    return error;
  }

 private:
  std::error_code Setting(const std::string& what, std::error_code error) {
    trace_->Note("set " + what + ": " + Outcome(error));
    return error;
  }

  // The trace outlives the port, which may hold it as its observer (port_observer.h).
  const std::shared_ptr<TraceFile> trace_;
  const std::unique_ptr<SerialPort> port_;
};

}  // namespace

void NoteOpening(TraceFile& trace, std::string_view device_path) {
  trace.Note("open " + std::string(device_path));
}

void NoteOpened(TraceFile& trace, std::error_code error) {
  trace.Note("opened: " + Outcome(error));
}

std::unique_ptr<SerialPort> TracedPort(std::unique_ptr<SerialPort> port,
                                       std::shared_ptr<TraceFile> trace) {
  return std::make_unique<TracingPort>(std::move(port), std::move(trace));
}

}  // namespace vantrel
