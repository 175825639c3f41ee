// The virtual display module: a serial character display fed bytes, without any I/O of its own.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "command_set.h"
#include "event_journal.h"
#include "screen_model.h"

namespace vantrel::display {

// A serial character display: a screen model driven by the parser of one command set, which
// records what it ran and what it did not model in the module's journal. Bytes go in through
// Feed; Screen() tells what the glass shows, Journal() what came. See the command set files for
// what each set does with the bytes (vantrel_commands.cpp for the default one).
class DisplayModule {
 public:
  // rom, when given, is the HD44780 ROM of a set built on that controller (command sets whose
  // characters name an HD44780 ROM); the other sets keep their own.
  explicit DisplayModule(ModuleSize size = {}, const CommandSet& command_set = DefaultCommandSet(),
                         std::optional<CharacterRom> rom = std::nullopt);

  void Feed(std::string_view bytes);
  void Feed(uint8_t byte);

  // The screen as the bytes so far have left it; valid as long as the module.
  const ScreenModel& Screen() const { return screen_; }
  // The commands and characters so far and what was not modelled; valid as long as the module.
  const EventJournal& Journal() const { return journal_; }
  const CommandSet& CommandSetInUse() const { return *command_set_; }
  uint64_t BytesReceived() const { return bytes_received_; }

 private:
  ScreenModel screen_;
  EventJournal journal_;
  const CommandSet* command_set_;
  std::unique_ptr<CommandParser> parser_;
  uint64_t bytes_received_ = 0;
};

}  // namespace vantrel::display
