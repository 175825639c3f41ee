// The translation of a large text where it lies, without a second copy of it.
#pragma once

#include <cstddef>

#include "translation.h"

namespace vantrel {

// How many bytes TranslateInPlace hands to TranslateText at a time, about.
inline constexpr size_t kTranslationPieceSize = 64 * 1024;

// Translates text[0, size) as TranslateText does, writing the result over the text from its
// start, and returns the translated length (never more than size).
//
// The text is worked through in pieces of about piece_size bytes, each cut just before a byte
// that can be neither inside a token nor end one (a '<' or a byte outside token bodies), so no
// token and no byte read again straddles a cut. The extra memory is then one piece, not a copy
// of the text; only a run of more than piece_size bytes without such a byte makes a larger
// piece.
size_t TranslateInPlace(char* text, size_t size, size_t piece_size = kTranslationPieceSize);

// The same translation, in the same one pass telling sink of every item that yields no bytes
// and of each piece once it is done with (SilentItemSink). text is the part of a larger text
// that starts at offset, for the positions told.
size_t TranslateInPlace(char* text, size_t size, SilentItemSink& sink, size_t offset = 0,
                        size_t piece_size = kTranslationPieceSize);

}  // namespace vantrel
