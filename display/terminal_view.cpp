#include "terminal_view.h"

#include "line_rules.h"

namespace vantrel::display {
namespace {

constexpr const char* kHome = "\x1b[H";
constexpr const char* kEndOfLine = "\x1b[K\n";
constexpr const char* kReset = "\x1b[0m";
constexpr const char* kBacklitGlass = "\x1b[38;5;234;48;5;149m";
constexpr const char* kDarkGlass = "\x1b[38;5;238;48;5;234m";
constexpr const char* kFlashGlass = "\x1b[38;5;149;48;5;234m";
constexpr const char* kUnderline = "\x1b[4m";
constexpr const char* kBlinkingBlock = "\x1b[5;7m";
constexpr const char* kInvertingBlock = "\x1b[7m";

const char* EventName(ScreenEvent::Type type) {
  switch (type) {
    case ScreenEvent::Type::kClear:
      return "clear";
    case ScreenEvent::Type::kBacklightOn:
      return "backlight on";
    case ScreenEvent::Type::kBacklightOff:
      return "backlight off";
    case ScreenEvent::Type::kBell:
      return "bell";
    case ScreenEvent::Type::kNotModelled:
      break;
  }
  return "not modelled";
}

std::string CursorText(const ScreenModel& screen) {
  const auto cursor = screen.Cursor();
  if (!cursor) return "off the glass";
  std::string text =
      "row " + std::to_string(cursor->row + 1) + " col " + std::to_string(cursor->column + 1);
  const CursorStyle style = screen.Style();
  if (style.underline) text += ", underline";
  if (style.blink) text += ", blinking block";
  if (style.inverting) text += ", inverting block";
  if (style == CursorStyle{}) text += ", hidden";
  return text;
}

// "last: clear; bell": what was not modelled has a line of its own.
std::string LastEventsLine(const ScreenModel& screen) {
  std::string line = "last: ";
  const char* separator = "";
  for (const ScreenEvent& event : screen.RecentEvents()) {
    if (event.type == ScreenEvent::Type::kNotModelled) continue;
    line.append(separator).append(EventName(event.type));
    separator = "; ";
  }
  return line;
}

// "not modelled: ESC M@ x2, byte 17", or empty when all was modelled.
std::string NotModelledLine(const ScreenModel& screen) {
  std::string line;
  for (const NotModelledKind& kind : screen.NotModelled()) {
    line.append(line.empty() ? "not modelled: " : ", ").append(kind.name);
    if (kind.count > 1) line.append(" x").append(std::to_string(kind.count));
  }
  return line;
}

bool DotLit(const DotRows& dots, int width, int row, int column) {
  return (dots[row] >> (width - 1 - column)) & 1;
}

// U+2800 plus the pattern of raised braille dots, in UTF-8.
std::string BrailleCharacter(uint8_t raised) {
  return {static_cast<char>(0xE2), static_cast<char>(0xA0 | (raised >> 6)),
          static_cast<char>(0x80 | (raised & 0x3F))};
}

// What a cell shows in one terminal character: text as it is, other glyphs as their dots.
std::string CellText(const ScreenModel& screen, int row, int column) {
  const uint8_t code = screen.CodeAt(row, column);
  if (code >= 32 && code < 127 && !screen.CustomIndexOf(code)) {
    return std::string(1, static_cast<char>(code));
  }
  const auto dots = screen.GlyphOf(code);
  if (!dots) return "?";
  // The braille dot of pair row y / 2 and column x, numbered as Unicode numbers them.
  constexpr uint8_t kBrailleDot[4][2] = {{0x01, 0x08}, {0x02, 0x10}, {0x04, 0x20}, {0x40, 0x80}};
  const int width = screen.Characters().cell_width;
  uint8_t raised = 0;
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < width; ++x) {
      if (DotLit(*dots, width, y, x)) raised |= kBrailleDot[y / 2][x < (width + 1) / 2 ? 0 : 1];
    }
  }
  return BrailleCharacter(raised);
}

// The eight patterns side by side at full size, two dot rows to a line in half blocks.
std::string CustomCharacterLines(const ScreenModel& screen, const char* glass) {
  const int first = screen.Characters().first_custom_code;
  const int width = screen.Characters().cell_width;
  std::string out = "custom characters " + std::to_string(first) + "-" + std::to_string(first + 7) +
                    ":" + kEndOfLine;
  for (int pair = 0; pair < 4; ++pair) {
    for (int index = 0; index < 8; ++index) {
      const DotRows dots = screen.CustomCharacter(index);
      out += glass;
      for (int x = 0; x < width; ++x) {
        const bool upper = DotLit(dots, width, 2 * pair, x);
        const bool lower = DotLit(dots, width, 2 * pair + 1, x);
        out += upper && lower ? "\u2588" : upper ? "\u2580" : lower ? "\u2584" : " ";
      }
      out += std::string(kReset) + " ";
    }
    out += kEndOfLine;
  }
  return out;
}

}  // namespace

std::string TerminalPicture(const DisplayModule& module, const std::string& device, bool flash) {
  const ScreenModel& screen = module.Screen();
  const ModuleSize size = screen.Size();
  const char* glass = flash ? kFlashGlass : screen.BacklightOn() ? kBacklitGlass : kDarkGlass;
  const auto cursor = screen.DisplayOn() ? screen.Cursor() : std::nullopt;
  std::string edge(1, '+');
  edge.append(size.columns, '-').append(1, '+');

  std::string out = kHome;
  out += DisplayTitle(module, device) + "  (Ctrl-C quits)" + kEndOfLine;
  out += PortVariable(1) + "=" + device + kEndOfLine;
  out += edge + kEndOfLine;
  for (int row = 0; row < size.rows; ++row) {
    out += "|";
    out += glass;
    for (int column = 0; column < size.columns; ++column) {
      const bool here = cursor && cursor->row == row && cursor->column == column;
      if (here && screen.Style().underline) out += kUnderline;
      if (here && screen.Style().blink) out += kBlinkingBlock;
      if (here && screen.Style().inverting) out += kInvertingBlock;
      out += CellText(screen, row, column);
      if (here) out += std::string(kReset) + glass;
    }
    out += std::string(kReset) + "|" + kEndOfLine;
  }
  out += edge + kEndOfLine;
  out += "bytes " + std::to_string(module.BytesReceived()) + ", cursor " + CursorText(screen) +
         ", backlight " + (screen.BacklightOn() ? "on" : "off") +
         (screen.DisplayOn() ? "" : ", display off") + kEndOfLine;
  out += LastEventsLine(screen) + kEndOfLine;
  out += NotModelledLine(screen) + kEndOfLine;
  out += CustomCharacterLines(screen, screen.BacklightOn() ? kBacklitGlass : kDarkGlass);
  return out;
}

std::string DisplayTitle(const DisplayModule& module, const std::string& device) {
  const ModuleSize size = module.Screen().Size();
  std::string title = "vantrel display ";
  title.append(std::to_string(size.columns)).append(1, 'x').append(std::to_string(size.rows));
  if (&module.CommandSetInUse() != &DefaultCommandSet()) {
    title.append(1, ' ').append(module.CommandSetInUse().name);
  }
  return title + " on " + device;
}

}  // namespace vantrel::display
