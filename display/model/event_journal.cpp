/*
 * Keeps what the parsers report: a short list of the latest command names, running totals of
 * commands and characters, and a tally of each kind of unmodelled input.
 */
#include "event_journal.h"

#include <algorithm>

namespace vantrel::display {
namespace {

constexpr size_t kRecentCommandCount = 6;

}  // namespace

void EventJournal::NoteCommand(std::string name) {
  ++command_count_;
  recent_commands_.push_back(std::move(name));
  if (recent_commands_.size() > kRecentCommandCount) {
    // Dropping the oldest keeps only the last six names, while command_count_ goes on counting
    // every command.
    recent_commands_.erase(recent_commands_.begin());
  }
}

void EventJournal::NoteNotModelled(const std::string& kind) {
  const auto known =
      std::find_if(not_modelled_.begin(), not_modelled_.end(),
                   [&](const NotModelledKind& listed) { return listed.name == kind; });
  if (known != not_modelled_.end()) {
    ++known->count;
  } else {
    not_modelled_.push_back({kind, 1});
  }
}

}  // namespace vantrel::display
