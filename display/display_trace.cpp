/*
 * Feeds the module one byte at a time and compares the journal's command and character counts
 * around each byte to learn what that byte finished. Each piece is first written whole to the
 * trace file. A finished command is then noted with every byte since the last event, and drawn
 * characters are gathered into one quoted text note. That note is written before any command and
 * at the end of each piece, so the file keeps the module's order.
 */
#include "display_trace.h"

#include <cstdint>
#include <span>

namespace vantrel::display {
namespace {

// Lowercase pairs joined by spaces, e.g. 0x0c 0x48 gives "0c 48".
std::string HexBytes(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (const char byte : bytes) {
    const auto value = static_cast<uint8_t>(byte);
    if (!hex.empty()) hex += ' ';
    hex += {kDigits[value >> 4], kDigits[value & 0xf]};
  }
  return hex;
}

// Characters as C writes them in quotes: the printable ones themselves, the others escaped.
std::string Quoted(std::string_view text) {
  std::string quoted = "\"";
  for (const char byte : text) {
    const auto value = static_cast<uint8_t>(byte);
    if (byte == '"' || byte == '\\') {
      quoted += {'\\', byte};
    } else if (value >= 0x20 && value < 0x7f) {
      quoted += byte;
    } else {
      static constexpr char kDigits[] = "0123456789abcdef";
      // A byte below 0x20 or from 0x7f up, e.g. 0x1b, becomes \x1b.
      quoted += {'\\', 'x', kDigits[value >> 4], kDigits[value & 0xf]};
    }
  }
  return quoted + "\"";
}

}  // namespace

void DisplayTrace::Feed(DisplayModule& module, std::string_view bytes) {
  file_->NoteBytes("received " + std::to_string(bytes.size()) + " bytes",
                   std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
  const EventJournal& journal = module.Journal();
  for (const char byte : bytes) {
    // Counts taken before the byte. A byte that changes neither stays in pending_ and is shown
    // with the command it later completes.
    const uint64_t commands = journal.CommandCount();
    const uint64_t characters = journal.CharacterCount();
    module.Feed(static_cast<uint8_t>(byte));
    pending_ += byte;
    if (journal.CommandCount() != commands) {
      NoteText();
      file_->Note("command " + journal.RecentCommands().back() + ": " + HexBytes(pending_));
      pending_.clear();
    } else if (journal.CharacterCount() != characters) {
      text_ += byte;
      pending_.clear();
    }
  }
  NoteText();
}

void DisplayTrace::NoteText() {
  if (text_.empty()) return;
  file_->Note("text " + Quoted(text_));
  text_.clear();
}

}  // namespace vantrel::display
