// What each code name does, for people: the module family it serves and a short phrase.
#pragma once

#include <span>
#include <string_view>

namespace vantrel::cli {

// The module families the code names serve.
enum class CodeFamily { kAsciiControl, kCharacterDisplay, kGraphicDisplay, kHd44780 };

struct CodeFamilyNote {
  CodeFamily family;
  std::string_view name;   // As --family takes it: "hd44780".
  std::string_view title;  // The heading of the family's names.
};

struct CodeNameNote {
  std::string_view name;  // As the code-name table spells it.
  CodeFamily family;
  std::string_view phrase;  // What the module does with the bytes, in a few words.
};

// The families in the order of the code-name table.
std::span<const CodeFamilyNote> CodeFamilies();
// The family called name (exact, lower case), or null.
const CodeFamilyNote* FindCodeFamily(std::string_view name);
// "ascii, character, graphic, hd44780".
std::string_view CodeFamilyNames();

// One note for each code name, in the order of the code-name table.
std::span<const CodeNameNote> CodeNameNotes();

}  // namespace vantrel::cli
