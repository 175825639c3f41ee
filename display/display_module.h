// The virtual display module: a serial character display fed bytes, without any I/O of its own.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::display {

// The module sizes that exist as products.
struct ModuleSize {
  int columns = 20;
  int rows = 4;
  friend bool operator==(const ModuleSize&, const ModuleSize&) = default;
};

// Parses "COLSxROWS" (16x2, 20x2, 20x4, 40x2, 40x4). Returns nothing for any other text.
std::optional<ModuleSize> ParseModuleSize(std::string_view text);

// The sizes that ParseModuleSize accepts, as text for messages: "16x2, 20x2, 20x4, 40x2, 40x4".
std::string SupportedSizes();

struct CursorStyle {
  bool underline = false;
  bool blink = false;  // A blinking block.
  friend bool operator==(const CursorStyle&, const CursorStyle&) = default;
};

struct CellPosition {
  int row = 0;
  int column = 0;
  friend bool operator==(const CellPosition&, const CellPosition&) = default;
};

// A serial character display: an HD44780 controller behind a small firmware that adds
// single-byte commands. Bytes go in through Feed; the accessors tell what the glass shows.
//
// The byte stream:
// - 32..126 are characters, written at the cursor, which moves on (and wraps row by row).
// - 1 home, 4/5/6 cursor none/underline/blinking block, 7 bell, 8 backspace, 10 line feed,
//   12 clear, 13 carriage return, 14/15 backlight on/off, 16 n position (n = 64 + cell index).
// - 254 i hands the instruction i to the controller.
// - 27 starts an escape command of the graphic displays; the module lists those as not
//   modelled, with the command letter and its mode byte when it takes one.
// - Every other byte below 32, and 127, is listed as not modelled and otherwise ignored.
//
// Custom characters: on the controller, character codes 0..7 (and their mirror 8..15) show the
// eight CGRAM patterns, but in this byte stream nearly all of 0..15 are firmware commands. So the
// firmware shows the patterns for the codes 128..135 instead, which the controller's own upper
// character half leaves blank; plain bytes 0..7 keep their command meaning (or are not
// modelled). After a CGRAM address instruction (254, 64..127) every byte but 254 is pattern data,
// as on the controller, until a DDRAM address, clear or home instruction; this lets rows such as
// 12 or 4 be written without clearing the screen or hiding the cursor.
// Bytes 136..255 are characters of the controller's upper half that this module has no glyph
// for: it writes them like any character, draws them as a hollow box and lists them as "glyph N".
//
// Addresses: DDRAM lines start at 0 and 64 and hold 40 cells each. Rows of a 20x4 module start
// at 0, 64, 20, 84; of two-row modules at 0 and 64. A 40x4 module is two 40x2 controllers, one for
// rows 1-2 and one for rows 3-4; a DDRAM address goes to the controller that holds the cursor,
// while wrapping, line feed and the position command move the cursor between them, and clear and
// home return it to the upper one.
class DisplayModule {
 public:
  static constexpr uint8_t kInstructionPrefix = 254;
  static constexpr uint8_t kEscape = 27;
  static constexpr uint8_t kPositionCommand = 16;
  static constexpr uint8_t kPositionOffset = 64;
  static constexpr uint8_t kFirstCustomCode = 128;

  explicit DisplayModule(ModuleSize size = {});

  void Feed(std::string_view bytes);
  void Feed(uint8_t byte);

  ModuleSize Size() const { return size_; }
  // The character code shown in a cell (after display shift), or 32 when the display is off.
  uint8_t CodeAt(int row, int column) const;
  // A row as text: characters 32..126 as they are, custom characters as '*', other codes '?'.
  std::string RowText(int row) const;
  // The cursor's cell on the glass, or nothing when it stands at an address that is not shown.
  std::optional<CellPosition> Cursor() const;
  CursorStyle Style() const { return cursor_style_; }
  bool DisplayOn() const { return display_on_; }
  bool BacklightOn() const { return backlight_on_; }
  int BellCount() const { return bell_count_; }
  uint64_t BytesReceived() const { return bytes_received_; }
  // The eight rows of a custom character, 0..7, low five bits used, top row first.
  std::array<uint8_t, 8> CustomCharacter(int index) const;
  // Whether code is drawn from CGRAM, and which pattern it shows.
  static std::optional<int> CustomIndexOf(uint8_t code);

  // What the module did not model, each kind with how often it came, in order of first arrival.
  // Kinds read "byte 17", "ESC M@", "glyph 200".
  const std::vector<std::pair<std::string, int>>& NotModelled() const { return not_modelled_; }
  // "not modelled: ESC M@ x2, byte 17" or empty when all was modelled.
  std::string NotModelledLine() const;
  // The last few things that happened, oldest first ("clear", "bell", "not modelled: byte 3").
  const std::vector<std::string>& RecentEvents() const { return recent_events_; }

 private:
  enum class Pending { kNone, kInstruction, kPosition, kEscapeLetter, kEscapeMode };
  enum class DataTarget { kDdram, kCgram };
  struct Address {
    int controller = 0;
    int value = 0;  // 0..127.
  };

  void FeedCommand(uint8_t byte);
  void FeedInstruction(uint8_t instruction);
  void FeedEscapeLetter(uint8_t letter);
  void WriteCharacter(uint8_t code);
  void WriteCgram(uint8_t row_bits);
  void Advance(bool forward);
  void StepAddress(bool forward);
  void MoveTo(CellPosition cell);
  void ClearAll();
  void SetDdramAddress(int address);
  std::optional<CellPosition> CellOf(Address address, int shift) const;
  Address AddressOf(CellPosition cell) const;
  int RowStart(int row) const;
  int RowController(int row) const;
  void NoteNotModelled(const std::string& kind);
  void ForgetLastNotModelled();
  void NoteEvent(std::string event);

  ModuleSize size_;
  // DDRAM of each controller, indexed by address (0..39 and 64..103 are the real cells).
  std::vector<std::array<uint8_t, 128>> ddram_;
  std::array<uint8_t, 64> cgram_{};
  Address cursor_;
  int cgram_address_ = 0;
  DataTarget data_target_ = DataTarget::kDdram;
  bool increment_ = true;
  bool shift_on_entry_ = false;
  int display_shift_ = 0;  // Cells the picture has moved left.
  CursorStyle cursor_style_;
  bool display_on_ = true;
  bool backlight_on_ = true;
  int bell_count_ = 0;
  uint64_t bytes_received_ = 0;
  Pending pending_ = Pending::kNone;
  uint8_t escape_letter_ = 0;
  std::vector<std::pair<std::string, int>> not_modelled_;
  std::vector<std::string> recent_events_;
};

}  // namespace vantrel::display
