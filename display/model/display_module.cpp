#include "display_module.h"

namespace vantrel::display {

DisplayModule::DisplayModule(ModuleSize size, const CommandSet& command_set)
    : screen_(size, command_set.characters),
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
