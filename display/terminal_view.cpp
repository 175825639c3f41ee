#include "terminal_view.h"

#include "line_rules.h"
#include "screen_picture.h"

namespace vantrel::display {
namespace {

constexpr const char* kHome = "\x1b[H";
constexpr const char* kEndOfLine = "\x1b[K\n";
constexpr const char* kClearBelow = "\x1b[J";
constexpr const char* kReset = "\x1b[0m";
// Dark dots on a yellow-green backlight, and green dots glowing on black.
struct GlassColours {
  const char* lit;
  const char* dark;
  const char* flash;
};
constexpr GlassColours kLcdColours{"\x1b[38;5;234;48;5;149m", "\x1b[38;5;238;48;5;234m",
                                   "\x1b[38;5;149;48;5;234m"};
constexpr GlassColours kVfdColours{"\x1b[38;5;49;48;5;16m", "\x1b[38;5;23;48;5;16m",
                                   "\x1b[38;5;16;48;5;49m"};
constexpr const char* kUnderline = "\x1b[4m";
constexpr const char* kBlinkingBlock = "\x1b[5;7m";
constexpr const char* kInvertingBlock = "\x1b[7m";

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

// "last: position; clear; backlight on": the latest commands, the latest at the end.
std::string LastCommandsLine(const EventJournal& journal) {
  std::string line = "last:";
  const char* separator = " ";
  for (const std::string& name : journal.RecentCommands()) {
    line.append(separator).append(name);
    separator = "; ";
  }
  return line;
}

// "not modelled: ESC M@ x2, byte 17", or nothing when all was modelled; the items go on to
// further lines, indented, so that no line is longer than width (but for an item that alone is).
std::string NotModelledLines(const EventJournal& journal, int width) {
  std::string lines;
  std::string line;
  for (const NotModelledKind& kind : journal.NotModelled()) {
    std::string item = kind.name;
    if (kind.count > 1) item.append(" x").append(std::to_string(kind.count));
    if (line.empty()) {
      line = "not modelled: " + item;
    } else if (static_cast<int>(line.size() + 2 + item.size()) <= width) {
      line.append(", ").append(item);
    } else {
      lines.append(line).append(",").append(kEndOfLine);
      line = "  " + item;
    }
  }
  return lines + line + kEndOfLine;
}

bool DotLit(const DotRows& dots, int width, int row, int column) {
  return (dots[row] >> (width - 1 - column)) & 1;
}

// The patterns side by side at full size, two dot rows to a line in half blocks; nothing for a
// set without custom characters.
std::string CustomCharacterLines(const ScreenModel& screen, const char* glass) {
  const int first = screen.Characters().first_custom_code;
  const int count = screen.Characters().custom_count;
  const int width = screen.Characters().cell_width;
  if (count == 0) return "";
  std::string out = "custom characters " + std::to_string(first) + "-" +
                    std::to_string(first + count - 1) + ":" + kEndOfLine;
  for (int pair = 0; pair < 4; ++pair) {
    for (int index = 0; index < count; ++index) {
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

std::string StateLine(const DisplayModule& module) {
  const ScreenModel& screen = module.Screen();
  // Vacuum fluorescent dots light themselves: such glass has no backlight to tell of.
  const std::string backlight =
      screen.Characters().glass == Glass::kVfd
          ? ""
          : std::string(", backlight ") + (screen.BacklightOn() ? "on" : "off");
  return "bytes " + std::to_string(module.BytesReceived()) + ", cursor " + CursorText(screen) +
         backlight + (screen.DisplayOn() ? "" : ", display off");
}

std::vector<std::string> StatusLines(const DisplayModule& module, const std::string& line_status) {
  std::vector<std::string> lines{line_status, StateLine(module), LastCommandsLine(module.Journal())};
  std::string not_modelled;
  for (const NotModelledKind& kind : module.Journal().NotModelled()) {
    not_modelled.append(not_modelled.empty() ? "not modelled: " : ", ").append(kind.name);
    if (kind.count > 1) not_modelled.append(" x").append(std::to_string(kind.count));
  }
  if (!not_modelled.empty()) lines.push_back(not_modelled);
  return lines;
}

std::string TerminalPicture(const DisplayModule& module, const std::string& line_status,
                            const std::string& device, bool flash, int width) {
  const ScreenModel& screen = module.Screen();
  const ModuleSize size = screen.Size();
  const GlassColours& colours =
      screen.Characters().glass == Glass::kVfd ? kVfdColours : kLcdColours;
  const char* glass = flash ? colours.flash : screen.BacklightOn() ? colours.lit : colours.dark;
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
      out += CellCharacter(screen, row, column);
      if (here) out += std::string(kReset) + glass;
    }
    out += std::string(kReset) + "|" + kEndOfLine;
  }
  out += edge + kEndOfLine;
  out += line_status + kEndOfLine;
  out += StateLine(module) + kEndOfLine;
  out += LastCommandsLine(module.Journal()) + kEndOfLine;
  out += NotModelledLines(module.Journal(), width);
  out += CustomCharacterLines(screen, screen.BacklightOn() ? colours.lit : colours.dark);
  // The not-modelled lines may have been more in the last picture.
  return out + kClearBelow;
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
