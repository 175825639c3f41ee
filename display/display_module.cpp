#include "display_module.h"

namespace vantrel::display {

DisplayModule::DisplayModule(ModuleSize size, const Protocol& protocol)
    : ScreenModel(size, protocol.characters),
      protocol_(&protocol),
      commands_(protocol.make(*this)) {}

void DisplayModule::Feed(std::string_view bytes) {
  for (const char byte : bytes) Feed(static_cast<uint8_t>(byte));
}

void DisplayModule::Feed(uint8_t byte) {
  ++bytes_received_;
  commands_->Feed(byte, *this);
}

}  // namespace vantrel::display
