#include "send.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>
#include <ostream>
#include <string_view>
#include <utility>
#include <vector>

#include "chunked_writer.h"
#include "command_text.h"
#include "follow.h"
#include "item_check.h"
#include "pacing.h"
#include "platform.h"
#include "progress.h"
#include "send_steps.h"
#include "serial_channel.h"
#include "stop_signals.h"
#include "text_input.h"
#include "translation_in_place.h"

namespace vantrel::cli {
namespace {

// Whether the write of count bytes shows a progress line: when standard error is a terminal and
// the write, pauses included, takes longer than about a second.
bool ShowsProgress(size_t count, int baud_rate, const Pacing& pacing) {
  const std::chrono::duration<double> pauses = pacing.Total(count);
  return isatty(STDERR_FILENO) == 1 &&
         WantsProgress(count, static_cast<uint32_t>(baud_rate), pauses.count());
}

// Opens the target, applies the line settings, writes bytes and closes it. The target has
// passed CheckTarget. Failures are reported on err, naming the port and its device. A send that
// a signal stops says on err how many bytes went, closes the port and returns StatusAfterSignal.
ExitStatus SendBytes(const SendTarget& target, std::string_view bytes, const WriteOptions& options,
                     std::ostream& err) {
  SendPort port(target, options, err);
  if (const std::optional<ExitStatus> failed = port.Open(bytes.size())) return *failed;
  ChunkedWriter writer(port.channel(), bytes, static_cast<uint32_t>(target.baud_rate), options,
                       err);
  const bool ok = writer.Run();
  return port.Finish(ok, writer.written(), bytes.size());
}

// A text streamed to the port is read this much at a time: memory stays a few blocks whatever
// the size of the text.
constexpr size_t kStreamBlock = 256 << 10;

// Whether the send may read its text a block at a time rather than whole: the text comes from
// a file or standard input, and nothing needs all of it first. --strict refuses a text before
// anything of it is sent; --byte-delay and --delay-after place their pauses by the whole text;
// the progress line (standard error a terminal) shows the share of the whole that went.
bool Streams(const SendRequest& request) {
  const TextInput& input = request.text.input;
  const bool from_stdin =
      input.file == "-" || (input.file.empty() && input.words.size() == 1 && input.words[0] == "-");
#ifdef _WIN32
  // A console's stop comes on a thread of its own and ends no read that waits on a pipe: a
  // text from standard input is read whole before the stop signals are caught.
  const bool from_input = !input.file.empty() && !from_stdin;
#else
  const bool from_input = !input.file.empty() || from_stdin;
#endif
  return from_input && !request.text.strict && request.byte_delay.empty() &&
         request.delays_after.empty() && isatty(STDERR_FILENO) != 1;
}

// Where in a block the text may be cut so that the part before it translates the same alone as
// within the whole: just before the last byte that is neither in a token body nor a '>' (a
// '<' among them), so that no token and no byte read again straddles the cut. 0 when the block
// has no such byte.
size_t TranslatableEnd(const char* block, size_t size) {
  for (size_t end = size; end > 0; --end) {
    const auto c = static_cast<unsigned char>(block[end - 1]);
    if (!IsBodyCharacter(c) && c != '>') return end - 1;
  }
  return 0;
}

// A send that reads its text a block at a time, translates each block in place as far as it
// may be cut, and writes it before reading on.
class StreamedSend {
 public:
  StreamedSend(const SendRequest& request, const WriteOptions& options, std::ostream& err)
      : request_(request), options_(options), err_(err), warnings_(err) {}

  ~StreamedSend() {
    if (fd_ != -1 && fd_ != STDIN_FILENO) close(fd_);
  }

  ExitStatus Run() {
    const TextInput& input = request_.text.input;
    input_name_ = input.file.empty() || input.file == "-" ? "standard input" : input.file;
    if (input_name_ == "standard input") {
      // A standard input closed at the start now reads the null device: still no input.
      if (StandardInputWasClosed()) return ReadFailure(EBADF);
      fd_ = STDIN_FILENO;
    } else {
      int open_error = 0;
      fd_ = OpenInputFile(input.file, open_error);
      if (fd_ == -1) return ReadFailure(open_error);
    }
    // A raw file's size is the size of what is sent, for the count of a stop or a failure.
    struct stat status {};
    if (request_.text.raw && fstat(fd_, &status) == 0 && S_ISREG(status.st_mode)) {
      file_size_ = static_cast<size_t>(status.st_size);
    }
    block_.resize(kStreamBlock);
    // The first block is read before the port is opened: an input that cannot be read at all
    // leaves the port alone.
    if (const int error = ReadBlock()) return ReadFailure(error);
    if (options_.Stopped()) return ReportStop(0, Total(), options_, err_);

    SendPort port(request_.target, options_, err_);
    if (const std::optional<ExitStatus> failed = port.Open(Total())) return *failed;
    bool ok = true;
    int read_error = 0;
    while (ok && !options_.Stopped()) {
      const size_t ready = Prepare();
      ok = Write(port.channel(), ready);
      if (!ok || ended_) break;
      read_error = ReadBlock();
      if (read_error != 0) break;
    }
    if (!request_.text.raw) warnings_.Finish();
    return port.Finish(ok, written_, Total(),
                       read_error != 0 ? std::optional(ReadFailureOf(read_error)) : std::nullopt);
  }

 private:
  // Reads on into the block until it is full or the input ends. Returns 0 or the errno value.
  int ReadBlock() {
    while (held_ < block_.size()) {
      const auto count =
          read(fd_, block_.data() + held_,
               static_cast<unsigned>(std::min<size_t>(block_.size() - held_, 1u << 30)));
      if (count == 0) {
        ended_ = true;
        return 0;
      }
      if (count < 0) {
        // A stop signal ends a wait for input, as it ends every other wait.
        if (errno == EINTR && options_.Stopped()) return 0;
        if (errno == EINTR) continue;
        return errno;
      }
      held_ += static_cast<size_t>(count);
      read_ += static_cast<size_t>(count);
    }
    return 0;
  }

  // Translates what the block holds as far as it may be cut (all of it at the end of the
  // input), in place; returns how many bytes at the block's start are ready to write. A block
  // with no place to cut (one long run of body characters) grows, so that its token is read
  // whole.
  size_t Prepare() {
    const size_t cut = ended_ || request_.text.raw ? held_ : TranslatableEnd(block_.data(), held_);
    rest_from_ = 0;
    if (cut == 0 && !ended_ && held_ == block_.size()) {
      block_.resize(block_.size() * 2);
      return 0;
    }
    size_t ready = cut;
    if (!request_.text.raw) {
      ready = TranslateInPlace(block_.data(), cut, warnings_, translated_);
      translated_ += cut;
    }
    produced_ += ready;
    rest_from_ = cut;
    all_prepared_ = ended_;
    return ready;
  }

  // Writes the ready bytes, then keeps what was not yet translated at the block's start.
  bool Write(SerialChannel& channel, size_t ready) {
    size_t taken = 0;
    const bool ok = ready == 0 || channel.Write(block_.data(), ready, &taken);
    written_ += taken;
    if (!ok) return false;
    held_ -= rest_from_;
    std::memmove(block_.data(), block_.data() + rest_from_, held_);
    return true;
  }

  // All the bytes the text gives once it is translated to its end, or a raw file's size;
  // otherwise what the text read so far gives, which the whole gives at least (untranslated
  // bytes may give fewer, so they count only when raw).
  ByteTotal Total() const {
    if (all_prepared_) return {produced_, true};
    if (file_size_ != kUnknown) return {std::max(file_size_, read_), true};
    return {request_.text.raw ? read_ : produced_, false};
  }

  Failure ReadFailureOf(int error) const {
    return {ExitStatus::kFailure, input_name_ + ": cannot read: " + std::strerror(error) + "\n"};
  }

  ExitStatus ReadFailure(int error) { return Report(ReadFailureOf(error), err_); }

  static constexpr size_t kUnknown = SIZE_MAX;

  const SendRequest& request_;
  const WriteOptions& options_;
  std::ostream& err_;
  SilentItemWarnings warnings_;
  std::string input_name_;
  int fd_ = -1;
  std::string block_;
  size_t held_ = 0;            // bytes in the block, translated or not
  size_t read_ = 0;            // bytes of the input read
  size_t translated_ = 0;      // bytes of the input translated
  size_t produced_ = 0;        // bytes the translated part gives
  size_t written_ = 0;         // bytes the device took
  size_t rest_from_ = 0;       // where the untranslated rest of the block starts
  bool all_prepared_ = false;  // the whole input is translated
  size_t file_size_ = kUnknown;
  bool ended_ = false;  // the input has been read to its end
};

}  // namespace

ExitStatus RunSend(const SendRequest& request, std::ostream& err) {
  // Wrong numbers are reported before any input is read, so a script learns of them at once.
  if (const ExitStatus status = CheckTarget(request.target, err); status != ExitStatus::kOk) {
    return status;
  }
  if (!request.follow.on && request.follow.watch.empty()) {
    for (const auto& [given, name] : {std::pair{request.follow.reconnect, "--reconnect"},
                                      std::pair{request.follow.drop_newline, "--drop-newline"}}) {
      if (given) {
        err << "vantrel: " << name << " requires --follow or --watch; see vantrel send --help\n";
        return ExitStatus::kUsage;
      }
    }
  }
  if (request.follow.on || !request.follow.watch.empty()) return RunFollow(request, err);
  if (Streams(request)) {
    const StopSignals stop_signals;
    WriteOptions write;
    write.stop_signal = &StopSignals::Caught();
    return StreamedSend(request, write, err).Run();
  }
  TextBuffer text;
  if (const ExitStatus status = ReadGivenText(request.text.input, text, err);
      status != ExitStatus::kOk) {
    return status;
  }
  // The pauses are placed by the items of the text as given.
  WriteOptions write{.pacing = PacingFor(request, text.view())};
  if (const ExitStatus status = TranslateChecked(request.text, "sent", text, err);
      status != ExitStatus::kOk) {
    return status;
  }
  const std::string_view bytes = text.view();
  write.show_progress = ShowsProgress(bytes.size(), request.target.baud_rate, write.pacing);
  const StopSignals stop_signals;
  write.stop_signal = &StopSignals::Caught();
  return SendBytes(request.target, bytes, write, err);
}

}  // namespace vantrel::cli
