#include "pacing.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>

#include "names.h"
#include "token_items.h"

namespace vantrel::cli {
namespace {

bool SameName(std::string_view item, std::string_view name) {
  return std::equal(item.begin(), item.end(), name.begin(), name.end(), [](char a, char b) {
    return std::toupper(static_cast<unsigned char>(a)) == static_cast<unsigned char>(b);
  });
}

}  // namespace

void Pacing::AddPause(size_t after, Microseconds length) {
  if (!pauses.empty() && pauses.back().after == after) {
    pauses.back().length = std::max(pauses.back().length, length);
  } else {
    pauses.push_back({after, length});
  }
}

Microseconds Pacing::PauseAt(size_t sent, size_t& next) const {
  while (next < pauses.size() && pauses[next].after < sent) ++next;
  Microseconds pause = sent > 0 ? byte_delay : Microseconds(0);
  if (next < pauses.size() && pauses[next].after == sent)
    pause = std::max(pause, pauses[next].length);
  return pause;
}

size_t Pacing::NextStop(size_t sent, size_t total, size_t next) const {
  if (byte_delay.count() > 0) return std::min(sent + 1, total);
  while (next < pauses.size() && pauses[next].after <= sent) ++next;
  return next < pauses.size() ? std::min(pauses[next].after, total) : total;
}

Microseconds Pacing::Total(size_t total) const {
  Microseconds sum = byte_delay * static_cast<int64_t>(total);
  for (const Pause& pause : pauses) {
    if (pause.after > 0 && pause.after <= total) sum += std::max(pause.length - byte_delay, {});
  }
  return sum;
}

std::optional<Microseconds> ParseMilliseconds(std::string_view text, std::string& error) {
  const std::string digits(text);
  char* end = nullptr;
  const double milliseconds = std::strtod(digits.c_str(), &end);
  const bool number = !digits.empty() && end == digits.c_str() + digits.size() &&
                      digits.find_first_not_of("0123456789.") == std::string::npos;
  if (!number || !std::isfinite(milliseconds) || milliseconds > kLongestDelayMilliseconds) {
    error = "MS is a number of milliseconds from 0 to ";
    error.append(std::to_string(static_cast<int>(kLongestDelayMilliseconds)))
        .append(", not \"")
        .append(digits)
        .append(1, '"');
    return std::nullopt;
  }
  return Microseconds(std::llround(milliseconds * 1000));
}

std::optional<NamedDelay> ParseNamedDelay(std::string_view text, std::string& error) {
  const size_t equals = text.find('=');
  if (equals == std::string_view::npos) {
    error = "give NAME=MS, such as CLS=2, not \"";
    error.append(text).append(1, '"');
    return std::nullopt;
  }
  const std::string_view name = text.substr(0, equals);
  const std::optional<std::string_view> code_name = FindCodeName(name);
  if (!code_name) {
    error = "no code name \"";
    error.append(name).append(1, '"').append(DidYouMean(name));
    return std::nullopt;
  }
  const std::optional<Microseconds> length = ParseMilliseconds(text.substr(equals + 1), error);
  if (!length) return std::nullopt;
  return NamedDelay{std::string(*code_name), *length};
}

void AddPausesAfterNamedItems(std::string_view text, std::span<const NamedDelay> delays,
                              Pacing& pacing) {
  if (delays.empty()) return;  // the text need not be read
  VisitTokenItems(text, [&](const TokenItem& item) {
    if (item.byte_count == 0 || item.output_position == kReadAgain) return;
    for (const NamedDelay& delay : delays) {
      if (SameName(item.text, delay.name)) {
        pacing.AddPause(item.output_position + item.byte_count, delay.length);
      }
    }
  });
}

}  // namespace vantrel::cli
