// The command sets the virtual display speaks: each a small parser over the shared screen.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "event_journal.h"
#include "screen_model.h"

namespace vantrel::display {

// The parser of one command set: turns the bytes a sender writes into changes of the screen,
// keeping what it has read of a command between calls. It records in the journal each command
// once it is complete and each character; whatever it does not model it lists there
// (EventJournal::NoteNotModelled), never guesses.
class CommandParser {
 public:
  virtual ~CommandParser() = default;
  virtual void Feed(uint8_t byte, ScreenModel& screen, EventJournal& journal) = 0;
};

// A module family's command set, as the table of command sets lists it.
struct CommandSet {
  std::string_view name;     // As --protocol takes it.
  std::string_view summary;  // One line for --protocol list.
  CharacterSet characters;
  // Makes the parser; it may set the screen's power-on behaviour (line end, scrolling).
  std::unique_ptr<CommandParser> (*make_parser)(ScreenModel& screen);
};

// All command sets, the default first.
std::span<const CommandSet> CommandSets();
// The set named name, or null.
const CommandSet* FindCommandSet(std::string_view name);
const CommandSet& DefaultCommandSet();
// The names for messages: "vantrel, mtxorb, cfontz".
std::string CommandSetNames();

// For command sets made of a command code and a fixed number of argument bytes.
struct FixedCommand {
  uint8_t code = 0;
  uint8_t argument_count = 0;
  // What the module does, listing in the journal what of it is not modelled; null when the
  // command is known (so its arguments are skipped) but not modelled at all.
  void (*apply)(ScreenModel& screen, EventJournal& journal,
                std::span<const uint8_t> arguments) = nullptr;
  // What the status lines call it: the latest commands by name, and the not-modelled list by
  // the command's bytes and then its name.
  std::string_view name = {};
};

// Collects the argument bytes of one FixedCommand at a time.
class PendingCommand {
 public:
  bool Active() const { return command_ != nullptr; }
  // Starts command; runs it at once when it takes no arguments.
  void Start(const FixedCommand& command, std::string kind, ScreenModel& screen,
             EventJournal& journal);
  // Adds an argument byte to the active command and runs it when it is complete. A command that
  // runs is recorded by its name (EventJournal::NoteCommand), modelled or not.
  void Add(uint8_t byte, ScreenModel& screen, EventJournal& journal);

 private:
  void Run(ScreenModel& screen, EventJournal& journal);

  const FixedCommand* command_ = nullptr;
  std::string kind_;  // The command's bytes as the not-modelled list names them.
  std::array<uint8_t, 32> arguments_{};
  size_t count_ = 0;
};

// Looks code up in a table of commands.
const FixedCommand* FindCommand(std::span<const FixedCommand> table, uint8_t code);

// The parser of a set in which every byte from 32 on is a character and the bytes below 32 are
// commands, looked up in tables (the first that knows a byte wins) and named by their code in
// decimal; another byte below 32 is listed as "byte N".
std::unique_ptr<CommandParser> MakeControlCodeParser(
    std::vector<std::span<const FixedCommand>> tables);

// Writes code at the cursor and records it as a character; a code without a glyph here is listed
// as "glyph N".
void WriteCharacter(uint8_t code, ScreenModel& screen, EventJournal& journal);

// Defines a custom character from a command's arguments: the index, then eight rows. Returns
// false, defining nothing, when the index is beyond 7.
bool DefineCharacter(ScreenModel& screen, std::span<const uint8_t> index_and_rows);

// Moves the cursor to the cell arguments[0], counted row by row from 0; a cell beyond the glass
// is listed as not modelled.
void SetLinearPosition(ScreenModel& screen, EventJournal& journal,
                       std::span<const uint8_t> arguments);

// The rows of a 5x7 pattern as vacuum fluorescent modules take it in five bytes: dot (row, column)
// is bit row * 5 + column, counted from the lowest bit of the first byte, column 0 leftmost. The
// eighth row is dark.
std::array<uint8_t, 8> FiveBySevenRows(std::span<const uint8_t> five_bytes);

// A byte as a not-modelled kind shows it: printable characters as they are, others as <N>.
std::string ByteName(uint8_t byte);

}  // namespace vantrel::display
