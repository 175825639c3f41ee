// The character format of a serial line, as the channel's settings take it.
#pragma once

#include <cstdint>

namespace vantrel {

// Data bits per character.
enum class DataBits : uint8_t { kFive = 5, kSix = 6, kSeven = 7, kEight = 8 };

// Stop bits after each character. The values are the Win32 codes (ONESTOPBIT, ONE5STOPBITS,
// TWOSTOPBITS).
enum class StopBits : uint8_t { kOne = 0, kOnePointFive = 1, kTwo = 2 };

// Whether the driver checks the parity of what it receives.
enum class ParityCheck : bool { kOff = false, kOn = true };

}  // namespace vantrel
