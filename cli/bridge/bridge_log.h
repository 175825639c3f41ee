// The bridge's log on standard error: a line at a time, whichever thread writes it, so that a
// service manager's journal gets whole lines. What --verbose adds goes only when asked for.
#pragma once

#include <functional>
#include <iostream>
#include <mutex>
#include <streambuf>
#include <string>
#include <string_view>

namespace vantrel::cli::bridge {

class BridgeLog {
 public:
  BridgeLog(std::ostream& out, bool verbose) : out_(out), verbose_(verbose) {}

  // Writes line (without its newline) after the program's name.
  void Line(std::string_view line) {
    std::lock_guard<std::mutex> guard(lock_);
    out_ << "vantrel bridge: " << line << '\n' << std::flush;
  }
  void Verbose(std::string_view line) {
    if (verbose_) Line(line);
  }
  bool verbose() const { return verbose_; }

 private:
  std::ostream& out_;
  const bool verbose_;
  std::mutex lock_;
};

// A stream whose lines go to a BridgeLog with a prefix, for the messages of the send's steps
// (which start with "vantrel: "): one per display, used by its thread alone. While quiet()
// says so, its lines are dropped (what a stop's interrupt makes a port report).
class PrefixedLogStream : public std::ostream {
 public:
  PrefixedLogStream(BridgeLog& log, std::string prefix, std::function<bool()> quiet)
      : std::ostream(&buffer_), buffer_(log, std::move(prefix), std::move(quiet)) {}

 private:
  class Buffer : public std::streambuf {
   public:
    Buffer(BridgeLog& log, std::string prefix, std::function<bool()> quiet)
        : log_(log), prefix_(std::move(prefix)), quiet_(std::move(quiet)) {}

   protected:
    int_type overflow(int_type c) override {
      if (c == traits_type::eof()) return traits_type::not_eof(c);
      if (c != '\n') {
        line_ += static_cast<char>(c);
        return c;
      }
      std::string_view text = line_;
      if (text.starts_with("vantrel: ")) text.remove_prefix(9);
      if (!quiet_()) log_.Line(prefix_ + std::string(text));
      line_.clear();
      return c;
    }

   private:
    BridgeLog& log_;
    const std::string prefix_;
    const std::function<bool()> quiet_;
    std::string line_;
  };
  Buffer buffer_;
};

}  // namespace vantrel::cli::bridge
