#include "line_settings.h"

namespace vantrel {

std::error_code ApplyLineSettings(SerialChannel& channel, uint32_t baud_rate,
                                  WhenBaudRateRefused when_refused) {
  std::error_code refused;
  if (!channel.SetBaudRate(baud_rate)) {
    refused = channel.LastError();
    if (when_refused == WhenBaudRateRefused::kStop) return refused;
  }
  const bool stop = when_refused == WhenBaudRateRefused::kStop;
  const bool applied = (channel.SetByteSize(DataBits::kEight) || !stop) &&
                       (channel.SetParityCheck(ParityCheck::kOff) || !stop) &&
                       (channel.SetStopBits(StopBits::kOne) || !stop) &&
                       (channel.SetOutputBufferSize(kQueueSize) || !stop) &&
                       (channel.SetInputBufferSize(kQueueSize) || !stop);
  return applied ? refused : channel.LastError();
}

}  // namespace vantrel
