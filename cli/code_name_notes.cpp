/*
 * Holds two fixed tables, the code families and the notes on each code name, and hands them out
 * read-only. Each family pairs its enum value with a short name and a description, and each note
 * pairs a code name with its family and a line of help text. Callers either take a whole table as
 * a span or look a family up by its short name. Both tables are constexpr arrays built at compile
 * time; nothing here allocates or changes at run time.
 */
#include "code_name_notes.h"

namespace vantrel::cli {
namespace {

// Rows give the enum value, the short name that FindCodeFamily matches and the description. The
// row order is the order CodeFamilies hands out, and CodeFamilyNames repeats the same names in the
// same order, so a family added or renamed here must be changed there too.
constexpr CodeFamilyNote kFamilies[] = {
    {CodeFamily::kAsciiControl, "ascii", "ASCII control characters, the bytes 0 to 31"},
    {CodeFamily::kCharacterDisplay, "character",
     "Serial character displays (LCD and VFD): single-byte commands"},
    {CodeFamily::kGraphicDisplay, "graphic",
     "Serial graphic displays: escape (27), a command letter and for some a mode byte"},
    {CodeFamily::kHd44780, "hd44780",
     "HD44780 modules: 254 and an instruction, QDA_ and QDB_ alike"},
};

// Short aliases that only keep the rows of kNotes narrow; each equals one enumerator and adds no
// meaning of its own.
constexpr CodeFamily kAscii = CodeFamily::kAsciiControl;
constexpr CodeFamily kCharacter = CodeFamily::kCharacterDisplay;
constexpr CodeFamily kGraphic = CodeFamily::kGraphicDisplay;
constexpr CodeFamily kHd44780 = CodeFamily::kHd44780;

// Rows are grouped by family in the order of kFamilies, and CodeNameNotes hands them out in this
// order. Several names share one meaning and may each be listed (CLS, CLEAR and CLEAR_SCREEN;
// BL_ON and BACKLIGHT_ON), and every QDA_ row has a QDB_ twin with the same text. Names differ by
// exact spelling, so NUL and NULL are separate rows in different families. A name added here needs
// a family that kFamilies lists.
constexpr CodeNameNote kNotes[] = {
    {"NUL", kAscii, "null"},
    {"SOH", kAscii, "start of heading"},
    {"STX", kAscii, "start of text"},
    {"ETX", kAscii, "end of text"},
    {"EOT", kAscii, "end of transmission"},
    {"ENQ", kAscii, "enquiry"},
    {"ACK", kAscii, "acknowledge"},
    {"BEL", kAscii, "bell"},
    {"BS", kAscii, "backspace"},
    {"HT", kAscii, "horizontal tab"},
    {"LF", kAscii, "line feed"},
    {"VT", kAscii, "vertical tab"},
    {"FF", kAscii, "form feed"},
    {"CR", kAscii, "carriage return"},
    {"SO", kAscii, "shift out"},
    {"SI", kAscii, "shift in"},
    {"DLE", kAscii, "data link escape"},
    {"DC1", kAscii, "device control 1"},
    {"DC2", kAscii, "device control 2"},
    {"DC3", kAscii, "device control 3"},
    {"DC4", kAscii, "device control 4"},
    {"NAK", kAscii, "negative acknowledge"},
    {"SYN", kAscii, "synchronous idle"},
    {"ETB", kAscii, "end of transmission block"},
    {"CAN", kAscii, "cancel"},
    {"EM", kAscii, "end of medium"},
    {"SUB", kAscii, "substitute"},
    {"ESC", kAscii, "escape: starts a graphic display's command"},
    {"FS", kAscii, "file separator"},
    {"GS", kAscii, "group separator"},
    {"RS", kAscii, "record separator"},
    {"US", kAscii, "unit separator"},
    {"NULL", kCharacter, "a zero byte"},
    {"HOME", kCharacter, "cursor to the first cell"},
    {"BIG_BEGIN", kCharacter, "start of large digits"},
    {"BIG_END", kCharacter, "end of large digits"},
    {"NO_CURSOR", kCharacter, "hide the cursor"},
    {"UL_CURSOR", kCharacter, "underline cursor"},
    {"BK_CURSOR", kCharacter, "blinking block cursor"},
    {"BELL", kCharacter, "sound the bell"},
    {"BACKSPACE", kCharacter, "cursor back one cell, blanking it"},
    {"TAB", kCharacter, "tab"},
    {"LINEFEED", kCharacter, "cursor down one row"},
    {"VTAB", kCharacter, "vertical tab"},
    {"CLS", kCharacter, "clear the screen, cursor home"},
    {"CLEAR", kCharacter, "clear the screen, cursor home"},
    {"CLEAR_SCREEN", kCharacter, "clear the screen, cursor home"},
    {"RETURN", kCharacter, "cursor to the start of the row"},
    {"BL_ON", kCharacter, "backlight on"},
    {"BL_OFF", kCharacter, "backlight off"},
    {"BACKLIGHT_ON", kCharacter, "backlight on"},
    {"BACKLIGHT_OFF", kCharacter, "backlight off"},
    {"VFD_ON", kCharacter, "a VFD's display on"},
    {"VFD_OFF", kCharacter, "a VFD's display off"},
    {"POSITION", kCharacter, "cursor to a cell: follow with <_n>, n the cell counted from 0"},
    {"CLR_COL", kCharacter, "clear column"},
    {"RIGHT_ALIGN", kCharacter, "right-align the text that follows"},
    {"EEPROM_TO_SCREEN", kGraphic, "show the screen stored in EEPROM"},
    {"DEFINE_CHAR", kGraphic, "define a character"},
    {"SET_ADDRESS", kGraphic, "set the display address"},
    {"WRITE_BYTE", kGraphic, "write a byte at the address"},
    {"CLEAR_TO_BYTE", kGraphic, "fill the display with a byte"},
    {"DOWNLOAD_GRAPHIC", kGraphic, "download a graphic"},
    {"SET_FONT", kGraphic, "choose the font"},
    {"SET_INK", kGraphic, "set the ink"},
    {"LINE", kGraphic, "draw a line"},
    {"LINE_TO", kGraphic, "draw a line on to a point"},
    {"MODE_OR", kGraphic, "draw with OR"},
    {"MODE_XOR", kGraphic, "draw with XOR"},
    {"OVERLAY_OR", kGraphic, "text over graphics with OR"},
    {"OVERLAY_XOR", kGraphic, "text over graphics with XOR"},
    {"OVERLAY_AND", kGraphic, "text over graphics with AND"},
    {"POINT", kGraphic, "draw a point"},
    {"REVERSE_NONE", kGraphic, "reverse nothing"},
    {"REVERSE_GRAPHICS", kGraphic, "reverse the graphics"},
    {"REVERSE_TEXT", kGraphic, "reverse the text"},
    {"REVERSE_BOTH", kGraphic, "reverse text and graphics"},
    {"LAYERS_BOTH_ON", kGraphic, "show text and graphics"},
    {"LAYERS_GRAPHICS_OFF", kGraphic, "hide the graphics"},
    {"LAYERS_TEXT_OFF", kGraphic, "hide the text"},
    {"LAYERS_BOTH_OFF", kGraphic, "hide text and graphics"},
    {"TRANSFER_TO_EE", kGraphic, "store the screen in EEPROM"},
    {"ZAP_GRAPHICS_SETTINGS", kGraphic, "reset the graphics settings"},
    {"ZAP_TEXT_SETTINGS", kGraphic, "reset the text settings"},
    {"ZAP_BOTH_SETTINGS", kGraphic, "reset the text and graphics settings"},
    {"REVERSE_LINES", kGraphic, "reverse lines (R without a mode byte)"},
    {"QDA_CLS", kHd44780, "clear the display, then cursor to row 1"},
    {"QDB_CLS", kHd44780, "clear the display, then cursor to row 1"},
    {"QDA_HOME", kHd44780, "cursor to the first cell, display shift undone"},
    {"QDB_HOME", kHd44780, "cursor to the first cell, display shift undone"},
    {"QDA_BLANK", kHd44780, "display off, the text kept"},
    {"QDB_BLANK", kHd44780, "display off, the text kept"},
    {"QDA_NO_CURSOR", kHd44780, "display on, cursor off"},
    {"QDB_NO_CURSOR", kHd44780, "display on, cursor off"},
    {"QDA_BLOCK_CURSOR", kHd44780, "display on, blinking block cursor"},
    {"QDB_BLOCK_CURSOR", kHd44780, "display on, blinking block cursor"},
    {"QDA_UL_CURSOR", kHd44780, "display on, underline cursor"},
    {"QDB_UL_CURSOR", kHd44780, "display on, underline cursor"},
    {"QDA_MOVE_LEFT", kHd44780, "cursor left one cell"},
    {"QDB_MOVE_LEFT", kHd44780, "cursor left one cell"},
    {"QDA_MOVE_RIGHT", kHd44780, "cursor right one cell"},
    {"QDB_MOVE_RIGHT", kHd44780, "cursor right one cell"},
    {"QDA_SCROLL_LEFT", kHd44780, "shift the whole display left"},
    {"QDB_SCROLL_LEFT", kHd44780, "shift the whole display left"},
    {"QDA_SCROLL_RIGHT", kHd44780, "shift the whole display right"},
    {"QDB_SCROLL_RIGHT", kHd44780, "shift the whole display right"},
    {"QDA_PREFIX", kHd44780, "the prefix alone: an instruction byte follows"},
    {"QDB_PREFIX", kHd44780, "the prefix alone: an instruction byte follows"},
    {"QDA_LINE1", kHd44780, "cursor to row 1, column 1 (address 0)"},
    {"QDB_LINE1", kHd44780, "cursor to row 1, column 1 (address 0)"},
    {"QDA_LINE2", kHd44780, "cursor to row 2 (address 64)"},
    {"QDB_LINE2", kHd44780, "cursor to row 2 (address 64)"},
    {"QDA_LINE3", kHd44780, "cursor to row 3 of a 20x4 (address 20)"},
    {"QDB_LINE3", kHd44780, "cursor to row 3 of a 20x4 (address 20)"},
    {"QDA_LINE4", kHd44780, "cursor to row 4 of a 20x4 (address 84)"},
    {"QDB_LINE4", kHd44780, "cursor to row 4 of a 20x4 (address 84)"},
};

}  // namespace

// The span views the static array itself, so it stays valid for the whole program and always holds
// the four rows in table order.
std::span<const CodeFamilyNote> CodeFamilies() {
  return kFamilies;
}

// A linear scan over four rows, so its cost does not matter. The match is exact and
// case-sensitive: "hd44780" finds a family, while "HD44780", a name with spaces around it or an
// empty name finds none and yields null. The returned pointer points into the static table and
// never dangles.
const CodeFamilyNote* FindCodeFamily(std::string_view name) {
  for (const CodeFamilyNote& family : kFamilies) {
    if (family.name == name) return &family;
  }
  return nullptr;
}

// A fixed string rather than one joined from kFamilies at run time, so it stays correct only while
// it lists the same names as kFamilies, comma-separated and in the same order; that makes it fit
// for help or error text.
std::string_view CodeFamilyNames() {
  return "ascii, character, graphic, hd44780";
}

// As with CodeFamilies, the span views the static table in row order without copying. A caller
// that wants one family's names filters on the family field itself, since nothing here indexes the
// notes by family or name.
std::span<const CodeNameNote> CodeNameNotes() {
  return kNotes;
}

}  // namespace vantrel::cli
