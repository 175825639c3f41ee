// The virtual display module: a serial character display fed bytes, without any I/O of its own.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "command_set.h"
#include "screen_model.h"

namespace vantrel::display {

// A serial character display: the screen model driven by one command set. Bytes go in through
// Feed; the accessors tell what the glass shows. See the command set files for what each set
// does with the bytes (vantrel_commands.cpp for the default one).
class DisplayModule : private ScreenModel {
 public:
  explicit DisplayModule(ModuleSize size = {}, const Protocol& protocol = DefaultProtocol());

  void Feed(std::string_view bytes);
  void Feed(uint8_t byte);

  const Protocol& CommandSetInUse() const { return *protocol_; }
  uint64_t BytesReceived() const { return bytes_received_; }

  using ScreenModel::BacklightOn;
  using ScreenModel::BellCount;
  using ScreenModel::Characters;
  using ScreenModel::CodeAt;
  using ScreenModel::Cursor;
  using ScreenModel::CustomCharacter;
  using ScreenModel::CustomIndexOf;
  using ScreenModel::DisplayOn;
  using ScreenModel::GlyphOf;
  using ScreenModel::NotModelled;
  using ScreenModel::NotModelledLine;
  using ScreenModel::RecentEvents;
  using ScreenModel::RowText;
  using ScreenModel::Size;
  using ScreenModel::Style;

 private:
  const Protocol* protocol_;
  std::unique_ptr<CommandSet> commands_;
  uint64_t bytes_received_ = 0;
};

}  // namespace vantrel::display
