#include "send.h"

#include <algorithm>
#include <chrono>
#include <ostream>
#include <thread>

#include "line_rules.h"
#include "line_settings.h"
#include "port_status.h"
#include "progress.h"
#include "serial_channel.h"
#include "serial_port_names.h"

namespace vantrel::cli {
namespace {

ExitStatus Report(const Failure& failure, std::ostream& err) {
  err << "vantrel: " << failure.message;
  return failure.status;
}

bool OpenTarget(SerialChannel& channel, const SendTarget& target) {
  if (!target.device.empty()) return channel.OpenDevicePath(target.device.c_str());
  const std::string name = "COM" + std::to_string(target.port);
  return channel.Open(name.c_str());
}

// Writes in chunks so the progress line can move; written receives the bytes the driver took.
// The driver takes a few kilobytes at once and sends them later, so the chunks are paced to the
// line, one chunk ahead of it: the line shows what goes out, and the driver's queue never holds
// more than the close waits for.
bool WriteWithProgress(SerialChannel& channel, std::string_view bytes, uint32_t baud_rate,
                       std::ostream& err, size_t& written) {
  const auto start = std::chrono::steady_clock::now();
  const size_t chunk = ProgressChunkSize(baud_rate);
  written = 0;
  auto draw = [&] {
    const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - start;
    err << '\r' << FormatProgress(written, bytes.size(), elapsed.count(), baud_rate) << std::flush;
  };
  draw();
  bool ok = true;
  while (ok && written < bytes.size()) {
    if (written > chunk) {
      const std::chrono::duration<double> ahead(LineSeconds(written - chunk, baud_rate));
      std::this_thread::sleep_until(
          start + std::chrono::duration_cast<std::chrono::steady_clock::duration>(ahead));
    }
    const size_t count = std::min(chunk, bytes.size() - written);
    size_t taken = 0;
    ok = channel.Write(bytes.data() + written, count, &taken);
    written += taken;
    draw();
  }
  err << '\n';
  return ok;
}

}  // namespace

ExitStatus CheckTarget(const SendTarget& target, std::ostream& err) {
  if (target.device.empty() && !IsPortNumber(target.port)) {
    err << "vantrel: invalid port " << target.port << ": ports are 1 to " << kPortCount << "\n";
    return ExitStatus::kInvalidPort;
  }
  if (!IsBaudRate(target.baud_rate)) {
    err << "vantrel: invalid baud rate " << target.baud_rate
        << ": rates are 1200, 2400, 4800 and 9600\n";
    return ExitStatus::kInvalidBaudRate;
  }
  return ExitStatus::kOk;
}

ExitStatus SendBytes(const SendTarget& target, std::string_view bytes, std::ostream& err,
                     bool show_progress) {
  PortLabel label;
  if (target.device.empty()) {
    label = {"COM" + std::to_string(target.port),
             DeviceForPort(static_cast<unsigned>(target.port)).path};
  } else {
    label = {"", target.device};
  }

  SerialChannel channel;
  if (!OpenTarget(channel, target)) {
    const std::error_code error = channel.LastError();
    std::vector<Holder> holders;
    if (error == std::errc::device_or_resource_busy ||
        error == std::errc::resource_unavailable_try_again) {
      holders = FindHolders(label.device);
    }
    return Report(OpenFailure(label, error, holders), err);
  }
  // The library looks at none of the settings' outcomes; here a refused baud rate stops the
  // send, as a device that takes no line settings is no serial port.
  if (const std::error_code refused = ApplyLineSettings(
          channel, static_cast<uint32_t>(target.baud_rate), WhenBaudRateRefused::kStop)) {
    channel.Close();
    return Report(SettingFailure(label, refused), err);
  }

  size_t written = 0;
  const bool ok =
      show_progress
          ? WriteWithProgress(channel, bytes, static_cast<uint32_t>(target.baud_rate), err, written)
          : channel.Write(bytes.data(), bytes.size(), &written);
  const std::error_code write_error = channel.LastError();
  channel.Close();
  if (!ok) return Report(WriteFailure(label, write_error, written, bytes.size()), err);
  return ExitStatus::kOk;
}

}  // namespace vantrel::cli
