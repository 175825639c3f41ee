// vantrel display --trace: the display's side of a trace (library/channel/trace_file.h). Each
// piece of bytes the line hands the module, with its time and every byte as hex and text, then
// what the module did with it: each command its command set recognised, with the bytes that
// made it, and each run of characters it drew.
//
//   0.512004 received 9 bytes
//            0000  0c 48 69 1b 5b 48 21 0d 0a                       |.Hi.[H!..|
//   0.512010 command clear: 0c
//   0.512012 text "Hi"
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "display_module.h"
#include "trace_file.h"

namespace vantrel::display {

class DisplayTrace {
 public:
  explicit DisplayTrace(std::unique_ptr<TraceFile> file) : file_(std::move(file)) {}

  // Feeds module bytes as DisplayModule::Feed does, noting them and what they did.
  void Feed(DisplayModule& module, std::string_view bytes);
  // Notes an event of the run in words.
  void Note(std::string_view event) { file_->Note(event); }

 private:
  void NoteText();

  std::unique_ptr<TraceFile> file_;
  std::string text_;     // the characters drawn since the last note
  std::string pending_;  // the bytes of a command that is not complete yet
};

}  // namespace vantrel::display
