#include "serial_line.h"

#include <algorithm>
#include <bit>
#include <vector>

namespace vantrel::display {
namespace {

bool ParityBit(uint8_t byte, const LineSettings& settings) {
  const bool odd_ones = std::popcount(static_cast<unsigned>(byte)) % 2 != 0;
  switch (settings.parity) {
    case Parity::kEven:
      return odd_ones;
    case Parity::kOdd:
      return !odd_ones;
    case Parity::kMark:
      return true;
    case Parity::kNone:
    case Parity::kSpace:
      break;
  }
  return false;
}

// The levels of the line, one a bit, for bytes sent back to back: high is idle and stop.
std::vector<bool> LineLevels(std::string_view bytes, const LineSettings& settings) {
  std::vector<bool> levels;
  for (const char c : bytes) {
    const auto byte = static_cast<uint8_t>(c & ((1 << settings.data_bits) - 1));
    levels.push_back(false);
    for (int bit = 0; bit < settings.data_bits; ++bit) levels.push_back(((byte >> bit) & 1) != 0);
    if (settings.parity != Parity::kNone) levels.push_back(ParityBit(byte, settings));
    for (int bit = 0; bit < settings.stop_bits; ++bit) levels.push_back(true);
  }
  return levels;
}

}  // namespace

bool IsModuleRate(uint32_t rate) {
  return std::find(std::begin(kModuleRates), std::end(kModuleRates), rate) !=
         std::end(kModuleRates);
}

std::string ModuleRatesText() {
  std::string text;
  for (const uint32_t rate : kModuleRates) {
    if (!text.empty()) text += ", ";
    text += std::to_string(rate);
  }
  return text;
}

std::string LineSettingsText(const LineSettings& settings) {
  constexpr char kParityLetters[] = {'N', 'E', 'O', 'M', 'S'};
  return std::to_string(settings.rate) + " " + std::to_string(settings.data_bits) +
         kParityLetters[static_cast<int>(settings.parity)] + std::to_string(settings.stop_bits);
}

int BitsPerCharacter(const LineSettings& settings) {
  return 1 + settings.data_bits + (settings.parity == Parity::kNone ? 0 : 1) + settings.stop_bits;
}

// Time runs in units in which a sender's bit lasts 2 x receiver_rate and a receiver's bit
// 2 x sender rate, so that every edge and every middle of a bit falls on a whole unit.
std::string ReceiveAtRate(std::string_view bytes, const LineSettings& sender,
                          uint32_t receiver_rate) {
  if (receiver_rate == sender.rate || receiver_rate == 0 || sender.rate == 0) {
    return std::string(bytes);
  }
  const std::vector<bool> levels = LineLevels(bytes, sender);
  const int64_t sender_bit = 2 * int64_t{receiver_rate};
  const int64_t receiver_bit = 2 * int64_t{sender.rate};
  auto level_at = [&](int64_t time) {
    const int64_t bit = time / sender_bit;
    return bit >= static_cast<int64_t>(levels.size()) || levels[static_cast<size_t>(bit)];
  };
  const int sampled_bits = BitsPerCharacter(sender) - sender.stop_bits + 1;
  std::string received;
  int64_t time = 0;
  size_t edge = 0;  // The next sender bit whose start may be a fall of the line.
  for (;;) {
    // The next fall at or after time: a low bit after a high one (or after the idle line).
    edge = std::max(edge, static_cast<size_t>((time + sender_bit - 1) / sender_bit));
    while (edge < levels.size() && (levels[edge] || (edge > 0 && !levels[edge - 1]))) ++edge;
    if (edge >= levels.size()) break;
    const int64_t start = static_cast<int64_t>(edge) * sender_bit;
    ++edge;
    if (level_at(start + receiver_bit / 2)) {
      time = start + receiver_bit / 2;  // A glitch, not a start bit.
      continue;
    }
    uint8_t byte = 0;
    for (int bit = 0; bit < sender.data_bits; ++bit) {
      if (level_at(start + (1 + bit) * receiver_bit + receiver_bit / 2)) byte |= 1 << bit;
    }
    received += static_cast<char>(byte);
    // Past the middle of the (first) stop bit the receiver waits for the next fall.
    time = start + (sampled_bits - 1) * receiver_bit + receiver_bit / 2;
  }
  return received;
}

SerialLine::SerialLine(std::optional<uint32_t> module_rate, bool paced)
    : module_rate_(module_rate), paced_(paced) {}

void SerialLine::Send(std::string_view bytes, const LineSettings& sender, Clock::time_point now) {
  sender_ = sender;
  if (bytes.empty()) return;
  // The line was idle: the first byte starts now.
  if (queue_.empty() && line_time_ < now) line_time_ = now;
  queued_bytes_ += bytes.size();
  if (!queue_.empty() && queue_.back().sender == sender) {
    queue_.back().bytes.append(bytes);
  } else {
    queue_.push_back({std::string(bytes), sender});
  }
}

std::string SerialLine::Receive(Clock::time_point now) {
  if (!paced_) return ReceiveAll();
  std::string received;
  while (!queue_.empty()) {
    Segment& segment = queue_.front();
    const Clock::duration character = CharacterTime(segment.sender);
    const auto passed = now - line_time_;
    if (passed < character) break;
    const size_t count = std::min(segment.bytes.size(), static_cast<size_t>(passed / character));
    received += Garbled(segment.bytes.substr(0, count), segment.sender);
    line_time_ += character * static_cast<int64_t>(count);
    queued_bytes_ -= count;
    segment.bytes.erase(0, count);
    if (segment.bytes.empty()) queue_.pop_front();
  }
  return received;
}

std::string SerialLine::ReceiveAll() {
  std::string received;
  for (const Segment& segment : queue_) received += Garbled(segment.bytes, segment.sender);
  queue_.clear();
  queued_bytes_ = 0;
  return received;
}

SerialLine::Clock::time_point SerialLine::NextArrival() const {
  if (queue_.empty()) return Clock::time_point::max();
  return line_time_ + CharacterTime(queue_.front().sender);
}

std::string SerialLine::StatusText() const {
  std::string text = "line " + (sender_ ? LineSettingsText(*sender_) : std::string("idle"));
  if (!module_rate_) return text + ", module takes any rate";
  text += ", module at " + std::to_string(*module_rate_);
  if (mismatched_bytes_ == 0) return text;
  return text + ": rate mismatch, " + std::to_string(mismatched_bytes_) + " bytes garbled";
}

std::string SerialLine::Garbled(const std::string& bytes, const LineSettings& sender) {
  if (!module_rate_ || *module_rate_ == sender.rate) return bytes;
  mismatched_bytes_ += bytes.size();
  return ReceiveAtRate(bytes, sender, *module_rate_);
}

SerialLine::Clock::duration SerialLine::CharacterTime(const LineSettings& sender) const {
  if (sender.rate == 0) return Clock::duration(1);  // A rate the port cannot tell.
  const auto nanoseconds =
      std::chrono::nanoseconds(int64_t{1'000'000'000} * BitsPerCharacter(sender) / sender.rate);
  return std::max<Clock::duration>(std::chrono::duration_cast<Clock::duration>(nanoseconds),
                                   Clock::duration(1));
}

}  // namespace vantrel::display
