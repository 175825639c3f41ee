// Editing a PATH value as a list of folders separated by semicolons, so that the installer can add
// its folder and the uninstaller take out exactly what was added, whatever the value's length.
#pragma once

#include <cwctype>
#include <optional>
#include <string>
#include <string_view>

namespace vantrel::path_list {

// Windows names folders without regard to case, and "C:\A\" is the folder "C:\A".
inline bool SameFolder(std::wstring_view a, std::wstring_view b) {
  auto trimmed = [](std::wstring_view s) {
    while (s.size() > 1 && (s.back() == L'\\' || s.back() == L'/')) s.remove_suffix(1);
    return s;
  };
  a = trimmed(a);
  b = trimmed(b);
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::towupper(a[i]) != std::towupper(b[i])) return false;
  }
  return true;
}

// Where each entry begins and ends, entry by entry; a callback gets [begin, end) of each one.
template <typename Visit>
void ForEachEntry(std::wstring_view path, Visit visit) {
  size_t begin = 0;
  for (;;) {
    size_t end = path.find(L';', begin);
    if (end == std::wstring_view::npos) end = path.size();
    visit(begin, end);
    if (end == path.size()) return;
    begin = end + 1;
  }
}

inline bool HasEntry(std::wstring_view path, std::wstring_view folder) {
  bool found = false;
  ForEachEntry(path, [&](size_t begin, size_t end) {
    if (SameFolder(path.substr(begin, end - begin), folder)) found = true;
  });
  return found;
}

// The value with the folder appended as its last entry. The separator is always added (unless the
// value is empty), so that taking the entry out with the separator before it gives back the very
// value it was appended to, even one that ended with a semicolon.
inline std::wstring WithEntryAppended(std::wstring_view path, std::wstring_view folder) {
  std::wstring result(path);
  if (!result.empty()) result += L';';
  result += folder;
  return result;
}

// The value without the last entry naming the folder (the one appended last), taken out with the
// separator before it, or after it when it is the first; nothing when no entry names the folder.
inline std::optional<std::wstring> WithoutEntry(std::wstring_view path, std::wstring_view folder) {
  std::optional<std::pair<size_t, size_t>> last;
  ForEachEntry(path, [&](size_t begin, size_t end) {
    if (SameFolder(path.substr(begin, end - begin), folder)) last = {begin, end};
  });
  if (!last) return std::nullopt;
  auto [begin, end] = *last;
  if (begin > 0) {
    --begin;  // the separator before it
  } else if (end < path.size()) {
    ++end;  // the separator after the first entry
  }
  std::wstring result(path.substr(0, begin));
  result += path.substr(end);
  return result;
}

}  // namespace vantrel::path_list
