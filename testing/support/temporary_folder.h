// A temporary folder for one test, and a file read back whole, on every platform.
//
//   vantrel::test::TemporaryFolder folder("vantrel-picture");
//   const std::filesystem::path snapshot = folder.path() / "screen.txt";
//   folder.Write("proc/77/comm", "socat\n");
//   EXPECT_EQ(ReadFile(snapshot), expected);
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace vantrel::test {

// A new folder of its own under the system's temporary folder, named after prefix, removed with
// everything in it when the object goes. As a member of a test fixture it is the fixture's
// folder.
class TemporaryFolder {
 public:
  // Throws std::filesystem::filesystem_error when no folder can be made.
  explicit TemporaryFolder(std::string_view prefix = "vantrel-test");
  ~TemporaryFolder();
  TemporaryFolder(const TemporaryFolder&) = delete;
  TemporaryFolder& operator=(const TemporaryFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }

  // Writes text to the file at relative (a path inside the folder; an absolute path is taken as
  // it is), making the folders on its way. Returns the file's path.
  std::filesystem::path Write(const std::filesystem::path& relative, std::string_view text) const;

 private:
  std::filesystem::path path_;
};

// The bytes of the file at path; "" when it cannot be read.
std::string ReadFile(const std::filesystem::path& path);

}  // namespace vantrel::test
