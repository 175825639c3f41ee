/*
 * Holds the table of command sets and the shared machinery the set files build on. The
 * control-code parser sends bytes from 32 up to WriteCharacter and looks bytes below 32 up in its
 * tables. A match goes to a PendingCommand, which takes the next argument_count bytes whatever
 * their values, then runs the command's apply or, when apply is null, lists it as not modelled.
 * That state lasts between Feed calls, so a command's arguments may arrive in separate calls. The
 * remaining helpers decode argument forms that several sets share.
 */
#include "command_set.h"

namespace vantrel::display {

// Each command set lives in a file of its own.
std::unique_ptr<CommandParser> MakeVantrelParser(ScreenModel& screen);
std::unique_ptr<CommandParser> MakeMatrixOrbitalParser(ScreenModel& screen);
std::unique_ptr<CommandParser> MakeCrystalfontzParser(ScreenModel& screen);
std::unique_ptr<CommandParser> MakeEpsonParser(ScreenModel& screen);
std::unique_ptr<CommandParser> MakeAedexParser(ScreenModel& screen);
std::unique_ptr<CommandParser> MakeNoritakeParser(ScreenModel& screen);
std::unique_ptr<CommandParser> MakeFutabaParser(ScreenModel& screen);

namespace {

// Order matters: DefaultCommandSet returns the first entry and CommandSetNames lists them in this
// order. Fields left out of each designated initializer take CharacterSet's defaults.
constexpr CommandSet kCommandSets[] = {
    {.name = "vantrel",
     .summary = "single-byte commands of serial character displays, HD44780 instructions after 254",
     .characters = {.first_custom_code = 128, .rom = CharacterRom::kHd44780A00},
     .make_parser = MakeVantrelParser},
    {.name = "mtxorb",
     .summary = "Matrix Orbital LCD series (LCDd driver MtxOrb, Type=lcd): commands after 254",
     .characters = {.first_custom_code = 0, .solid_block = 255, .rom = CharacterRom::kHd44780A00},
     .make_parser = MakeMatrixOrbitalParser},
    {.name = "cfontz",
     .summary = "Crystalfontz CFA632/CFA634 (LCDd driver CFontz): control codes 0-31, 6-dot cells",
     .characters = {.first_custom_code = 128, .solid_block = 255, .cell_width = 6},
     .make_parser = MakeCrystalfontzParser},
    {.name = "epson",
     .summary = "Epson customer pole displays, ESC/POS (LCDd driver serialPOS, Type=Epson)",
     .characters = {.custom_count = 0, .glass = Glass::kVfd},
     .make_parser = MakeEpsonParser},
    {.name = "aedex",
     .summary = "AEDEX customer pole displays (LCDd driver serialPOS, Type=AEDEX)",
     .characters = {.custom_count = 0, .glass = Glass::kVfd},
     .make_parser = MakeAedexParser},
    {.name = "noritake",
     .summary = "Noritake serial VFD modules (LCDd driver serialVFD, Type=2): ESC commands",
     .characters = {.first_custom_code = 0, .solid_block = 127, .glass = Glass::kVfd},
     .make_parser = MakeNoritakeParser},
    {.name = "futaba",
     .summary = "Futaba serial VFD modules (LCDd driver serialVFD, Type=3): control codes",
     .characters =
         {.first_custom_code = 205, .custom_count = 3, .solid_block = 127, .glass = Glass::kVfd},
     .make_parser = MakeFutabaParser},
};

class ControlCodeParser : public CommandParser {
 public:
  explicit ControlCodeParser(std::vector<std::span<const FixedCommand>> tables)
      : tables_(std::move(tables)) {}

  void Feed(uint8_t byte, ScreenModel& screen, EventJournal& journal) override {
    // While a command is collecting arguments, every byte, below 32 or not, is taken as an
    // argument, so a character code never interrupts it.
    if (pending_.Active()) {
      pending_.Add(byte, screen, journal);
      return;
    }
    if (byte >= 32) {
      WriteCharacter(byte, screen, journal);
      return;
    }
    // Tables are searched in the order given, so a code known to two tables runs from the first.
    for (const auto table : tables_) {
      if (const FixedCommand* command = FindCommand(table, byte)) {
        pending_.Start(*command, std::to_string(byte), screen, journal);
        return;
      }
    }
    journal.NoteNotModelled("byte " + std::to_string(byte));
  }

 private:
  std::vector<std::span<const FixedCommand>> tables_;
  PendingCommand pending_;
};

}  // namespace

std::unique_ptr<CommandParser> MakeControlCodeParser(
    std::vector<std::span<const FixedCommand>> tables) {
  return std::make_unique<ControlCodeParser>(std::move(tables));
}

std::span<const CommandSet> CommandSets() {
  return kCommandSets;
}

const CommandSet* FindCommandSet(std::string_view name) {
  for (const CommandSet& command_set : kCommandSets) {
    // Exact comparison; the first set with the name is returned.
    if (command_set.name == name) return &command_set;
  }
  return nullptr;
}

const CommandSet& DefaultCommandSet() {
  return kCommandSets[0];
}

std::string CommandSetNames() {
  std::string names;
  for (const CommandSet& command_set : kCommandSets) {
    if (!names.empty()) names += ", ";
    names += command_set.name;
  }
  return names;
}

void PendingCommand::Start(const FixedCommand& command, std::string kind, ScreenModel& screen,
                           EventJournal& journal) {
  command_ = &command;
  kind_ = std::move(kind);
  count_ = 0;
  // A command without arguments runs inside Start, so Active is already false again when Start
  // returns.
  if (command.argument_count == 0) Run(screen, journal);
}

void PendingCommand::Add(uint8_t byte, ScreenModel& screen, EventJournal& journal) {
  arguments_[count_++] = byte;
  if (count_ == command_->argument_count) Run(screen, journal);
}

void PendingCommand::Run(ScreenModel& screen, EventJournal& journal) {
  const FixedCommand& command = *command_;
  // Cleared before apply runs, so the next byte fed is parsed afresh; the command stays reachable
  // through the local reference.
  command_ = nullptr;
  journal.NoteCommand(std::string(command.name));
  if (command.apply) {
    command.apply(screen, journal, std::span<const uint8_t>(arguments_.data(), count_));
  } else {
    // For the Crystalfontz contrast command (code 15, one argument, no apply), this lists "15
    // contrast" once its argument byte has arrived.
    journal.NoteNotModelled(kind_ + " " + std::string(command.name));
  }
}

// Linear search; the first entry with the code wins, and null means the table does not know the
// code.
const FixedCommand* FindCommand(std::span<const FixedCommand> table, uint8_t code) {
  for (const FixedCommand& command : table) {
    if (command.code == code) return &command;
  }
  return nullptr;
}

void WriteCharacter(uint8_t code, ScreenModel& screen, EventJournal& journal) {
  screen.Write(code);
  journal.NoteCharacter();
  // The code is written even without a glyph; the check only adds the not-modelled entry.
  if (!screen.GlyphOf(code)) journal.NoteNotModelled("glyph " + std::to_string(code));
}

bool DefineCharacter(ScreenModel& screen, std::span<const uint8_t> index_and_rows) {
  // The span must hold at least nine bytes, the index and then eight rows; the Crystalfontz
  // command asks for exactly nine.
  if (index_and_rows[0] > 7) return false;
  std::array<uint8_t, 8> rows{};
  for (int row = 0; row < 8; ++row) rows[row] = index_and_rows[1 + row];
  screen.DefineCharacter(index_and_rows[0], rows);
  return true;
}

void SetLinearPosition(ScreenModel& screen, EventJournal& journal,
                       std::span<const uint8_t> arguments) {
  const ModuleSize size = screen.Size();
  if (arguments[0] >= size.columns * size.rows) {
    journal.NoteNotModelled("position beyond the glass");
    return;
  }
  // On 20 columns by 4 rows, 45 gives row 2, column 5; 80 or more is refused above.
  screen.MoveTo({arguments[0] / size.columns, arguments[0] % size.columns});
}

std::array<uint8_t, 8> FiveBySevenRows(std::span<const uint8_t> five_bytes) {
  std::array<uint8_t, 8> rows{};
  for (int bit = 0; bit < 35; ++bit) {
    // Bit 7 (bit 7 of the first byte) is row 1, column 2, so rows[1] gains 1 << 2. Bits 3..7 of
    // the fifth byte are never read, and rows[7] stays dark.
    if ((five_bytes[bit / 8] >> (bit % 8)) & 1) rows[bit / 5] |= 1 << (4 - bit % 5);
  }
  return rows;
}

std::string ByteName(uint8_t byte) {
  // Space (32) counts as unprintable here and shows as <32>, just as 27 shows as <27>.
  if (byte > 32 && byte < 127) return std::string(1, static_cast<char>(byte));
  std::string name(1, '<');
  return name.append(std::to_string(byte)).append(1, '>');
}

}  // namespace vantrel::display
