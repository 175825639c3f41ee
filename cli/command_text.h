// The text that send and translate take: read from where the command line says, its items
// checked, and turned into the bytes it stands for.
#pragma once

#include <iosfwd>
#include <string_view>

#include "exit_status.h"
#include "text_input.h"

namespace vantrel::cli {

// The text of a command, as its options give it.
struct CommandText {
  TextInput input;      // TEXT or -f FILE
  bool raw = false;     // --raw: the text as it is, its codes untranslated
  bool strict = false;  // --strict: refuse a text with an item that yields no bytes
};

// Reads the text into text (standard input for "-"). No text given at all is a usage error; an
// input that cannot be read is reported as ReadText reports it (status kFailure). Returns kOk
// once text holds it all.
ExitStatus ReadGivenText(const TextInput& input, TextBuffer& text, std::ostream& err);

// Turns text into the bytes to write, where it lies: unless raw, its codes translated, warning
// on err about the items that yield no bytes in the same pass. With strict, such an item is a
// usage error: then nothing is to be done, and err says so, with done naming what would have
// been ("sent", "written").
ExitStatus TranslateChecked(const CommandText& command_text, const char* done, TextBuffer& text,
                            std::ostream& err);

// Names the items of the whole text that yield no bytes: the one place where strict refuses
// them.
ExitStatus RefuseSilentItems(size_t silent, const char* done, std::ostream& err);

}  // namespace vantrel::cli
