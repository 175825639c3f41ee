// The serial line in front of the module: the character format a sender puts on it, what the
// module's receiver makes of characters sent at another rate, and the pace at which characters
// come over it.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

namespace vantrel::display {

enum class Parity { kNone, kEven, kOdd, kMark, kSpace };

// The settings of one end of the line.
struct LineSettings {
  uint32_t rate = 9600;  // Bits per second.
  int data_bits = 8;     // 5 to 8.
  Parity parity = Parity::kNone;
  int stop_bits = 1;  // 1 or 2.
  friend bool operator==(const LineSettings&, const LineSettings&) = default;
};

// The rates a module's receiver can be set to, lowest first.
inline constexpr uint32_t kModuleRates[] = {300,  600,   1200,  2400,  4800,
                                            9600, 19200, 38400, 57600, 115200};

// Whether rate is one of kModuleRates.
bool IsModuleRate(uint32_t rate);

// "300, 600, ..., 115200", for messages.
std::string ModuleRatesText();

// "9600 8N1": the rate, data bits, parity letter (N, E, O, M, S) and stop bits.
std::string LineSettingsText(const LineSettings& settings);

// Bits on the line per character: the start bit, the data bits, the parity bit if any and the
// stop bits.
int BitsPerCharacter(const LineSettings& settings);

// What a receiver set to receiver_rate, with the sender's character format, reads when the sender
// sends bytes back to back at its own rate, the line idle before and after. The receiver
// starts a character at each fall of the line, samples the middle of each of its own bit times,
// and keeps a character whose stop bit it finds low (a framing error), as UARTs do. At the
// sender's rate the bytes come through unchanged.
std::string ReceiveAtRate(std::string_view bytes, const LineSettings& sender,
                          uint32_t receiver_rate);

// The line between the port and the module. Bytes read from the port go in with the sender's
// settings at that time; they come out as the module receives them: at the line's pace (one
// character each BitsPerCharacter / rate seconds, the line idle while nothing is queued) or at
// once when not paced, and garbled by ReceiveAtRate when the module is set to a rate other than
// the sender's. Without a rate of its own the module takes any rate.
class SerialLine {
 public:
  using Clock = std::chrono::steady_clock;

  SerialLine(std::optional<uint32_t> module_rate, bool paced);

  // Queues bytes that the sender put on the line by now, in its settings.
  void Send(std::string_view bytes, const LineSettings& sender, Clock::time_point now);
  // The bytes the module has received by now, taken from the queue.
  std::string Receive(Clock::time_point now);
  // Everything queued, as the module receives it, at once.
  std::string ReceiveAll();
  // Whether bytes are queued that the module has not received yet.
  bool Holding() const { return !queue_.empty(); }
  // How many bytes are queued.
  size_t QueuedBytes() const { return queued_bytes_; }
  // When the next queued byte has come over the line; the clock's end when none is queued.
  Clock::time_point NextArrival() const;

  // The sender's settings as last seen, from the first Send or NoteSettings on.
  const std::optional<LineSettings>& SenderSettings() const { return sender_; }
  void NoteSettings(const LineSettings& sender) { sender_ = sender; }
  const std::optional<uint32_t>& ModuleRate() const { return module_rate_; }
  // Bytes that came at a rate other than the module's, and were garbled.
  uint64_t MismatchedBytes() const { return mismatched_bytes_; }

  // "line 9600 8N1", then ", module at 2400: rate mismatch, 12 bytes garbled" when bytes came
  // at another rate, or "module at 2400" / "any rate" for the module's setting.
  std::string StatusText() const;

 private:
  struct Segment {
    std::string bytes;
    LineSettings sender;
  };

  std::string Garbled(const std::string& bytes, const LineSettings& sender);
  Clock::duration CharacterTime(const LineSettings& sender) const;

  std::optional<uint32_t> module_rate_;
  bool paced_;
  std::optional<LineSettings> sender_;
  std::deque<Segment> queue_;
  size_t queued_bytes_ = 0;
  Clock::time_point line_time_{};  // When the last received byte had come over the line.
  uint64_t mismatched_bytes_ = 0;
};

}  // namespace vantrel::display
