// What a display module noted of its input besides the screen: the commands it ran and what it
// did not model.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vantrel::display {

// A kind of input that is not modelled ("ESC M@", "byte 17", "glyph 200"), and how often it came.
struct NotModelledKind {
  std::string name;
  int count = 0;
  friend bool operator==(const NotModelledKind&, const NotModelledKind&) = default;
};

// The journal of a display module's input: the parsers record each command once it is complete,
// each character they write and each kind of input they do not model. The status lines show the
// latest commands and the not-modelled list; a trace tells from the counts what a byte did.
class EventJournal {
 public:
  // Records the command called name as the latest one.
  void NoteCommand(std::string name);
  // Counts a character written to the glass.
  void NoteCharacter() { ++character_count_; }
  // Lists kind as not modelled, or counts it once more.
  void NoteNotModelled(const std::string& kind);

  // What was not modelled, each kind with how often it came, in order of first arrival.
  const std::vector<NotModelledKind>& NotModelled() const { return not_modelled_; }
  // The names of the last few commands, oldest first: every command a parser knows, whether it
  // is modelled or not, but no character.
  const std::vector<std::string>& RecentCommands() const { return recent_commands_; }
  // How many commands and characters have come so far.
  uint64_t CommandCount() const { return command_count_; }
  uint64_t CharacterCount() const { return character_count_; }

 private:
  std::vector<NotModelledKind> not_modelled_;
  std::vector<std::string> recent_commands_;
  uint64_t command_count_ = 0;
  uint64_t character_count_ = 0;
};

}  // namespace vantrel::display
