/*
 * Translates a text the slow way, as a reference for the real translation. TranslateText finds the
 * first token at or after a search start with FindToken, rebuilds the whole string with
 * TranslateToken's bytes in its place, and searches again from where that token began. RandomText
 * makes the inputs on which the two are compared.
 */
#include "translation_oracle.h"

#include <iterator>
#include <optional>
#include <string>

#include "code_names.h"

namespace vantrel::oracle {
namespace {

// The range 'A' to 'z' also takes in '_', '\\' and the other signs between the two letter ranges;
// '<' and '>' are never body bytes.
bool IsBody(unsigned char c) {
  return c == ',' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'z');
}

struct Token {
  size_t start;
  size_t length;
};

// Tries every index from the search start; the first where a token starts wins.
std::optional<Token> FindToken(const ByteString& text, size_t from) {
  for (size_t p = from; p < text.size(); ++p) {
    // A '<' that no body byte follows, or whose run of body bytes ends without '>', starts
    // nothing, and the search goes on at the next byte: in "<ab<cd>" the token is "<cd>".
    if (text[p] != '<' || p + 1 >= text.size() || !IsBody(text[p + 1])) continue;
    size_t q = p + 1;
    while (q < text.size() && IsBody(text[q])) ++q;
    if (q < text.size() && text[q] == '>') return Token{p, q - p + 1};
  }
  return std::nullopt;
}

ByteString TranslateToken(const ByteString& body) {
  size_t items = 1;
  for (char c : body) items += (c == ',');
  ByteString bytes;
  size_t begin = 0;
  for (size_t i = 0; i < items; ++i) {
    size_t end = begin;
    while (end < body.size() && body[end] != ',') ++end;
    ByteString item = body.substr(begin, end - begin);
    begin = end + 1;
    bool numeric = true;
    // An empty item passes as numeric and gives a 0 byte, so "<,>" gives two of them.
    for (char c : item) numeric = numeric && c >= '0' && c <= '9';
    if (numeric) {
      // Modulo 256 as the digits are read: the same low eight bits as the full value has.
      int value = 0;
      // For "321" the value runs 3, 32, then 321 % 256 = 65, 'A'.
      for (char c : item) value = (value * 10 + (c - '0')) % 256;
      bytes.push_back(static_cast<char>(value));
    } else {
      bytes += LookupCodeName(item);
    }
  }
  return bytes;
}

}  // namespace

ByteString TranslateText(ByteString text) {
  size_t search_start = 0;
  while (auto token = FindToken(text, search_start)) {
    const ByteString left = text.substr(0, token->start);
    const ByteString right = text.substr(token->start + token->length);
    ByteString body = text.substr(token->start, token->length);
    while (!body.empty() && (body.front() == '<' || body.front() == '>')) body.erase(0, 1);
    while (!body.empty() && (body.back() == '<' || body.back() == '>')) body.pop_back();
    text = left + TranslateToken(body) + right;
    // Rescanning from the token's start lets its bytes join what follows: "<60>65>" becomes "<65>"
    // and then "A". Bytes before the token are not looked at again, so "<<65>>" ends as "<A>".
    search_start = token->start;
  }
  return text;
}

ByteString RandomText(std::mt19937& random, size_t length) {
  using namespace std::string_literals;
  static const std::string kPieces[] = {"<",    ">",   ",",  "0",   "6",   "5",         "60",
                                        "62",   "256", "A",  "a",   "z",   "_",         "\\",
                                        " ",    "\0"s, "{",  "CLS", "cls", "QDA_LINE2", "G",
                                        "\xFF", "<6",  "0>", "_5",  "\\x", "NUL"};
  std::uniform_int_distribution<size_t> pick(0, std::size(kPieces) - 1);
  ByteString text;
  while (text.size() < length) text += kPieces[pick(random)];
  return text;
}

}  // namespace vantrel::oracle
