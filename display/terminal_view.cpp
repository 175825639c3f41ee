#include "terminal_view.h"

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

std::string CursorText(const DisplayModule& module) {
  const auto cursor = module.Cursor();
  if (!cursor) return "off the glass";
  std::string text =
      "row " + std::to_string(cursor->row + 1) + " col " + std::to_string(cursor->column + 1);
  const CursorStyle style = module.Style();
  if (style.underline) text += ", underline";
  if (style.blink) text += ", blinking block";
  if (!style.underline && !style.blink) text += ", hidden";
  return text;
}

}  // namespace

std::string TerminalPicture(const DisplayModule& module, const std::string& device, bool flash) {
  const ModuleSize size = module.Size();
  const char* glass = flash ? kFlashGlass : module.BacklightOn() ? kBacklitGlass : kDarkGlass;
  const auto cursor = module.DisplayOn() ? module.Cursor() : std::nullopt;
  const std::string edge = "+" + std::string(size.columns, '-') + "+";

  std::string out = kHome;
  out += "vantrel display " + std::to_string(size.columns) + "x" + std::to_string(size.rows) +
         " on " + device + kEndOfLine;
  out += "VANTREL_COM1=" + device + kEndOfLine;
  out += edge + kEndOfLine;
  for (int row = 0; row < size.rows; ++row) {
    const std::string text = module.RowText(row);
    out += "|";
    out += glass;
    for (int column = 0; column < size.columns; ++column) {
      const bool here = cursor && cursor->row == row && cursor->column == column;
      if (here && module.Style().underline) out += kUnderline;
      if (here && module.Style().blink) out += kBlinkingBlock;
      out += text[column];
      if (here) out += std::string(kReset) + glass;
    }
    out += std::string(kReset) + "|" + kEndOfLine;
  }
  out += edge + kEndOfLine;
  out += "bytes " + std::to_string(module.BytesReceived()) + ", cursor " + CursorText(module) +
         ", backlight " + (module.BacklightOn() ? "on" : "off") +
         (module.DisplayOn() ? "" : ", display off") + kEndOfLine;
  std::string events;
  for (const std::string& event : module.RecentEvents())
    events += (events.empty() ? "" : "; ") + event;
  out += "last: " + events + kEndOfLine;
  out += module.NotModelledLine() + kEndOfLine;
  return out;
}

}  // namespace vantrel::display
