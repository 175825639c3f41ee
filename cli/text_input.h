// Where the text of `send` and `translate` comes from, and the memory it is held in.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::cli {

struct TextInput {
  std::vector<std::string> words;  // TEXT arguments; a lone "-" means standard input
  std::string file;                // -f FILE; "-" means standard input
};

// A text in one block of memory that grows in place where the system lets it (the C library
// moves a large block by remapping its pages), so that reading a text never holds it twice.
// The translation then works in the same block.
class TextBuffer {
 public:
  TextBuffer() = default;
  TextBuffer(TextBuffer&& other) noexcept;
  TextBuffer& operator=(TextBuffer&& other) noexcept;
  TextBuffer(const TextBuffer&) = delete;
  TextBuffer& operator=(const TextBuffer&) = delete;
  ~TextBuffer();

  char* data() { return data_; }
  size_t size() const { return size_; }
  std::string_view view() const { return {data_, size_}; }

  // Makes room for at least count bytes after the text; false when memory is short.
  bool Reserve(size_t count);
  // The room after the text, and the bytes written there that now belong to it.
  size_t Room() const { return capacity_ - size_; }
  void Extend(size_t count) { size_ += count; }
  // Appends bytes; false when memory is short.
  bool Append(std::string_view bytes);
  // Keeps the first size bytes, as after a translation in place.
  void Shorten(size_t size);

 private:
  char* data_ = nullptr;
  size_t size_ = 0;
  size_t capacity_ = 0;
};

// Reads what the descriptor fd holds, to its end, onto text. Returns 0, or the errno value that
// stopped it (ENOMEM when the text does not fit in memory).
int ReadToEnd(int fd, TextBuffer& text);

// The text's bytes, exactly as given: words joined by single spaces, or a file's or standard
// input's bytes unchanged (a final newline included); standard_input is the descriptor to read
// for "-". An input that cannot be read to its end (missing, a directory, a read error, too big
// for memory) is reported on err and gives nothing.
std::optional<TextBuffer> ReadText(const TextInput& input, int standard_input, std::ostream& err);

}  // namespace vantrel::cli
