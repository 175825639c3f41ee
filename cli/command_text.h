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

// Reads the text into text (standard input for "-") and, unless raw, warns on err about its
// items that yield no bytes. No text given at all is a usage error, and so is, with strict, an
// item that yields no bytes: then nothing is done, and err says so, with done naming what would
// have been ("sent", "written"). An input that cannot be read is reported as ReadText reports it
// (status kFailure). Returns kOk once text holds it all.
ExitStatus ReadCheckedText(const CommandText& command_text, const char* done, TextBuffer& text,
                           std::ostream& err);

// The bytes to write: the codes in text translated where the text lies, or the text as it is
// when raw. The view is into text.
std::string_view BytesOf(TextBuffer& text, bool raw);

}  // namespace vantrel::cli
