// Feeds whatever the fuzzer makes to a module of each command set and size, and checks what the
// screen model promises whatever comes: rows as wide as the glass, a cursor on it or nowhere, a
// cell's code as its row's text shows it, the custom patterns where the set puts them, and every
// code on the glass that has no glyph listed as not modelled.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "display_module.h"

namespace {

using vantrel::display::CommandSets;
using vantrel::display::DisplayModule;
using vantrel::display::EventJournal;
using vantrel::display::ModuleSize;
using vantrel::display::NotModelledKind;
using vantrel::display::ScreenModel;

constexpr std::array<ModuleSize, 5> kSizes = {{{16, 2}, {20, 2}, {20, 4}, {40, 2}, {40, 4}}};

void Check(bool holds) {
  if (!holds) std::abort();
}

bool Listed(const EventJournal& journal, const std::string& kind) {
  return std::any_of(journal.NotModelled().begin(), journal.NotModelled().end(),
                     [&](const NotModelledKind& listed) { return listed.name == kind; });
}

void CheckScreen(const ScreenModel& screen, const EventJournal& journal) {
  const ModuleSize size = screen.Size();
  for (int row = 0; row < size.rows; ++row) {
    const std::string text = screen.RowText(row);
    Check(text.size() == static_cast<size_t>(size.columns));
    for (int column = 0; column < size.columns; ++column) {
      const uint8_t code = screen.CodeAt(row, column);
      const char shown = text[static_cast<size_t>(column)];
      if (code >= 32 && code < 127) {
        Check(shown == static_cast<char>(code));
      } else {
        Check(shown == (screen.CustomIndexOf(code) ? '*' : '?'));
      }
      if (!screen.GlyphOf(code)) Check(Listed(journal, "glyph " + std::to_string(code)));
    }
  }
  if (const auto cursor = screen.Cursor()) {
    Check(cursor->row >= 0 && cursor->row < size.rows);
    Check(cursor->column >= 0 && cursor->column < size.columns);
  }
  const int first = screen.Characters().first_custom_code;
  for (int index = 0; index < screen.Characters().custom_count && first + index < 256; ++index) {
    const auto code = static_cast<uint8_t>(first + index);
    Check(screen.CustomIndexOf(code) == index);
    Check(screen.GlyphOf(code) == screen.CustomCharacter(index));
  }
  for (const NotModelledKind& kind : journal.NotModelled()) Check(kind.count > 0);
}

}  // namespace

// The first byte picks the command set and the size; the rest is what the module receives.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const size_t set_count = CommandSets().size();
  const auto& command_set = CommandSets()[data[0] % set_count];
  const ModuleSize module_size = kSizes[(data[0] / set_count) % kSizes.size()];
  DisplayModule module(module_size, command_set);
  module.Feed(std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
  Check(module.BytesReceived() == size - 1);
  CheckScreen(module.Screen(), module.Journal());
  return 0;
}
