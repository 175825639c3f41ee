// The installer's PATH edits: appending its folder and taking it out again gives back the very
// value it started from, whatever that value holds and however long it is.
#include "path_list.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using vantrel::path_list::HasEntry;
using vantrel::path_list::WithEntryAppended;
using vantrel::path_list::WithoutEntry;

const std::wstring kFolder = L"C:\\Program Files\\Vantrel\\bin";

std::wstring LongPath() {
  std::wstring path = L"%SystemRoot%\\system32;%SystemRoot%";
  for (int i = 0; path.size() < 5000; ++i) path += L";C:\\Tools\\Some Tool " + std::to_wstring(i);
  return path;
}

TEST(PathList, AddingThenRemovingTheFolderGivesBackTheValueItWasAddedTo) {
  const std::wstring values[] = {
      L"",
      L"C:\\Windows",
      L"C:\\Windows;C:\\Tools",
      L"C:\\Windows;C:\\Tools;",                                       // a trailing separator stays
      L";;C:\\Windows;;",                                              // so do empty entries
      L"C:\\Program Files\\Vantrel\\bin2;C:\\Program Files\\Vantrel",  // near names are others
      LongPath(),
  };
  for (const auto& before : values) {
    SCOPED_TRACE(testing::Message() << "PATH of " << before.size() << " characters");
    ASSERT_FALSE(HasEntry(before, kFolder));
    const std::wstring added = WithEntryAppended(before, kFolder);
    EXPECT_TRUE(HasEntry(added, kFolder));
    EXPECT_EQ(added.substr(0, before.size()), before);
    EXPECT_EQ(added.substr(added.size() - kFolder.size()), kFolder);
    EXPECT_EQ(WithoutEntry(added, kFolder), before);
  }
}

TEST(PathList, TheFolderIsFoundWhateverItsCaseOrTrailingBackslash) {
  EXPECT_TRUE(HasEntry(L"C:\\Windows;c:\\program files\\VANTREL\\bin\\", kFolder));
  EXPECT_TRUE(HasEntry(kFolder + L";C:\\Windows", kFolder));
  EXPECT_FALSE(HasEntry(L"C:\\Windows;C:\\Program Files\\Vantrel", kFolder));
  EXPECT_FALSE(HasEntry(L"", kFolder));
}

TEST(PathList, RemovingTakesOutOnlyTheLastEntryOfTheFolderWhereverItIs) {
  struct Case {
    std::wstring before, after;
  } cases[] = {
      // Entries added after the installer's stay, with their separators.
      {L"A;" + kFolder + L";B", L"A;B"},
      {kFolder + L";A;B", L"A;B"},
      {kFolder, L""},
      // Another entry of the same folder was the user's, before the installer's.
      {kFolder + L";A;" + kFolder, kFolder + L";A"},
      {L"A;c:\\program files\\vantrel\\bin\\", L"A"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(WithoutEntry(c.before, kFolder), c.after);
  }
  EXPECT_EQ(WithoutEntry(L"A;B", kFolder), std::nullopt);
  EXPECT_EQ(WithoutEntry(L"", kFolder), std::nullopt);
}

}  // namespace
