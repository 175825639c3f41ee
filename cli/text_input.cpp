#include "text_input.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <utility>

#include "platform.h"

namespace vantrel::cli {
namespace {

// Input of unknown length (a pipe, a terminal) starts with this much room and doubles it.
constexpr size_t kFirstBlock = 1 << 20;

}  // namespace

TextBuffer::TextBuffer(TextBuffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)) {}

TextBuffer& TextBuffer::operator=(TextBuffer&& other) noexcept {
  if (this != &other) {
    std::free(data_);
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    capacity_ = std::exchange(other.capacity_, 0);
  }
  return *this;
}

TextBuffer::~TextBuffer() {
  std::free(data_);
}

bool TextBuffer::Reserve(size_t count) {
  if (count <= Room()) return true;
  if (count > SIZE_MAX - size_) return false;
  // realloc of a large block remaps its pages rather than copying them: no second copy.
  const size_t capacity = std::max(size_ + count, capacity_ * 2);
  void* grown = std::realloc(data_, capacity);
  if (grown == nullptr) return false;
  data_ = static_cast<char*>(grown);
  capacity_ = capacity;
  AdviseLargePages(data_, capacity_);
  return true;
}

bool TextBuffer::Append(std::string_view bytes) {
  if (!Reserve(bytes.size())) return false;
  if (!bytes.empty()) std::memcpy(data_ + size_, bytes.data(), bytes.size());
  size_ += bytes.size();
  return true;
}

void TextBuffer::Shorten(size_t size) {
  size_ = std::min(size, size_);
}

int ReadToEnd(int fd, TextBuffer& text) {
  // A file's size is known: room for it and one byte more, so that its end shows without
  // growing. Files in /proc and the like say 0 and are read as a stream.
  struct stat status {};
  size_t room = kFirstBlock;
  if (fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_size > 0) {
    room = static_cast<size_t>(status.st_size) + 1;
  }
  if (!text.Reserve(room)) return ENOMEM;
  while (true) {
    if (text.Room() == 0 && !text.Reserve(std::max(text.size(), kFirstBlock))) return ENOMEM;
    // Windows reads at most an unsigned int's worth at a time.
    const size_t room = std::min<size_t>(text.Room(), 1u << 30);
    const auto count = read(fd, text.data() + text.size(), static_cast<unsigned>(room));
    if (count == 0) return 0;
    if (count < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    text.Extend(static_cast<size_t>(count));
  }
}

std::optional<TextBuffer> ReadText(const TextInput& input, int standard_input, std::ostream& err) {
  TextBuffer text;
  auto fail = [&](const std::string& what, int error) -> std::optional<TextBuffer> {
    err << "vantrel: " << what << ": cannot read: " << std::strerror(error) << "\n";
    return std::nullopt;
  };
  const bool from_stdin =
      input.file == "-" || (input.file.empty() && input.words.size() == 1 && input.words[0] == "-");
  if (from_stdin) {
    // A standard input closed at the start now reads the null device: still no input.
    if (standard_input == STDIN_FILENO && StandardInputWasClosed()) {
      return fail("standard input", EBADF);
    }
    if (const int error = ReadToEnd(standard_input, text)) return fail("standard input", error);
    return text;
  }
  if (!input.file.empty()) {
    int open_error = 0;
    const int fd = OpenInputFile(input.file, open_error);
    if (fd == -1) return fail(input.file, open_error);
    const int error = ReadToEnd(fd, text);
    close(fd);
    if (error != 0) return fail(input.file, error);
    return text;
  }
  for (const std::string& word : input.words) {
    if ((&word != &input.words.front() && !text.Append(" ")) || !text.Append(word)) {
      return fail("the text", ENOMEM);
    }
  }
  return text;
}

}  // namespace vantrel::cli
