#include "line_settings.h"

namespace vantrel {

std::error_code ApplyLineSettings(SerialChannel& channel, uint32_t baud_rate,
                                  WhenBaudRateRefused when_refused) {
  std::error_code refused;
  if (!channel.SetBaudRate(baud_rate)) {
    refused = channel.LastError();
    if (when_refused == WhenBaudRateRefused::kStop) return refused;
  }
  channel.SetByteSize(DataBits::kEight);
  channel.SetParityCheck(ParityCheck::kOff);
  channel.SetStopBits(StopBits::kOne);
  channel.SetOutputBufferSize(kQueueSize);
  channel.SetInputBufferSize(kQueueSize);
  return refused;
}

}  // namespace vantrel
