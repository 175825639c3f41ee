// Pauses in a send, for modules that need time after some commands: after every byte
// (--byte-delay) and after the bytes of chosen code names (--delay-after NAME=MS).
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::cli {

using Microseconds = std::chrono::microseconds;

// After the first `after` bytes of a send have gone, wait `length`.
struct Pause {
  size_t after = 0;
  Microseconds length{0};
  friend bool operator==(const Pause&, const Pause&) = default;
};

// A pause after the bytes of every item of a text that is the code name `name`.
struct NamedDelay {
  std::string name;  // as the table has it, in upper case
  Microseconds length{0};
};

// The pauses of one send. Where a named pause and the byte delay fall together, the longer one
// is kept.
struct Pacing {
  Microseconds byte_delay{0};
  std::vector<Pause> pauses;  // ordered by `after`, at most one for each place

  bool HasPauses() const { return byte_delay.count() > 0 || !pauses.empty(); }
  // Adds a named pause after `after` bytes; pauses must be added in order of `after`.
  void AddPause(size_t after, Microseconds length);
  // The pause due once `sent` bytes have gone. next: the index of the first pause in pauses
  // after the previous stop, which this moves on.
  Microseconds PauseAt(size_t sent, size_t& next) const;
  // How many bytes have gone at the next place with a pause after sent (total when none).
  size_t NextStop(size_t sent, size_t total, size_t next) const;
  // All the pausing of a send of total bytes.
  Microseconds Total(size_t total) const;
};

// Parses a number of milliseconds, whole or with decimals, from 0 to kLongestDelay. Returns it,
// or nothing with error saying what is wrong.
inline constexpr double kLongestDelayMilliseconds = 60000;
std::optional<Microseconds> ParseMilliseconds(std::string_view text, std::string& error);

// Parses "NAME=MS": NAME a code name (any case), MS as ParseMilliseconds takes it.
std::optional<NamedDelay> ParseNamedDelay(std::string_view text, std::string& error);

// Adds to pacing a pause after the bytes of each item of text (as yet untranslated) that one of
// delays names, at the place those bytes take in the translated text. An item whose bytes are
// read again is not yet where its bytes go, and gets none.
void AddPausesAfterNamedItems(std::string_view text, std::span<const NamedDelay> delays,
                              Pacing& pacing);

}  // namespace vantrel::cli
