/*
 * Builds a module from a size and a command set, then passes every fed byte through that set's
 * parser, counting each byte.
 */
#include "display_module.h"

namespace vantrel::display {

namespace {

CharacterSet WithRom(CharacterSet characters, std::optional<CharacterRom> rom) {
  if (rom && IsHd44780Rom(characters.rom)) characters.rom = *rom;
  return characters;
}

}  // namespace

// screen_ is declared before parser_, so the screen already exists when make_parser receives it.
DisplayModule::DisplayModule(ModuleSize size, const CommandSet& command_set,
                             std::optional<CharacterRom> rom)
    : screen_(size, WithRom(command_set.characters, rom)),
      command_set_(&command_set),
      parser_(command_set.make_parser(screen_)) {}

void DisplayModule::Feed(std::string_view bytes) {
  for (const char byte : bytes) Feed(static_cast<uint8_t>(byte));
}

void DisplayModule::Feed(uint8_t byte) {
  ++bytes_received_;
  parser_->Feed(byte, screen_, journal_);
}

}  // namespace vantrel::display
