#include "translation_in_place.h"

#include <cstring>

#include "translation.h"

namespace vantrel {
namespace {

// A token is '<', body characters and '>', and the bytes a token inserts to be read again stay
// within its span. So a byte that is neither a body character nor '>' is never part of a token
// that starts before it, nor overwritten: the translation of what comes before it does not
// depend on it or anything after it, and a '<' there starts afresh.
bool PieceMayStartAt(unsigned char c) {
  return !IsBodyCharacter(c) && c != '>';
}

// Where the piece that starts at begin ends: at the last place a piece may start within
// piece_size bytes, or else at the first one after them, or else at the end of the text.
size_t PieceEnd(const char* text, size_t begin, size_t size, size_t piece_size) {
  if (size - begin <= piece_size) return size;
  for (size_t end = begin + piece_size; end > begin; --end) {
    if (PieceMayStartAt(static_cast<unsigned char>(text[end]))) return end;
  }
  for (size_t end = begin + piece_size + 1; end < size; ++end) {
    if (PieceMayStartAt(static_cast<unsigned char>(text[end]))) return end;
  }
  return size;
}

// TranslateInPlace with sink, or without when it is null.
size_t TranslatePieces(char* text, size_t size, SilentItemSink* sink, size_t offset,
                       size_t piece_size) {
  if (piece_size == 0) piece_size = 1;
  size_t out = 0;
  size_t in = 0;
  ByteString piece;
  while (in < size) {
    const size_t end = PieceEnd(text, in, size, piece_size);
    const size_t length = end - in;
    const std::string_view original(text + in, length);
    if (std::memchr(text + in, '<', length) == nullptr) {
      // Nothing to translate: the bytes only move up to the end of the translated part.
      if (sink != nullptr) sink->Passed(original, offset + in);
      if (out != in) std::memmove(text + out, text + in, length);
      out += length;
    } else {
      piece.assign(text + in, length);
      // The piece is translated in its copy, so that the text still holds it as given for the
      // sink, until the translation is copied back.
      if (sink == nullptr) {
        TranslateText(piece);
      } else {
        piece.resize(TranslateCopyReporting(piece.data(), original, offset + in, *sink));
        sink->Passed(original, offset + in);
      }
      // A translation is never longer than its text, so this stays behind what is still unread.
      std::memcpy(text + out, piece.data(), piece.size());
      out += piece.size();
    }
    in = end;
  }
  return out;
}

}  // namespace

size_t TranslateInPlace(char* text, size_t size, size_t piece_size) {
  return TranslatePieces(text, size, nullptr, 0, piece_size);
}

size_t TranslateInPlace(char* text, size_t size, SilentItemSink& sink, size_t offset,
                        size_t piece_size) {
  return TranslatePieces(text, size, &sink, offset, piece_size);
}

}  // namespace vantrel
